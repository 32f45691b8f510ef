#include "app/toolkit/FormWindow.h"

#include <QAccessible>
#include <QActionEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>

#include <functional>

#include "app/toolkit/AccessibleControls.h"
#include "app/toolkit/WindowServices.h"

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

// A menu of the menu bar that stays shut while its window does not take the
// user's actions: a click cannot open it then (the window system drops it),
// and neither can the accessibility bus's "show menu".
class FormMenu : public QMenu {
public:
    FormMenu(const QString& caption, FormWindow* window) : QMenu(caption, window->menuBar()), window_(window) {}

    void setVisible(bool visible) override {
        if (visible && !TakesUserAction(window_)) return;
        QMenu::setVisible(visible);
    }

private:
    FormWindow* window_;
};

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// Drops the user's input to a busy window and to everything in it, its
// menus included. Dropped, not held back: a click made while the desktop's
// prompt was open must not act once the window is free again.
class BusyFilter : public QObject {
public:
    explicit BusyFilter(FormWindow* window) : QObject(window), window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BusyFilter() override { QCoreApplication::instance()->removeEventFilter(this); }
    BusyFilter(const BusyFilter&) = delete;
    BusyFilter& operator=(const BusyFilter&) = delete;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (!IsUserInput(event->type())) return false;
        for (auto* widget = qobject_cast<QWidget*>(target); widget; widget = widget->parentWidget()) {
            if (widget == window_) return true;
        }
        return false;
    }

private:
    FormWindow* window_;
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
    InstallAccessibleControls();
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

QMenu* FormWindow::addMenu(const QString& caption, const char* name) {
    auto* menu = new FormMenu(caption, this);
    menu->setObjectName(QString::fromLatin1(name));
    menuBar()->addMenu(menu);
    return menu;
}

void FormWindow::setBusy(bool busy) {
    if (busy == isBusy()) return;
    if (busy) {
        busyFilter_ = new BusyFilter(this);
        setCursor(Qt::BusyCursor);
    } else {
        delete busyFilter_;
        busyFilter_ = nullptr;
        unsetCursor();
    }
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void FormWindow::closeEvent(QCloseEvent* event) {
    // The close box, Alt+F4, the desktop asking every window to close: a
    // window waiting for the system stays until it has the answer. The
    // program's end does not ask (its windows are destroyed as it ends).
    if (isBusy()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void FormWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    // A window without a maximise or minimise box (the calculator, the
    // About window) must not be maximised or minimised all the same. Where
    // Qt draws the title bar itself (Wayland without server-side
    // decorations) every box is drawn whatever the window's flags, and a
    // double click on the title maximises: the state is undone at once.
    const Qt::WindowFlags flags = windowFlags();
    const bool customised = flags.testFlag(Qt::CustomizeWindowHint);
    Qt::WindowStates refused;
    if (fixedSize_ || (customised && !flags.testFlag(Qt::WindowMaximizeButtonHint))) {
        refused |= Qt::WindowMaximized | Qt::WindowFullScreen;
    }
    if (customised && !flags.testFlag(Qt::WindowMinimizeButtonHint)) refused |= Qt::WindowMinimized;
    if (windowState() & refused) {
        QMetaObject::invokeMethod(
            this, [this, refused] { setWindowState(windowState() & ~refused); }, Qt::QueuedConnection);
    }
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
