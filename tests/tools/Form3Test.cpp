/*
 * Checks the tools window against a fake platform: its title, size, colour and captions, each
 * program button's place and fixed path, the tab order, and what clicks do. One FakePlatform is
 * shared by every test, and init() gives it a fresh program starter before each one, so starts and
 * attempts recorded earlier never leak into later checks. A failure at once is caught through
 * AnswerNextMessage. A failure that comes later is caught by a timer that reads and closes any
 * message box while the fake's check count rises. "Quitter" is pressed from inside a modal loop
 * opened by OpenModal.
 */
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QtTest>

#include "app/toolkit/StartFailureText.h"
#include "app/toolkit/StartWatch.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"
#include "tools/Form3.h"

using tapirel::Form3;
using tapirel::StartFailureText;
using tapirel::StartRefusal;
using tapirel::testing::AnswerNextMessage;
using tapirel::testing::FakeProgramStarter;
using tapirel::testing::FakeStartFailure;
using tapirel::testing::OnNextModal;
using tapirel::testing::SeenMessage;

class Form3Test : public QObject {
    Q_OBJECT

private:
    // Only the program starter is replaced between tests; the registry, files and clock fakes keep
    // whatever a test left in them.
    tapirel::testing::FakePlatform fakes;

private Q_SLOTS:
    // QtTest calls init() before every test function and every data row, so `started`, `attempts`,
    // `failing`, `failingEarly` and `checks` all start empty or zero.
    void init() { fakes.programs = FakeProgramStarter(); }

    void layout() {
        Form3 window(fakes.services);
        QCOMPARE(window.windowTitle(), QStringLiteral("Utilitaire de Windows XP"));
        // The form is built in twips at 15 per pixel: 7890 × 6510 twips gives 526 × 434 pixels.
        QCOMPARE(window.client()->size(), QSize(526, 434));
        QCOMPARE(window.palette().color(QPalette::Window), QColor(255, 0, 0));
        QVERIFY(!window.windowIcon().isNull());
        QCOMPARE(window.Label1()->text(), QStringLiteral("Programes de Windows XP"));
        // TwipsRect(2280, 360, 5295, 735) divided by 15 gives (152, 24, 353, 49).
        QCOMPARE(window.Label1()->geometry(), QRect(152, 24, 353, 49));
        QCOMPARE(window.Label1()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(window.Command(8)->text(), QStringLiteral("Quitter"));
        // Quitter's twips (3120, 5640, 1215, 495) become (208, 376, 81, 33).
        QCOMPARE(window.Command(8)->geometry(), QRect(208, 376, 81, 33));
        QCOMPARE(window.pros()->text(), QStringLiteral("&A Propos de"));
        // "A Propos de" is a bare action on the menu bar, with no drop-down of its own.
        QVERIFY(window.pros()->menu() == nullptr);
        QVERIFY(window.menuBar()->actions().contains(window.pros()));
    }

    void programButtons_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("path");
        // Rows follow button numbers, while the window builds its buttons in focus order;
        // Command1's twips (480, 3240, 1575, 495) become this rect.
        QTest::newRow("Command1") << 1 << QStringLiteral("Console WinXP") << QRect(32, 216, 105, 33)
                                  << QStringLiteral(R"(C:\WINDOWS\system32\mmc.exe)");
        QTest::newRow("Command2") << 2 << QStringLiteral("DirectX 8") << QRect(32, 264, 105, 33)
                                  << QStringLiteral(R"(C:\WINDOWS\system32\dxdiag.exe)");
        QTest::newRow("Command3") << 3 << QStringLiteral("Msconfig") << QRect(32, 168, 105, 33)
                                  << QStringLiteral(R"(C:\WINDOWS\PCHEALTH\HELPCTR\Binaries\msconfig.exe)");
        QTest::newRow("Command4") << 4 << QStringLiteral("Regedit") << QRect(32, 120, 105, 33)
                                  << QStringLiteral(R"(C:\WINDOWS\regedit.exe)");
        QTest::newRow("Command5") << 5 << QStringLiteral("Vérificateur de pilote") << QRect(32, 72, 105, 33)
                                  << QStringLiteral(R"(C:\WINDOWS\system32\verifier.exe)");
        QTest::newRow("Command6") << 6 << QStringLiteral("Gestionnaire de Tâche") << QRect(32, 312, 105, 33)
                                  << QStringLiteral(R"(C:\WINDOWS\system32\taskmgr.exe)");
        QTest::newRow("Command7") << 7 << QStringLiteral("Calculatrice") << QRect(160, 200, 105, 33)
                                  << QStringLiteral(R"(C:\WINDOWS\system32\calc.exe)");
    }

