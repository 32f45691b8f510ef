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
// The window is destroyed on return: its controls never outlive an opening.
void OpenModal(QWidget* window, QWidget* owner);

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
