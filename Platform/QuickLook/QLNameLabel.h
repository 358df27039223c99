#pragma once

#include <QLabel>
#include <QStringList>

// A file's name shown centred on as many lines as its width needs (at most
// a few): lines end where the text allows a break and, in a word too long
// for a line, between any two characters, but never inside one of the codes
// that a shown name writes for characters that draw nothing ("<U+202E>",
// "<0xFF>"). A name longer than the lines allow keeps its start and, after
// an ellipsis, its end with the extension. The text itself stays whole, for
// screen readers.
class QLNameLabel : public QLabel {
    Q_OBJECT
public:
    explicit QLNameLabel(QWidget* parent = nullptr);

    // The lines the label draws at `width`.
    QStringList linesAt(int width) const;
    static constexpr int maximumLines = 4;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