    // Each button starts exactly its program, once per click, and nothing
    // else happens: the window stays open and no other window appears. The
    // fixed paths go to the plain starter, never to the registry's.
    void programButtons() {
        QFETCH(int, number);
        QFETCH(QString, caption);
        QFETCH(QRect, place);
        QFETCH(QString, path);
        // A separate starter is passed as the registry-based one, so any start wrongly routed
        // through it would show up in its own `attempts`.
        FakeProgramStarter registryPrograms;
        tapirel::PlatformServices services{fakes.programs, fakes.registry, fakes.files, fakes.clock, registryPrograms};
        Form3 window(services);
        window.show();
        QPushButton* button = window.Command(number);
        QVERIFY(button);
        QCOMPARE(button->objectName(), QStringLiteral("Command%1").arg(number));
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->geometry(), place);

        // Two clicks must give two starts, since the window never asks whether the program already
        // runs.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);

        const std::vector<std::string> twice{path.toStdString(), path.toStdString()};
        QCOMPARE(fakes.programs.started, twice);
        QVERIFY(registryPrograms.attempts.empty());
        QVERIFY(window.isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void focusOrder() {
        Form3 window(fakes.services);
        window.show();
        // The window must be active before focusWidget() names the first button in the chain.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QStringList order{window.focusWidget()->objectName()};
        // Eight tabs from Command1 give nine names, and the last must wrap back to Command1.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
            order << window.focusWidget()->objectName();
        }
        // Round to the first again after "Quitter".
        QCOMPARE(order, (QStringList{"Command1", "Command3", "Command4", "Command5", "Command2", "Command6", "Command7",
                                     "Command8", "Command1"}));
    }

    void failedStartIsToldAndTheWindowStays() {
        const std::string regedit = R"(C:\WINDOWS\regedit.exe)";
        // A path in `failing` makes StartProgram throw, so Form3's catch shows the message at once
        // instead of watching the start.
        fakes.programs.failing.insert(regedit);
        Form3 window(fakes.services);
        window.show();
        SeenMessage seen;
        // The next message box is answered automatically and its text and icon are kept in `seen`.
        AnswerNextMessage(seen);

        QTest::mouseClick(window.Command(4), Qt::LeftButton);

        QVERIFY(seen.shown);
        const QString& text = seen.text;
        QVERIFY2(text.startsWith(QStringLiteral("Impossible de démarrer «\u00A0Regedit\u00A0»")), qPrintable(text));
        // The starter's reason follows, in the window layer's words.
        QVERIFY2(text.endsWith(QStringLiteral("\u00A0: ") + StartFailureText(FakeStartFailure(regedit))),
                 qPrintable(text));
        // Form3 asks for MessageStyle::Exclamation, which must come out as QMessageBox::Warning.
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QVERIFY(window.isVisible());
        // The attempt is recorded but nothing counts as started, because the throw came first.
        QCOMPARE(fakes.programs.attempts, std::vector<std::string>{regedit});
        QVERIFY(fakes.programs.started.empty());
    }

