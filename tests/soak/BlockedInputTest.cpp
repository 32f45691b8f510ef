// While a window is open over another, every click on the window underneath
// is dropped by the window system: nothing opens, starts or ends. (Keys
// never reach it: the keyboard belongs to the window on top.)
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>
#include <QtTest/QtTest>

#include <memory>

#include "app/Form1.h"
#include "app/core/PlatformServices.h"
#include "app/toolkit/PictureBox.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"

using tapirel::Form1;
using tapirel::PictureBox;
using tapirel::testing::OnNextModal;

namespace {

int timestamp = 0;

// A click as the window system delivers it, at the control's centre.
void ClickThroughWindow(QWidget* control) {
    QWidget* window = control->window();
    QWindow* handle = window->windowHandle();
    QVERIFY(handle);
    const QPointF local = control->mapTo(window, control->rect().center());
    const QPointF global = handle->mapToGlobal(local.toPoint());
    timestamp += 1000;
    qt_handleMouseEvent(handle, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
                        timestamp);
    qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
                        timestamp + 10);
}

QAction* MenuItem(QWidget* window, const QString& caption) {
    // The caption as shown, without the "&" before the letter Alt reaches.
    const auto shown = [](const QAction* item) { return QString(item->text()).remove(QLatin1Char('&')); };
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        for (QAction* item : bar->actions()) {
            if (shown(item) == caption) return item;
            if (item->menu()) {
                for (QAction* sub : item->menu()->actions()) {
                    if (shown(sub) == caption) return sub;
                }
            }
        }
    }
    return nullptr;
}

int VisibleWindows() {
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !qobject_cast<QMenu*>(window)) ++count;
    }
    return count;
}

}  // namespace

class BlockedInputTest : public QObject {
    Q_OBJECT

    tapirel::testing::FakePlatform fakes_;

    // Every button and picture of `below`, while `top` is the window taking
    // input; `tried` counts the controls.
    void TryEverything(QWidget* below, QWidget* top, int& tried) {
        const int windowsBefore = VisibleWindows();
        const auto setDates = fakes_.clock.setCalls.size();
        QList<QWidget*> controls;
        for (QWidget* child : below->findChildren<QWidget*>()) {
            if (child->window() != below || !child->isVisible()) continue;
            if (qobject_cast<QAbstractButton*>(child) || qobject_cast<PictureBox*>(child)) controls << child;
        }
        tried = static_cast<int>(controls.size());
        for (QWidget* control : controls) {
            // A click that got through and opened a window would run a nested
            // loop here; this closes whatever it opened and tells.
            auto inFlight = std::make_shared<bool>(true);
            auto openedSomething = std::make_shared<bool>(false);
            QTimer::singleShot(0, [inFlight, openedSomething, top] {
                if (!*inFlight) return;
                *openedSomething = true;
                QWidget* modal = QApplication::activeModalWidget();
                if (modal && modal != top) modal->close();
            });
            ClickThroughWindow(control);
            *inFlight = false;
            const QString name = control->objectName();
            QVERIFY2(!*openedSomething, qPrintable(QStringLiteral("a click on %1 opened a window").arg(name)));
            QVERIFY2(QApplication::activeModalWidget() == top, qPrintable(name));
            QVERIFY2(VisibleWindows() == windowsBefore, qPrintable(name));
        }
        // Nothing started, no date set, no registry read, the program still running.
        QVERIFY(fakes_.programs.attempts.empty());
        QCOMPARE(fakes_.clock.setCalls.size(), setDates);
        QVERIFY(fakes_.registry.opens.empty());
    }

private Q_SLOTS:
    void init() {
        fakes_.programs = tapirel::testing::FakeProgramStarter();
        fakes_.registry.opens.clear();
    }

    void inputUnderAModalWindowIsDropped_data() {
        QTest::addColumn<QString>("opener");  // a picture of the main window, or its About item
        QTest::addColumn<bool>("aboutOnTop");
        QTest::addColumn<int>("controlsBelow");
        // The main window's three pictures and its "Quitter".
        QTest::newRow("main under the calculator") << "Picture6" << false << 4;
        QTest::newRow("main under the tools") << "Picture1" << false << 4;
        QTest::newRow("main under the date window") << "Picture3" << false << 4;
        QTest::newRow("main under About") << "aproposde" << false << 4;
        // The window under About: the calculator's 19 keys, two conversions
        // and "Quitter"; the tools' eight buttons; the date window's four.
        QTest::newRow("calculator under About") << "Picture6" << true << 22;
        QTest::newRow("tools under About") << "Picture1" << true << 8;
        QTest::newRow("date window under About") << "Picture3" << true << 4;
    }

    void inputUnderAModalWindowIsDropped() {
        QFETCH(QString, opener);
        QFETCH(bool, aboutOnTop);
        QFETCH(int, controlsBelow);
        Form1 form(fakes_.services);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        int tried = -1;
        bool reached = false;
        OnNextModal([&](QWidget* second) {
            if (!aboutOnTop) {
                reached = true;
                TryEverything(&form, second, tried);
                second->close();
                return;
            }
            OnNextModal(
                [&](QWidget* about) {
                    reached = true;
                    TryEverything(second, about, tried);
                    about->close();
                },
                second);
            QAction* item = MenuItem(second, QStringLiteral("A Propos de"));
            QVERIFY(item);
            item->trigger();
            QTRY_VERIFY(reached);
            second->close();
        });
        if (opener == QLatin1String("aproposde")) {
            form.HelpAbout()->trigger();
            QTRY_VERIFY(reached);
        } else {
            auto* picture = form.findChild<PictureBox*>(opener);
            QVERIFY(picture);
            ClickThroughWindow(picture);
        }

        QVERIFY(reached);
        QCOMPARE(tried, controlsBelow);
        // Once the windows over it are closed, the main window takes input again.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(form.isVisible());
    }
};

TAPIREL_GUI_TEST_MAIN(BlockedInputTest)
#include "BlockedInputTest.moc"
