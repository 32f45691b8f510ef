#pragma once
// The window operations every window relies on: modal opening, unloading,
// ending the program and the message box.
#include <QString>

class QApplication;
class QWidget;

namespace tapirel {

// Shows `window` (built afresh for this opening, so its controls take their
// layout values and its constructor plays the load handler) modally over
// `owner`, and returns once it is unloaded. The nested event loop keeps the
// caller waiting inside this call while only the topmost window takes input.
// The window is destroyed on return: its controls never outlive an opening,
// not even when the program's end, rather than the window's closing, ended
// the wait.
void OpenModal(QWidget* window, QWidget* owner);

// Whether a user's action on `control` may act now: its window is shown, is
// the topmost of the modal chain (no modal window above it) and is not busy.
// The window system applies this rule to the mouse and the keyboard; the
// program applies it to everything else that can act on a control, the
// accessibility bus's actions (a screen reader's press) above all.
bool TakesUserAction(const QWidget* control);

// Closes a window opened by OpenModal; the title bar's close box does the same.
void UnloadWindow(QWidget* window);

// Closes every window at once and ends the program, asking nothing.
void EndProgram();

enum class MessageStyle {
    Plain = 0,         // no icon
    Exclamation = 48,  // exclamation icon
};

// A modal box with the text and one OK button; returns when it is closed.
// An empty title means the application title.
void ShowMessage(const QString& text, MessageStyle style, const QString& title = QString());

// French texts for Qt's own buttons and boxes ("Annuler"...), and the
// French locale for Qt's date and number names, whatever the user's settings.
void InstallFrenchLanguage(QApplication& app);

// Close stand-ins for the fonts the windows were designed with, where the
// machine lacks them.
void InstallFontSubstitutes();

}  // namespace tapirel
