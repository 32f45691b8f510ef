#include "app/FormWindow.h"

#include <QMenuBar>
#include <QPalette>

namespace tapirel {

QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

FormWindow::FormWindow(const QString& caption, int clientWidthTwips, int clientHeightTwips,
                       const QColor& background, bool fixedSize, QWidget* parent)
    : QWidget(parent, Qt::Window),
      client_(new QWidget(this)),
      clientSize_(TwipsToPixels(clientWidthTwips), TwipsToPixels(clientHeightTwips)),
      fixedSize_(fixedSize) {
    setWindowTitle(caption);
    client_->setObjectName(QStringLiteral("client"));
    // The whole window takes the colour, so a window enlarged by the user
    // shows no stripe of another colour around the fixed client area.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
    if (fixedSize_) {
        setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) &
                       ~Qt::WindowMaximizeButtonHint);
    }
    relayout();
}

QMenuBar* FormWindow::menuBar() {
    if (!menuBar_) {
        menuBar_ = new QMenuBar(this);
        // The menu bar stays inside the window on every platform, so the
        // client area keeps the same place under it.
        menuBar_->setNativeMenuBar(false);
        relayout();
    }
    return menuBar_;
}

void FormWindow::placeClientAt(int leftTwips, int topTwips) {
    const int menuHeight = menuBar_ ? menuBar_->sizeHint().height() : 0;
    // Window geometry excludes the frame, so the client area lands exactly there.
    setGeometry(QRect(QPoint(TwipsToPixels(leftTwips), TwipsToPixels(topTwips) - menuHeight), size()));
}

void FormWindow::relayout() {
    const int menuHeight = menuBar_ ? menuBar_->sizeHint().height() : 0;
    if (menuBar_) menuBar_->setGeometry(0, 0, clientSize_.width(), menuHeight);
    // Nothing reacts to resizing: the client area keeps its size and place.
    client_->setGeometry(0, menuHeight, clientSize_.width(), clientSize_.height());
    const QSize windowSize(clientSize_.width(), clientSize_.height() + menuHeight);
    if (fixedSize_) {
        setFixedSize(windowSize);
    } else {
        resize(windowSize);
    }
}

}  // namespace tapirel
