// The modal chain holds for every way a user can act, and the program ends
// soundly whatever is open.
//
// A screen reader's actions (press, show menu, set focus) are no input
// events: the window system's modality does not stop them. They must act
// only where a click would: on the topmost window, never on a window below
// it, never on the date window while it waits for the system.
//
// The program can end with windows open (EndProgram from anywhere, the
// desktop asking it to quit, an event loop told to end): each window goes
// before what it uses, with no use of freed memory (this test also runs in
// the sanitizer build of the soak stage).
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QtTest>

#include <functional>
#include <vector>

#include "about/frmAbout.h"
#include "app/Form1.h"
#include "app/toolkit/PictureBox.h"
#include "app/toolkit/WindowServices.h"
#include "calculator/Calculatrice.h"
#include "calculator/ReadoutLabel.h"
#include "datetime/Form4.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"
#include "tools/Form3.h"

using tapirel::Form1;
using tapirel::Form4;
using tapirel::testing::AccessibleMenuItem;
using tapirel::testing::ActAccessibly;
using tapirel::testing::OnNextModal;
using tapirel::testing::PressAccessibly;

namespace {

// How the test reaches the window under which it acts: a picture of the
// main window, then, with `about`, that window's "A Propos de".
struct Chain {
    QString picture;  // empty: the About window straight over the main window
    bool about = false;
};

// Opens the chain over `form` and runs `atTop` with the topmost window, from
// inside its own event loop, through the same clicks a user makes.
void OpenChain(Form1& form, const Chain& chain, std::function<void(QWidget* top, QWidget* below)> atTop) {
    OnNextModal([&form, chain, atTop](QWidget* second) {
        if (!chain.about || chain.picture.isEmpty()) {
            atTop(second, &form);
            return;
        }
        OnNextModal([second, atTop](QWidget* about) { atTop(about, second); }, second);
        AccessibleMenuItem(second, QStringLiteral("A Propos de"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
    });
    if (chain.picture.isEmpty()) {
        form.HelpAbout()->trigger();
    } else {
        form.findChild<tapirel::PictureBox*>(chain.picture)->click();
    }
}

int VisibleWindows() {
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !qobject_cast<QMenu*>(window)) ++count;
    }
    return count;
}

// While it lives: should an action get through and open a window over
// `top`, closes it from inside that window's own loop, and counts it.
class ExtraWindowGuard {
public:
    ExtraWindowGuard(QWidget* top, int& count) {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [top, &count] {
            if (QWidget* other = QApplication::activeModalWidget(); other && other != top && other->isVisible()) {
                ++count;
                other->close();
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// Longer than a pressed button shows pressed before its click.
constexpr int kSettleMs = 300;

}  // namespace

class ModalChainTest : public QObject {
    Q_OBJECT

    tapirel::testing::FakePlatform fakes_;

private Q_SLOTS:
    // A screen reader's actions on the main window while a window is open
    // over it: nothing ends, opens, shows a menu or moves the focus.
    void mainWindowBelowTakesNoAccessibleAction_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("action");
        const QStringList actions = {"press Quitter",        "press Fichier > Quitter", "press Aide > A Propos de",
                                     "show menu Fichier",    "press the pictures",      "focus Quitter",
                                     "press the main window"};
        for (const QString& picture :
             {QStringLiteral("Picture6"), QStringLiteral("Picture3"), QStringLiteral("Picture1"), QString()}) {
            const QString over = picture.isEmpty() ? QStringLiteral("About") : picture;
            for (const QString& action : actions) {
                QTest::addRow("%s under %s", qPrintable(action), qPrintable(over)) << picture << action;
            }
        }
    }
    void mainWindowBelowTakesNoAccessibleAction() {
        QFETCH(QString, picture);
        QFETCH(QString, action);
        Form1 form(fakes_.services);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWidget* const focusBefore = form.focusWidget();
        bool reached = false;
        int windowsDuring = 0;
        int windowsAfter = 0;
        bool topStayed = false;
        QWidget* popup = nullptr;
        int extraWindows = 0;
        OpenChain(form, {picture, false}, [&](QWidget* top, QWidget*) {
            reached = true;
            windowsDuring = VisibleWindows();
            ExtraWindowGuard guard(top, extraWindows);
            if (action == QLatin1String("press Quitter")) {
                QVERIFY(PressAccessibly(form.Quitter()));
            } else if (action == QLatin1String("press Fichier > Quitter")) {
                QVERIFY(PressAccessibly(AccessibleMenuItem(&form, QStringLiteral("Quitter"))));
            } else if (action == QLatin1String("press Aide > A Propos de")) {
                QVERIFY(PressAccessibly(AccessibleMenuItem(&form, QStringLiteral("A Propos de"))));
            } else if (action == QLatin1String("show menu Fichier")) {
                QVERIFY(ActAccessibly(AccessibleMenuItem(&form, QStringLiteral("Fichier")),
                                      QAccessibleActionInterface::showMenuAction()));
            } else if (action == QLatin1String("press the pictures")) {
                for (auto* box : form.client()->findChildren<tapirel::PictureBox*>()) PressAccessibly(box);
            } else if (action == QLatin1String("focus Quitter")) {
                ActAccessibly(tapirel::testing::Accessible(form.Quitter()),
                              QAccessibleActionInterface::setFocusAction());
            } else {
                ActAccessibly(tapirel::testing::Accessible(&form), QAccessibleActionInterface::setFocusAction());
            }
            QTest::qWait(kSettleMs);
            popup = QApplication::activePopupWidget();
            if (popup) popup->close();
            windowsAfter = VisibleWindows();
            topStayed = QApplication::activeModalWidget() == top && form.isVisible();
            top->close();
        });
        QTRY_VERIFY(reached);
        QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(popup, nullptr);
        QCOMPARE(extraWindows, 0);
        QVERIFY2(topStayed, "the program ended or another window came on top");
        QCOMPARE(windowsAfter, windowsDuring);
        QVERIFY(form.isVisible());
        QCOMPARE(form.focusWidget(), focusBefore);
        QVERIFY(fakes_.programs.attempts.empty());
    }

    // The same promise one level up: under an About window, the calculator,
    // the tools and the date window take no accessible press either.
    void windowBelowAboutTakesNoAccessiblePress_data() {
        QTest::addColumn<QString>("picture");
        QTest::newRow("calculator") << "Picture6";
        QTest::newRow("tools") << "Picture1";
        QTest::newRow("date window") << "Picture3";
    }
    void windowBelowAboutTakesNoAccessiblePress() {
        QFETCH(QString, picture);
        Form1 form(fakes_.services);
        form.show();
        bool reached = false;
        bool aboutStayed = false;
        int pressed = 0;
        int extraWindows = 0;
        QString readoutBefore;
        QString readoutAfter;
        OpenChain(form, {picture, true}, [&](QWidget* about, QWidget* below) {
            reached = true;
            auto* calculator = qobject_cast<tapirel::Calculatrice*>(below);
            if (calculator) readoutBefore = calculator->Readout()->text();
            ExtraWindowGuard guard(about, extraWindows);
            for (auto* button : below->findChildren<QAbstractButton*>()) {
                if (button->window() == below && PressAccessibly(button)) ++pressed;
            }
            PressAccessibly(AccessibleMenuItem(below, QStringLiteral("A Propos de")));
            QTest::qWait(kSettleMs);
            if (calculator) readoutAfter = calculator->Readout()->text();
            aboutStayed = QApplication::activeModalWidget() == about && below->isVisible();
            about->close();
            QTRY_COMPARE(QApplication::activeModalWidget(), below);
            below->close();
        });
        QTRY_VERIFY(reached);
        QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(pressed > 0);
        QCOMPARE(extraWindows, 0);
        QVERIFY2(aboutStayed, "a press below the About window closed it or opened another");
        QCOMPARE(readoutAfter, readoutBefore);
        QVERIFY(fakes_.programs.attempts.empty());
        QVERIFY(fakes_.clock.setCalls.empty());
    }

    // Under the About window, a screen reader cannot write into the
    // converter's boxes either (nor through the same interface, once the
    // calculator is on top again, can it be kept from doing so).
    void converterBoxesBelowAboutTakeNoText_data() {
        QTest::addColumn<QString>("edit");
        QTest::newRow("set text") << "set";
        QTest::newRow("insert") << "insert";
        QTest::newRow("replace") << "replace";
        QTest::newRow("delete") << "delete";
    }
    void converterBoxesBelowAboutTakeNoText() {
        QFETCH(QString, edit);
        auto write = [edit](QLineEdit* box) {
            QAccessibleInterface* accessible = tapirel::testing::Accessible(box);
            QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
            if (edit == QLatin1String("set")) {
                accessible->setText(QAccessible::Value, QStringLiteral("12,5"));
            } else if (edit == QLatin1String("insert")) {
                editable->insertText(0, QStringLiteral("12,5"));
            } else if (edit == QLatin1String("replace")) {
                editable->replaceText(0, 5, QStringLiteral("12,5"));
            } else {
                editable->deleteText(0, 5);
            }
        };
        Form1 form(fakes_.services);
        form.show();
        QString belowAbout;
        QString onTop;
        QString before;
        OpenChain(form, {QStringLiteral("Picture6"), true}, [&](QWidget* about, QWidget* below) {
            auto* calculator = qobject_cast<tapirel::Calculatrice*>(below);
            QVERIFY(calculator);
            QVERIFY(tapirel::testing::Accessible(calculator->montanteuro())->editableTextInterface());
            before = calculator->montanteuro()->text();
            write(calculator->montanteuro());
            belowAbout = calculator->montanteuro()->text();
            about->close();
            QTRY_COMPARE(QApplication::activeModalWidget(), below);
            write(calculator->montanteuro());
            onTop = calculator->montanteuro()->text();
            below->close();
        });
        QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(belowAbout, before);
        QVERIFY(onTop != before);
    }

    // While the system decides on a date change, the date window is busy:
    // its buttons, its About item and its close box do nothing, whether
    // clicked, pressed by a screen reader or closed; the change cannot be
    // started a second time. The first change then ends with its message.
    void dateWindowWaitingTakesNothing() {
        fakes_.clock.hold = true;
        fakes_.clock.setCalls.clear();
        Form4 window(fakes_.services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OnNextModal(
            [](QWidget* modal) {
                modal->findChild<QLineEdit*>()->setText(QStringLiteral("05/01/2004"));
                qobject_cast<QDialog*>(modal)->accept();
            },
            &window);
        window.Command3()->click();
        QVERIFY(fakes_.clock.Holding());
        QVERIFY(window.isBusy());
        QCOMPARE(window.cursor().shape(), Qt::BusyCursor);
        QAccessibleInterface* accessibleWindow = tapirel::testing::Accessible(&window);
        QVERIFY(accessibleWindow->state().busy);

        for (QPushButton* button : {window.Command1(), window.Command2(), window.Command3(), window.Command4()}) {
            PressAccessibly(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        PressAccessibly(AccessibleMenuItem(&window, QStringLiteral("A Propos de")));
        window.close();
        QTest::qWait(kSettleMs);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);  // no second input box, no About window
        QVERIFY(window.isVisible());
        QCOMPARE(fakes_.clock.setCalls.size(), std::size_t{1});
        QVERIFY(window.Label1()->text().isEmpty());
        QVERIFY(window.Label2()->text().isEmpty());

        tapirel::testing::SeenMessage seen;
        tapirel::testing::AnswerNextMessage(seen, &window);
        QVERIFY(fakes_.clock.Release());
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, QStringLiteral("La nouvelle date est lundi 5 janvier 2004"));
        QVERIFY(!window.isBusy());
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(fakes_.clock.setCalls.size(), std::size_t{1});
        fakes_.clock.hold = false;
    }

    // A screen reader's press is answered before its work is done: the
    // press on a picture returns with nothing open yet, the window opens
    // from the event loop right after.
    void accessiblePressAnswersAtOnce_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("picture") << "Picture6";
        QTest::newRow("About item") << "A Propos de";
    }
    void accessiblePressAnswersAtOnce() {
        QFETCH(QString, control);
        Form1 form(fakes_.services);
        form.show();
        QString opened;
        OnNextModal([&opened](QWidget* modal) {
            opened = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        });
        if (control.startsWith(QLatin1String("Picture"))) {
            QVERIFY(PressAccessibly(form.findChild<tapirel::PictureBox*>(control)));
        } else {
            QVERIFY(PressAccessibly(AccessibleMenuItem(&form, control)));
        }
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(opened.isEmpty());
        QTRY_VERIFY(!opened.isEmpty());
    }

    // Ending the program with windows open: every window of the chain is
    // destroyed by the time the main event loop returns, innermost first,
    // while the main window and the engine they use still exist.
    void endingWithWindowsOpen_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("about");
        QTest::addColumn<QString>("ending");
        const QList<QPair<QString, QString>> chains = {
            {"Picture6", "calculator"}, {"Picture3", "date window"}, {"Picture1", "tools"}, {QString(), "About"}};
        for (const QString& ending : {QStringLiteral("EndProgram"), QStringLiteral("quit"), QStringLiteral("exit")}) {
            for (const auto& [picture, name] : chains) {
                QTest::addRow("%s, %s", qPrintable(name), qPrintable(ending)) << picture << false << ending;
                if (!picture.isEmpty()) {
                    QTest::addRow("%s and About, %s", qPrintable(name), qPrintable(ending))
                        << picture << true << ending;
                }
            }
        }
    }
    void endingWithWindowsOpen() {
        QFETCH(QString, picture);
        QFETCH(bool, about);
        QFETCH(QString, ending);
        std::vector<QPointer<QWidget>> opened;
        bool ended = false;
        {
            Form1 form(fakes_.services);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTimer::singleShot(0, &form, [&] {
                OpenChain(form, {picture, about}, [&](QWidget* top, QWidget* below) {
                    if (below != &form) opened.emplace_back(below);
                    opened.emplace_back(top);
                    if (ending == QLatin1String("EndProgram")) {
                        tapirel::EndProgram();
                    } else if (ending == QLatin1String("quit")) {
                        // What the desktop's session sends as it ends: every
                        // window asked to close, then the event loops left.
                        QApplication::quit();
                    } else {
                        QCoreApplication::exit(0);
                    }
                });
            });
            QCOMPARE(QApplication::exec(), 0);
            ended = true;
            for (const auto& window : opened) {
                QVERIFY2(window.isNull(), "a window outlived the program's event loop");
            }
        }
        QVERIFY(ended);
        QCOMPARE(opened.size(), std::size_t(about ? 2 : 1));
    }
};

TAPIREL_GUI_TEST_MAIN(ModalChainTest)
#include "ModalChainTest.moc"
