/*
 * Draws plain text with one clickable link range, plus earlier ranges kept only for their look,
 * through a private QTextDocument. Each setter stores its value and calls rebuild, which lays the
 * document out again: the whole text in the plain format, then the kept runs, then the live link.
 * documentOrigin places the document by alignment, and positionAt, linkRect and paintEvent all
 * offset by it, so hit tests, the hand cursor and the focus ring match what is drawn. A left click
 * inside the link range, or Return, Enter or Space, runs the stored block.
 */
#include "RYTLinkTextField.h"

#include "RYTButton.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QtMath>

RYTLinkTextField::RYTLinkTextField(QWidget* parent)
    : QWidget(parent)
{
    // With no margin, document coordinates differ from widget coordinates only by documentOrigin.
    doc_.setDocumentMargin(0);
    // Tracking makes mouseMoveEvent fire without a pressed button, which the hand cursor over the
    // link needs.
    setMouseTracking(true);
    rebuild();
}

// Drops the link, the kept runs, the block and any custom font, so the whole text takes the plain
// format and the widget's font.
void RYTLinkTextField::setText(const QString& text)
{
    plain_ = text;
    linkStart_ = 0;
    linkLength_ = 0;
    keptRuns_.clear();
    block_ = nullptr;
    font_.reset();
    rebuild();
}

void RYTLinkTextField::setTextColor(const QColor& color)
{
    textColor_ = color;
    rebuild();
}

void RYTLinkTextField::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    rebuild();
}

void RYTLinkTextField::setWordWrap(bool wrap)
{
    wordWrap_ = wrap;
    rebuild();
}

// Example: "Call 123 or 456" with link "123" sets start 5, length 3; the same text again with
// "456" moves (5,3) into keptRuns_ and sets start 12, length 3, so only "456" takes clicks.
void RYTLinkTextField::drawLinkTextFiledAttributed(const QString& text, const QString& linkString,
                                                   const QColor& textColor, const QColor& underlineColor,
                                                   const std::optional<QFont>& font, std::function<void()> block)
{
    // Drawn again over the same text, the earlier link part keeps its look
    // (only the new part takes clicks): two numbers of one line can both
    // stand out.
    if (text == plain_ && linkLength_ > 0) {
        keptRuns_.append(KeptRun{linkStart_, linkLength_, linkColor_, underlineColor_});
    } else {
        keptRuns_.clear();
    }
    plain_ = text;
    const int at = linkString.isEmpty() ? -1 : text.indexOf(linkString);
    // A missing or empty link string gives length 0, which every other method reads as no link.
    linkStart_ = at < 0 ? 0 : at;
    linkLength_ = at < 0 ? 0 : linkString.size();
    linkColor_ = textColor;
    underlineColor_ = underlineColor;
    font_ = font;
    block_ = std::move(block);
    rebuild();
}

void RYTLinkTextField::rebuild()
{
    // The widget font is read again on each rebuild, so a FontChange reaching changeEvent takes
    // effect unless a font was given.
    const QFont base = font_.value_or(font());
    doc_.setDefaultFont(base);
    QTextOption option;
    option.setAlignment(alignment_ & Qt::AlignHorizontal_Mask);
    option.setWrapMode(wordWrap_ ? QTextOption::WordWrap : QTextOption::NoWrap);
    doc_.setDefaultTextOption(option);
    doc_.setPlainText(plain_);

    QTextCharFormat plainFormat;
    // An unset text colour follows the palette, and a PaletteChange rebuilds with the new one.
    plainFormat.setForeground(textColor_.isValid() ? textColor_ : palette().color(QPalette::WindowText));
    plainFormat.setFont(base);
    QTextCursor all(&doc_);
    all.select(QTextCursor::Document);
    all.setCharFormat(plainFormat);

    // Kept runs are formatted before the live link, so the link's format wins where they overlap;
    // positions are clamped to the text's end.
    for (const KeptRun& run : keptRuns_) {
        QTextCharFormat kept = plainFormat;
        kept.setForeground(run.color.isValid() ? run.color : palette().color(QPalette::Link));
        // A fully transparent underline colour turns the underline off.
        const bool underline = run.underline.isValid() && run.underline.alpha() > 0;
        kept.setFontUnderline(underline);
        if (underline) {
            kept.setUnderlineColor(run.underline);
        }
        QTextCursor cursor(&doc_);
        cursor.setPosition(std::min<int>(run.start, int(plain_.size())));
        cursor.setPosition(std::min<int>(run.start + run.length, int(plain_.size())), QTextCursor::KeepAnchor);
        cursor.setCharFormat(kept);
    }
    if (linkLength_ > 0) {
        QTextCharFormat linkFormat = plainFormat;
        linkFormat.setForeground(linkColor_.isValid() ? linkColor_ : palette().color(QPalette::Link));
        const bool underline = underlineColor_.isValid() && underlineColor_.alpha() > 0;
        linkFormat.setFontUnderline(underline);
        if (underline) {
            linkFormat.setUnderlineColor(underlineColor_);
        }
        QTextCursor link(&doc_);
        link.setPosition(linkStart_);
        link.setPosition(linkStart_ + linkLength_, QTextCursor::KeepAnchor);
        link.setCharFormat(linkFormat);
    }
    // Without wrapping, -1 lets lines run to their natural width, which documentOrigin then
    // aligns.
    doc_.setTextWidth(wordWrap_ ? width() : -1);
    updateGeometry();
    update();
}

