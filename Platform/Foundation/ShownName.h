#pragma once

#include <QByteArray>
#include <QString>

class QRegularExpression;

// A name or path as the screens and messages show it. Unicode calls some
// characters "default ignorable": they draw nothing, yet a direction
// override turns "photo\u202Egpj.exe" into what reads as "photoexe.jpg", and
// a zero-width space, a left-to-right mark, a grapheme joiner, a tag, a
// byte-order mark or a Hangul filler makes "in\u200Bvoice.pdf" look like
// "invoice.pdf". Each such character is written out as a code ("<U+200B>",
// "<U+E0041>") unless the name's script needs it where it stands: a joiner
// between two letters of a script that joins them (Persian, Syriac, N'Ko,
// Mongolian, the Indic scripts after a virama, emoji sequences), a direction
// mark in a name holding right-to-left text (decided name by name in a
// path), a variation selector after a character that takes one (emoji, Han),
// the tags of a flag. Combining marks past the third on one letter are
// written out too: stacked, they hide the letter and its neighbours. For
// showing only: a file is always reached by its bytes.
QString shownText(const QString& decoded);
// The system's bytes of a name or path as shown: as above, with a leading
// byte-order mark kept and each byte that is not part of valid UTF-8 written
// as a code ("a<0xFF>.pdf"), never as U+FFFD, which would make two different
// names read the same.
QString shownName(const QByteArray& bytes);
// The bytes decoded as QFile::decodeName() does, but keeping a leading
// byte-order mark, which that drops: "\uFEFFinvoice.pdf" is not the name
// "invoice.pdf". Bytes that are not UTF-8 become U+FFFD.
QString decodedName(const QByteArray& bytes);
// Matches one code that shownText() or shownName() writes: shortening or
// wrapping a shown name keeps each whole.
const QRegularExpression& shownCodePattern();
// The last component of a path, shown as shownName() shows it.
QString shownFileName(const QByteArray& path);
