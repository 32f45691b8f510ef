#include "calculator/ReadoutLabel.h"

#include <QFontMetrics>

namespace tapirel {

ReadoutLabel::ReadoutLabel(QWidget* parent) : QLabel(parent), designFont_(font()) {}

void ReadoutLabel::setDesignFont(const QFont& font) {
    designFont_ = font;
    refresh();
}

void ReadoutLabel::setFullText(const QString& text) {
    fullText_ = text;
    setAccessibleDescription(text);
    refresh();
}

void ReadoutLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refresh();
}

void ReadoutLabel::refresh() {
    // A pixel of air on each side, so the last digit never touches the border.
    const int available = contentsRect().width() - 2 * margin() - 2;
    QFont font = designFont_;
    for (qreal size = designFont_.pointSizeF(); size >= kSmallestPointSize; size -= 0.5) {
        font.setPointSizeF(size);
        if (QFontMetrics(font).horizontalAdvance(fullText_) <= available) break;
    }
    setFont(font);
    const QString shown = QFontMetrics(font).elidedText(fullText_, Qt::ElideLeft, available);
    setText(shown);
    setToolTip(shown == fullText_ ? QString() : fullText_);
}

}  // namespace tapirel