    void startFailingLaterIsTold_data() {
        QTest::addColumn<bool>("fails");        // whether the started program reports a failure
        QTest::addColumn<int>("refusal");       // which, as a StartRefusal
        QTest::addColumn<int>("code");          // with this exit status or signal
        QTest::addColumn<QString>("expected");  // the message, empty for none
        QTest::newRow("Wine ends with an error")
            << true << int(StartRefusal::WineEndedEarly) << 53
            << QStringLiteral(
                   "Impossible de démarrer «\u00A0Regedit\u00A0»\u00A0: Wine n'a pas pu lancer le programme, ou "
                   "celui-ci s'est arrêté aussitôt (code de sortie\u00A053).");
        QTest::newRow("Wine killed") << true << int(StartRefusal::WineKilled) << 9
                                     << QStringLiteral(
                                            "Impossible de démarrer «\u00A0Regedit\u00A0»\u00A0: Wine s'est arrêté "
                                            "brutalement (signal\u00A09).");
        QTest::newRow("the program settles") << false << 0 << 0 << QString();
    }

    // The click returns at once; a failure that shows a moment later is
    // told then, with the same opening as a failure at once.
    void startFailingLaterIsTold() {
        QFETCH(bool, fails);
        QFETCH(int, refusal);
        QFETCH(int, code);
        QFETCH(QString, expected);
        const std::string regedit = R"(C:\WINDOWS\regedit.exe)";
        // Only the refusal kind and the code are set; the other fields stay empty.
        if (fails) fakes.programs.failingEarly[regedit] = {StartRefusal(refusal), {}, {}, code, {}, false};
        Form3 window(fakes.services);
        window.show();
        QTest::mouseClick(window.Command(4), Qt::LeftButton);
        // Nothing waited for the program: no box, and the watch still to come.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // Zero checks right after the click shows WatchStart asks nothing synchronously; its first
        // check comes from the event loop.
        QCOMPARE(fakes.programs.checks, 0);

        // Every box that appears from now on is read and closed; the timer
        // ends with the test, so nothing of it reaches the next one.
        QString text;
        QTimer boxes;
        // Polling every millisecond catches a box as soon as the watch opens it, even inside its
        // own modal loop.
        boxes.setInterval(1);
        connect(&boxes, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                box->accept();
            }
        });
        boxes.start();
        // The long timeout covers slow machines; the loop stops as soon as the watch has checked
        // once.
        QTRY_VERIFY_WITH_TIMEOUT(fakes.programs.checks > 0, 60000);
        if (expected.isEmpty()) {
            // Asked once and settled: no more questions, no message.
            QTest::qWait(5 * tapirel::kStartWatchIntervalMs);
            QCOMPARE(fakes.programs.checks, 1);
            QCOMPARE(text, QString());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 60000);
            // The expected text keeps exactly one final stop, after Form3 trims the reason's own
            // stop and adds one.
            QCOMPARE(text, expected);
        }
        QCOMPARE(fakes.programs.started, std::vector<std::string>{regedit});
        QVERIFY(window.isVisible());
    }

    void quitterClosesOnlyThisWindow() {
        QWidget owner;
        owner.show();
        // A QPointer becomes null when the window is deleted, which is how the close is seen.
        QPointer<Form3> window = new Form3(fakes.services);
        // The click has to happen inside the modal loop OpenModal starts, or that call would not
        // return.
        OnNextModal([&](QWidget* modal) {
            QCOMPARE(modal, window.data());
            QTest::mouseClick(window->Command(8), Qt::LeftButton);
        });
        tapirel::OpenModal(window, &owner);
        // OpenModal returns only after Quitter unloads the window, and a null pointer shows it was
        // destroyed, not just hidden.
        QVERIFY(window.isNull());
        // Closing the tools window must leave its owner open.
        QVERIFY(owner.isVisible());
        QVERIFY(fakes.programs.attempts.empty());
    }
};

TAPIREL_GUI_TEST_MAIN(Form3Test)
#include "Form3Test.moc"
