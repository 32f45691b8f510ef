#include "app/FormWindow.h"

#include <QActionEvent>
#include <QApplication>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>

#include <functional>

namespace tapirel {

namespace {

// An empty menu bar has no height; once it holds items it pushes the client
// area down. It tells its window after each change of its items, when its
// own size hint is already up to date.
class FormMenuBar : public QMenuBar {
public:
    FormMenuBar(QWidget* parent, std::function<void()> changed) : QMenuBar(parent), changed_(std::move(changed)) {}

protected:
    void actionEvent(QActionEvent* event) override {
        QMenuBar::actionEvent(event);
        changed_();
    }

private:
    std::function<void()> changed_;
};

}  // namespace

QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

FormWindow::FormWindow(const QString& caption, int clientWidthTwips, int clientHeightTwips, const QColor& background,
                       bool fixedSize, QWidget* parent)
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
    // Text drawn on that ground is black, not the theme's text colour (pale
    // under a dark theme); the controls inherit it. Buttons and text boxes
    // keep the theme's colours: their text lies on a face of the theme's own.
    palette.setColor(QPalette::WindowText, Qt::black);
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
        // The client area, first child of the window, is the first destroyed
        // with it: a menu item removed after that finds nothing to place.
        menuBar_ = new FormMenuBar(this, [this, client = QPointer<QWidget>(client_)] {
            if (client) relayout();
        });
        // The menu bar stays inside the window on every platform, so the
        // client area keeps the same place under it.
        menuBar_->setNativeMenuBar(false);
        // Menus keep the desktop's own colours and font rather than taking
        // the window's background and the font its controls are designed with.
        QPalette menuPalette = QApplication::palette(menuBar_);
        menuPalette.setResolveMask(~QPalette::ResolveMask(0));  // every role set, none inherited
        menuBar_->setPalette(menuPalette);
        QFont menuFont = QApplication::font(menuBar_);
        menuFont.setResolveMask(QFont::AllPropertiesResolved);
        menuBar_->setFont(menuFont);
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
