#include "app/toolkit/PictureBox.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>

#include "app/toolkit/AccessibleControls.h"
#include "app/toolkit/Pictures.h"
#include "app/toolkit/WindowServices.h"

namespace tapirel {

namespace {

// The classic focus rectangle: a one-pixel line of alternate black and white
// dots, seen on the yellow and grey grounds as on any picture.
void DrawFocusFrame(QPainter& painter, const QRectF& frame) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.0));
    painter.drawRect(frame);
    QPen dots(Qt::black, 1.0, Qt::CustomDashLine, Qt::FlatCap);
    dots.setDashPattern({1.0, 1.0});
    painter.setPen(dots);
    painter.drawRect(frame);
}

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
    // Installed with the first box, so that the program and every test see
    // the same description without a start-up step to forget.
    InstallAccessibleControls();
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setScaledContents(false);
    setAutoFillBackground(true);
}

void PictureBox::setPicture(const QPixmap& picture) {
    path_.clear();
    setPixmap(picture);
}

void PictureBox::setPicture(const QString& path) {
    path_ = path;
    loadPicture();
}

void PictureBox::loadPicture() {
    loadedRatio_ = devicePixelRatioF();
    setPixmap(LoadPicture(path_, loadedRatio_));
}

bool PictureBox::isClickable() const { return isSignalConnected(QMetaMethod::fromSignal(&PictureBox::clicked)); }

void PictureBox::click() {
    if (!isEnabled() || !TakesUserAction(this)) return;
    Q_EMIT clicked();
}

bool PictureBox::event(QEvent* event) {
    // Sent down the widget tree when the window moves to another screen,
    // whose scale may differ.
    if (event->type() == QEvent::ScreenChangeInternal && !path_.isEmpty() && devicePixelRatioF() != loadedRatio_) {
        loadPicture();
    }
    return QLabel::event(event);
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    // Around the picture rather than the box: the box's uncovered edge keeps
    // its ground colour, which belongs to the layout.
    QRect frame = rect();
    if (!pixmap().isNull()) {
        frame = QRect(QPoint(0, 0), pixmap().deviceIndependentSize().toSize()).intersected(rect());
    }
    QPainter painter(this);
    DrawFocusFrame(painter, QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5));
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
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
