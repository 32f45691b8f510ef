/*
 * A QLabel that draws its pixmap unscaled from the top-left and emits clicked on a left-button
 * release inside it, or on Space or Enter.
 */
#include "app/PictureBox.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace tapirel {

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setScaledContents(false);
    setAutoFillBackground(true);
}

void PictureBox::setPicture(const QPixmap& picture) { setPixmap(picture); }

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the box, after dragging away, does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

}  // namespace tapirel
