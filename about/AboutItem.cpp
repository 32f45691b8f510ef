#include "about/AboutItem.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "about/frmAbout.h"
#include "app/toolkit/AccessibleControls.h"
#include "app/toolkit/WindowServices.h"

namespace tapirel {

namespace {

QAction* ConnectAboutItem(QAction* item, const char* name, QWidget* window, PlatformServices& platform) {
    item->setObjectName(QString::fromLatin1(name));
    // Opened from the event loop, after the item's trigger has returned: a
    // screen reader that pressed the item gets its answer at once instead
    // of waiting until the About window is closed. By then the window may
    // no longer take the user's actions (a window opened over it meanwhile,
    // or a press that reached a window below a modal one): nothing opens.
    QObject::connect(item, &QAction::triggered, window, [item, window, &platform] {
        DeferOnce(item, [window, &platform] {
            if (TakesUserAction(window)) OpenModal(new frmAbout(platform), window);
        });
    });
    return item;
}

// "A" underlined: Alt+A opens the About window where the item is on the
// menu bar, and A chooses it in an open menu.
QString AboutCaption() { return QStringLiteral("&A Propos de"); }

}  // namespace

QAction* AddAboutItem(QMenuBar* menuBar, const char* name, QWidget* window, PlatformServices& platform) {
    return ConnectAboutItem(menuBar->addAction(AboutCaption()), name, window, platform);
}

QAction* AddAboutItem(QMenu* menu, const char* name, QWidget* window, PlatformServices& platform) {
    return ConnectAboutItem(menu->addAction(AboutCaption()), name, window, platform);
}

}  // namespace tapirel