QPointF RYTLinkTextField::documentOrigin() const
{
    const QSizeF size = doc_.size();
    double x = 0;
    // When wrapping, the document is as wide as the widget and the text option aligns each line,
    // so only the unwrapped case shifts x.
    if (!wordWrap_) {
        if (alignment_ & Qt::AlignHCenter) {
            x = (width() - size.width()) / 2.0;
        } else if (alignment_ & Qt::AlignRight) {
            x = width() - size.width();
        }
    }
    double y = 0;
    // Example: height 30 and document height 18 with AlignVCenter give y = 6.
    if (alignment_ & Qt::AlignVCenter) {
        y = (height() - size.height()) / 2.0;
    } else if (alignment_ & Qt::AlignBottom) {
        y = height() - size.height();
    }
    return {x, y};
}

int RYTLinkTextField::positionAt(const QPointF& point) const
{
    // ExactHit returns -1 off the text, which no link range contains.
    return doc_.documentLayout()->hitTest(point - documentOrigin(), Qt::ExactHit);
}

QRect RYTLinkTextField::linkRect() const
{
    if (linkLength_ <= 0) {
        return {};
    }
    QRectF result;
    const QPointF origin = documentOrigin();
    for (QTextBlock block = doc_.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF blockOrigin = doc_.documentLayout()->blockBoundingRect(block).topLeft() + origin;
        // Each laid-out line is cut to the link range, and the pieces are united, so a link
        // wrapped over two lines yields one rectangle covering both.
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineStart = block.position() + line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const int from = qMax(lineStart, linkStart_);
            const int to = qMin(lineEnd, linkStart_ + linkLength_);
            if (from >= to) {
                continue;
            }
            // cursorToX takes positions within the block, so the block's document position is
            // subtracted.
            const double x1 = line.cursorToX(from - block.position());
            const double x2 = line.cursorToX(to - block.position());
            result |= QRectF(blockOrigin.x() + qMin(x1, x2), blockOrigin.y() + line.y(), qAbs(x2 - x1), line.height());
        }
    }
    return result.toAlignedRect();
}

QSize RYTLinkTextField::sizeHint() const
{
    // A fresh document with no text width or wrap option reports the unwrapped width, leaving
    // doc_'s layout untouched; the height is at least one font line, even for empty text.
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.setDefaultFont(doc_.defaultFont());
    probe.setPlainText(plain_);
    const QSizeF size = probe.size();
    return QSize(qCeil(size.width()) + 1, qMax(qCeil(size.height()), fontMetrics().height()));
}

QSize RYTLinkTextField::minimumSizeHint() const
{
    if (wordWrap_) {
        // Wrapped, the field may shrink to 20 pixels wide, and heightForWidth supplies the height.
        return QSize(20, fontMetrics().height());
    }
    return sizeHint();
}

int RYTLinkTextField::heightForWidth(int width) const
{
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.setDefaultFont(doc_.defaultFont());
    probe.setDefaultTextOption(doc_.defaultTextOption());
    probe.setPlainText(plain_);
    probe.setTextWidth(width);
    return qCeil(probe.size().height());
}

void RYTLinkTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The ring is the link rectangle grown 4 pixels left and right and 3 up and down, clipped to
    // the widget, and drawn under the text.
    if (hasFocus() && linkLength_ > 0) {
        const QRectF ring = QRectF(linkRect()).adjusted(-4, -3, 4, 3).intersected(QRectF(rect()));
        RYTButton::paintFocusMark(painter, ring, 4.0);
    }
    painter.translate(documentOrigin());
    doc_.drawContents(&painter);
}

void RYTLinkTextField::keyPressEvent(QKeyEvent* event)
{
    const bool presses = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Auto-repeats are ignored, so a held key runs the block once.
    if (presses && linkLength_ > 0 && block_ && !event->isAutoRepeat()) {
        const auto block = block_;  // the block may replace the text
        block();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RYTLinkTextField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && linkLength_ > 0) {
        const int pos = positionAt(event->position());
        if (pos >= linkStart_ && pos < linkStart_ + linkLength_ && block_) {
            const auto block = block_;  // the block may replace the text
            block();
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void RYTLinkTextField::mouseMoveEvent(QMouseEvent* event)
{
    const int pos = linkLength_ > 0 ? positionAt(event->position()) : -1;
    const bool overLink = pos >= linkStart_ && pos < linkStart_ + linkLength_;
    if (overLink) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void RYTLinkTextField::resizeEvent(QResizeEvent* event)
{
    // Only the wrap width depends on the size, so a resize re-wraps without a full rebuild.
    if (wordWrap_) {
        doc_.setTextWidth(width());
    }
    QWidget::resizeEvent(event);
}

void RYTLinkTextField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        rebuild();
    }
    QWidget::changeEvent(event);
}
