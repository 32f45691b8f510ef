#pragma once
// The "A Propos de" item that every window with a menu bar has: on the menu
// bar itself, or in a menu ("Aide"); it opens the About window modally over
// its window.
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace tapirel {

struct PlatformServices;

QAction* AddAboutItem(QMenuBar* menuBar, const char* name, QWidget* window, PlatformServices& platform);
QAction* AddAboutItem(QMenu* menu, const char* name, QWidget* window, PlatformServices& platform);

}  // namespace tapirel
