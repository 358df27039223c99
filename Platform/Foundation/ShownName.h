#pragma once

#include <QByteArray>
#include <QString>

// A name or path as the screens and messages show it. Unicode calls some
// characters "default ignorable": they draw nothing, yet a direction
// override turns "photo\u202Egpj.exe" into what reads as "photoexe.jpg", and
// a zero-width space, a left-to-right mark, a grapheme joiner, a tag or a
// Hangul filler makes "in\u200Bvoice.pdf" look like "invoice.pdf". Each such
// character is written out as a code ("<U+200B>", "<U+E0041>") unless the
// name's script needs it where it stands: a joiner beside letters that join
// (Persian, Indic, emoji), a direction mark in a name holding right-to-left
// text, a variation selector after a character that takes one (emoji, Han),
// the tags of a flag. For showing only: a file is always reached by its bytes.
QString shownText(const QString& decoded);
// The system's bytes of a name or path, decoded and shown as above.
QString shownName(const QByteArray& bytes);
