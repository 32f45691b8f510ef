/*
 * Chooses the largest font size in which a caption fits its box, and lets CaptionLabel draw itself
 * in it. FittingCaptionFont steps the size down one notch at a time, testing each with CaptionFits
 * against the same flags the control draws with, so wrapping is tried at every size before a
 * smaller one. CaptionLabel supplies its contents rectangle and flags, and falls back to QLabel's
 * drawing whenever no shrinking is needed.
 */
#include "app/toolkit/CaptionFit.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>

namespace tapirel {

bool CaptionFits(const QFont& font, const QRect& box, int flags, const QString& text) {
    const QRect needed = QFontMetrics(font).boundingRect(box, flags, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
}

QFont FittingCaptionFont(const QFont& font, const QRect& box, int flags, const QString& text) {
    // An empty caption always fits, so it never shrinks.
    if (text.isEmpty() || CaptionFits(font, box, flags, text)) return font;
    QFont smaller = font;
    // A font sized in pixels reports a point size of -1 and takes the pixel loop below.
    if (font.pointSizeF() > 0) {
        // A 9-point font tries 8.5, 8.0 and so on down to 6.0.
        for (qreal size = font.pointSizeF() - 0.5; size >= kSmallestCaptionPointSize; size -= 0.5) {
            smaller.setPointSizeF(size);
            if (CaptionFits(smaller, box, flags, text)) return smaller;
        }
        // Nothing fitted: the floor, except that a font already below it (say 5 points) keeps its
        // own size and is never enlarged.
        smaller.setPointSizeF(std::min(font.pointSizeF(), kSmallestCaptionPointSize));
        return smaller;
    }
    // A font sized in pixels: the same floor, as 8 pixels at 96 dots per inch.
    constexpr int kSmallestPixelSize = 8;
    for (int size = font.pixelSize() - 1; size >= kSmallestPixelSize; --size) {
        smaller.setPixelSize(size);
        if (CaptionFits(smaller, box, flags, text)) return smaller;
    }
    smaller.setPixelSize(std::min(font.pixelSize(), kSmallestPixelSize));
    return smaller;
}

int CaptionLabel::captionFlags() const {
    // Mirrors left and right alignment for a right-to-left layout, as QLabel does.
    int flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()));
    if (wordWrap()) flags |= Qt::TextWordWrap;
    // Mnemonic flags only where the label has a buddy and an "&" to mark one; otherwise the "&" is
    // drawn as typed.
    if (buddy() && text().contains(QLatin1Char('&'))) {
        flags |= Qt::TextShowMnemonic;
        if (!style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this)) flags |= Qt::TextHideMnemonic;
    }
    return flags;
}

QFont CaptionLabel::captionFont() const { return FittingCaptionFont(font(), contentsRect(), captionFlags(), text()); }

void CaptionLabel::paintEvent(QPaintEvent* event) {
    const QFont fitting = captionFont();
    // Rich text keeps QLabel's own drawing; the filled labels hold plain text.
    const bool rich = textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()));
    if (fitting == font() || rich) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    painter.setFont(fitting);
    // The frame is drawn first, then the text over it, in the label's own foreground role.
    style()->drawItemText(&painter, contentsRect(), captionFlags(), palette(), isEnabled(), text(), foregroundRole());
}

}  // namespace tapirel
