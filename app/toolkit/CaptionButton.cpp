/*
 * Draws a push button's caption in the font that CaptionFit chooses for the style's contents
 * rectangle, word-wrapped when it is wider than one line. captionRect and captionFlags both come
 * from a freshly filled style option, so the layout test and the drawing always use the same box
 * and flags; paintEvent hands the whole job back to QPushButton when neither wrapping nor
 * shrinking is needed.
 */
#include "app/toolkit/CaptionButton.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "app/toolkit/CaptionFit.h"

namespace tapirel {

CaptionButton::CaptionButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

QRect CaptionButton::captionRect() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

int CaptionButton::captionFlags() const {
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextWordWrap;
    QStyleOptionButton option;
    initStyleOption(&option);
    // The "&" of a mnemonic is never drawn; its underline only where the style shows them.
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)) flags |= Qt::TextHideMnemonic;
    return flags;
}

QFont CaptionButton::captionFont() const { return FittingCaptionFont(font(), captionRect(), captionFlags(), text()); }

bool CaptionButton::isWrapped() const {
    const QRect box = captionRect();
    // Measured with wrapping switched off: a caption 75 pixels wide in a 60-pixel box counts as
    // wrapped.
    const QRect oneLine = QFontMetrics(captionFont()).boundingRect(box, captionFlags() & ~Qt::TextWordWrap, text());
    return oneLine.width() > box.width();
}

void CaptionButton::paintEvent(QPaintEvent* event) {
    const QFont fitting = captionFont();
    // Unshrunk and on one line, the caption looks the same either way, so the style's own drawing
    // is kept.
    if (fitting == font() && !isWrapped()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect textRect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // With the text cleared the style draws only the frame, face and focus; the caption is then
    // drawn over it in the fitting font.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.setFont(fitting);
    painter.drawItemText(textRect, captionFlags(), option.palette, isEnabled(), text(), QPalette::ButtonText);
}

}  // namespace tapirel
