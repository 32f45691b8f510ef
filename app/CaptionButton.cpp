/*
 * Draws a push button's caption wrapped when it is wider than the content area its style gives.
 * isWrapped decides this by measuring the caption, and paintEvent then either draws the standard
 * button or draws the frame and the text separately.
 */
#include "app/CaptionButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace tapirel {

namespace {
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextWordWrap;
}

CaptionButton::CaptionButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

bool CaptionButton::isWrapped() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect textRect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    QString plain = text();
    // The '&' markers are not drawn, so they must not count: "&Infos système..." is measured as
    // "Infos système...".
    plain.remove(QLatin1Char('&'));
    return fontMetrics().horizontalAdvance(plain) > textRect.width();
}

void CaptionButton::paintEvent(QPaintEvent* event) {
    if (!isWrapped()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect textRect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The button face is drawn without text so that the style's single-line caption does not
    // overlap the wrapped one.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.drawItemText(textRect, kTextFlags, option.palette, isEnabled(), text(), QPalette::ButtonText);
}

}  // namespace tapirel
