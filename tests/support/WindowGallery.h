#pragma once
// Every window of the program, built and shown the way a user meets it, for
// the tests that look at all of them at once (colours, captions): the four
// windows with their controls filled as after first use, the About window,
// and the message box in each of its styles.
#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPalette>
#include <QWidget>

#include <functional>
#include <memory>

#include "about/frmAbout.h"
#include "app/Form1.h"
#include "app/toolkit/WindowServices.h"
#include "calculator/CalculatorEngine.h"
#include "calculator/Calculatrice.h"
#include "datetime/Form4.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"
#include "tools/Form3.h"

namespace tapirel::testing {

enum class Theme { Dark, Light };

// What a dark GTK theme hands a Qt program, and a plain light one.
inline QPalette ThemePalette(Theme theme) {
    QPalette palette;
    const bool dark = theme == Theme::Dark;
    const QColor window = dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xef, 0xef, 0xef);
    const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white));
    palette.setColor(QPalette::AlternateBase, dark ? QColor(0x35, 0x35, 0x35) : QColor(0xf7, 0xf7, 0xf7));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, dark ? QColor(0x35, 0x35, 0x35) : QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, dark ? QColor(0x50, 0x50, 0x50) : QColor(Qt::white));
    palette.setColor(QPalette::Midlight, dark ? QColor(0x40, 0x40, 0x40) : QColor(0xca, 0xca, 0xca));
    palette.setColor(QPalette::Mid, dark ? QColor(0x25, 0x25, 0x25) : QColor(0xa0, 0xa0, 0xa0));
    palette.setColor(QPalette::Dark, dark ? QColor(0x19, 0x19, 0x19) : QColor(0x9f, 0x9f, 0x9f));
    palette.setColor(QPalette::Shadow, Qt::black);
    return palette;
}

enum class GalleryWindow { Main, Calculator, Tools, DateTime, About, PlainMessage, ExclamationMessage };

inline const char* GalleryName(GalleryWindow which) {
    switch (which) {
        case GalleryWindow::Main:
            return "main";
        case GalleryWindow::Calculator:
            return "calculator";
        case GalleryWindow::Tools:
            return "tools";
        case GalleryWindow::DateTime:
            return "date";
        case GalleryWindow::About:
            return "about";
        case GalleryWindow::PlainMessage:
            return "message-plain";
        case GalleryWindow::ExclamationMessage:
            return "message-exclamation";
    }
    return "?";
}

inline const QList<GalleryWindow>& AllGalleryWindows() {
    static const QList<GalleryWindow> all{GalleryWindow::Main,
                                          GalleryWindow::Calculator,
                                          GalleryWindow::Tools,
                                          GalleryWindow::DateTime,
                                          GalleryWindow::About,
                                          GalleryWindow::PlainMessage,
                                          GalleryWindow::ExclamationMessage};
    return all;
}

// Builds `which` under the application's current palette, style and fonts,
// shows it, and hands it to `look` while it is on screen. Returns false when
// a message box never appeared over its owner.
inline bool WithGalleryWindow(GalleryWindow which, const std::function<void(QWidget*)>& look) {
    FakePlatform fakes;
    auto showAndLook = [&look](QWidget& window) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        look(&window);
    };
    switch (which) {
        case GalleryWindow::Main: {
            Form1 window(fakes.services);
            showAndLook(window);
            return true;
        }
        case GalleryWindow::Calculator: {
            CalculatorEngine engine;
            Calculatrice window(engine, fakes.services);
            showAndLook(window);
            return true;
        }
        case GalleryWindow::Tools: {
            Form3 window(fakes.services);
            showAndLook(window);
            return true;
        }
        case GalleryWindow::DateTime: {
            Form4 window(fakes.services);
            // The date and time labels are empty until their buttons are pressed.
            window.Command1()->click();
            window.Command2()->click();
            showAndLook(window);
            return true;
        }
        case GalleryWindow::About: {
            frmAbout window(fakes.services);
            showAndLook(window);
            return true;
        }
        case GalleryWindow::PlainMessage:
        case GalleryWindow::ExclamationMessage: {
            // Over a window of a fixed colour, as the program shows its boxes:
            // the box keeps the theme's colours rather than its owner's.
            Form3 owner(fakes.services);
            owner.show();
            owner.activateWindow();
            if (!QTest::qWaitForWindowActive(&owner)) return false;
            SeenMessage seen;
            AnswerNextMessage(seen, nullptr, [&look](QMessageBox* box) { look(box); });
            ShowMessage(QStringLiteral("Les informations système ne sont pas disponibles actuellement"),
                        which == GalleryWindow::PlainMessage ? MessageStyle::Plain : MessageStyle::Exclamation);
            return seen.shown;
        }
    }
    return false;
}

// The labels and buttons of `window` a user sees, with a caption.
inline QList<QWidget*> CaptionedControls(QWidget* window) {
    QList<QWidget*> controls;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window)) continue;
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty()) controls << label;
        if (auto* button = qobject_cast<QAbstractButton*>(child); button && !button->text().isEmpty())
            controls << button;
    }
    return controls;
}

}  // namespace tapirel::testing
