#pragma once
// Helpers for the headless window tests.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLibrary>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

#include "app/toolkit/WindowServices.h"

namespace tapirel::testing {

// Runs `action` on the next modal window other than `current` as soon as it
// is shown: the standard way to answer a box or drive a window opened by a
// call that only returns once that window is closed. Gives up after
// `attempts` turns of the event loop so a missing window fails the test
// instead of hanging it.
inline void OnNextModal(std::function<void(QWidget*)> action, QWidget* current = nullptr, int attempts = 2000) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(1);
    auto remaining = std::make_shared<int>(attempts);
    // Watched through a QPointer: once `current` is destroyed, a new box built
    // at the same address (a stack object in the next call, say) must still
    // count as the next window.
    QObject::connect(timer, &QTimer::timeout, [timer, action, current = QPointer<QWidget>(current), remaining] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != current.data() && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (--*remaining <= 0) {
            timer->stop();
            timer->deleteLater();
            qWarning("OnNextModal: no modal window appeared");
            // Unblock whatever waits: close the topmost modal window, if any.
            if (QWidget* stuck = QApplication::activeModalWidget()) stuck->close();
        }
    });
    timer->start();
}

// French spacing in a message: a non-breaking space before ":" and inside
// « », so that the line never breaks there. Gives the first fault, or an
// empty text.
inline QString FrenchSpacingFault(const QString& text) {
    constexpr QChar kNbsp(0x00A0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar before = i > 0 ? text[i - 1] : QChar();
        const QChar after = i + 1 < text.size() ? text[i + 1] : QChar();
        // A colon of the sentence, which a blank follows; not the one of a
        // drive letter in a path (C:\WINDOWS).
        const bool sentenceColon = after.isNull() || after.isSpace();
        if (c == QLatin1Char(':') && sentenceColon && i > 0 && before != kNbsp) {
            return QStringLiteral("no non-breaking space before the colon at %1").arg(i);
        }
        if (c == QChar(0x00AB) && after != kNbsp) return QStringLiteral("no non-breaking space after « at %1").arg(i);
        if (c == QChar(0x00BB) && before != kNbsp) return QStringLiteral("no non-breaking space before » at %1").arg(i);
    }
    return {};
}

// What a message box showed, noted as it was answered.
struct SeenMessage {
    bool shown = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QStringList buttonTexts;
    bool modal = false;
};

// Answers the next modal window other than `current` with OK when it is a
// message box, noting what it showed in `seen`; `whileShown` runs first,
// with the box still open (to look at the window behind it, say). Any other
// window is closed, and `seen.shown` stays false.
inline void AnswerNextMessage(SeenMessage& seen, QWidget* current = nullptr,
                              std::function<void(QMessageBox*)> whileShown = {}) {
    OnNextModal(
        [&seen, whileShown](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                return;
            }
            seen.shown = true;
            seen.text = box->text();
            seen.title = box->windowTitle();
            seen.icon = box->icon();
            seen.buttons = box->standardButtons();
            seen.buttonTexts.clear();
            for (QAbstractButton* button : box->buttons()) seen.buttonTexts << button->text();
            seen.modal = box->isModal();
            if (whileShown) whileShown(box);
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                ok->click();
            } else {
                box->close();
            }
        },
        current);
}

// The accessible description of `object`, as the accessibility bus hands
// it to a screen reader.
inline QAccessibleInterface* Accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// The menu item of `window` captioned `caption`, on its menu bar or in one
// of its menus, as a screen reader reaches it: through the menu bar's
// accessible children. Null when there is none.
inline QAccessibleInterface* AccessibleMenuItem(QWidget* window, const QString& caption) {
    QAccessibleInterface* bar = Accessible(window->findChild<QMenuBar*>());
    if (!bar) return nullptr;
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface* item = bar->child(i);
        if (!item) continue;
        if (item->text(QAccessible::Name) == caption) return item;
        for (int j = 0; j < item->childCount(); ++j) {
            QAccessibleInterface* menu = item->child(j);
            for (int k = 0; menu && k < menu->childCount(); ++k) {
                QAccessibleInterface* sub = menu->child(k);
                if (sub && sub->text(QAccessible::Name) == caption) return sub;
            }
        }
    }
    return nullptr;
}

// A screen reader's action on a control, through its accessible
// description; false when the control offers no such action.
inline bool ActAccessibly(QAccessibleInterface* control, const QString& action) {
    if (!control || !control->actionInterface()) return false;
    if (!control->actionInterface()->actionNames().contains(action)) return false;
    control->actionInterface()->doAction(action);
    return true;
}
inline bool PressAccessibly(QAccessibleInterface* control) {
    return ActAccessibly(control, QAccessibleActionInterface::pressAction());
}
inline bool PressAccessibly(QObject* control) { return PressAccessibly(Accessible(control)); }

// Whether the test runs under Wine: the Windows build's tests on Linux,
// where Wine's ntdll exports its version.
inline bool UnderWine() {
#ifdef Q_OS_WIN
    return QLibrary(QStringLiteral("ntdll")).resolve("wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace tapirel::testing

// Skips the test for want of something the machine lacks (a program, a
// package), saying what in `message`. Under CI (the variable CI set to any
// non-empty value) it fails instead: there a missing install step must not
// pass unseen.
#define TAPIREL_SKIP_FOR_WANT_OF(message)                       \
    do {                                                        \
        if (!qEnvironmentVariableIsEmpty("CI")) QFAIL(message); \
        QSKIP(message);                                         \
    } while (false)

// A Qt Test main that sets the program's language and fonts first.
#define TAPIREL_GUI_TEST_MAIN(TestClass)        \
    int main(int argc, char** argv) {           \
        QApplication app(argc, argv);           \
        tapirel::InstallFrenchLanguage(app);    \
        tapirel::InstallFontSubstitutes();      \
        TestClass test;                         \
        QTEST_SET_MAIN_SOURCE_PATH              \
        return QTest::qExec(&test, argc, argv); \
    }
