// The calculator from the keyboard and the clipboard: a typed key acts as
// the click on its button, through the same handler; the readout's number
// goes to the clipboard, and the clipboard's text comes back as keys.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "about/frmAbout.h"
#include "app/toolkit/FormControls.h"
#include "calculator/CalculatorEngine.h"
#include "calculator/Calculatrice.h"
#include "calculator/ReadoutLabel.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"

using tapirel::CalculatorEngine;
using tapirel::Calculatrice;
using tapirel::testing::AnswerNextMessage;
using tapirel::testing::OnNextModal;
using tapirel::testing::SeenMessage;

namespace {

// A button named as the layout names it.
QPushButton* Button(Calculatrice& window, const QString& name) {
    auto* button = window.findChild<QPushButton*>(name);
    if (!button) qFatal("no button %s", qPrintable(name));
    return button;
}

// One key of a typed sequence: a character as the keyboard types it, or
// "{Enter}", "{Return}", "{Esc}", "{Del}", "{Backspace}".
struct Typed {
    Qt::Key key;
    QString text;
};

QList<Typed> Keys(const QString& typed) {
    QList<Typed> keys;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (typed[i] == QLatin1Char('{')) {
            const qsizetype end = typed.indexOf(QLatin1Char('}'), i);
            const QString name = typed.mid(i + 1, end - i - 1);
            i = end;
            if (name == QLatin1String("Enter")) keys.append({Qt::Key_Enter, QStringLiteral("\r")});
            if (name == QLatin1String("Return")) keys.append({Qt::Key_Return, QStringLiteral("\r")});
            if (name == QLatin1String("Esc")) keys.append({Qt::Key_Escape, QStringLiteral("\x1b")});
            if (name == QLatin1String("Del")) keys.append({Qt::Key_Delete, QStringLiteral("\x7f")});
            if (name == QLatin1String("Backspace")) keys.append({Qt::Key_Backspace, QStringLiteral("\b")});
            continue;
        }
        const QChar c = typed[i];
        Qt::Key key = Qt::Key(c.toUpper().unicode());
        keys.append({key, QString(c)});
    }
    return keys;
}

// Types `typed` into the window's focused control, from the main row or the
// numeric keypad, and returns the readout after each key.
QStringList Type(Calculatrice& window, const QString& typed, bool keypad = false) {
    QStringList readouts;
    for (const Typed& key : Keys(typed)) {
        QWidget* focus = window.focusWidget() ? window.focusWidget() : &window;
        QTest::sendKeyEvent(QTest::Press, focus, key.key, key.text, keypad ? Qt::KeypadModifier : Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, focus, key.key, key.text, keypad ? Qt::KeypadModifier : Qt::NoModifier);
        readouts << window.Readout()->fullText();
    }
    return readouts;
}

// Clicks the buttons named (blank-separated) and returns the readout after each.
QStringList Click(Calculatrice& window, const QString& buttons) {
    QStringList readouts;
    for (const QString& name : buttons.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QTest::mouseClick(Button(window, name), Qt::LeftButton);
        readouts << window.Readout()->fullText();
    }
    return readouts;
}

void Shortcut(Calculatrice& window, const QKeySequence& sequence) {
    QWidget* focus = window.focusWidget() ? window.focusWidget() : &window;
    QTest::keySequence(focus, sequence);
}

}  // namespace

class CalculatorKeyboardTest : public QObject {
    Q_OBJECT

private:
    tapirel::testing::FakePlatform fakes_;

private Q_SLOTS:
    // The same calculation clicked and typed, key for key, gives the same
    // readout after every key.
    void typedKeysActAsClicks_data() {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("keypad");
        const QString sum = QStringLiteral("Number(1) Number(2) Decimal Number(5) Operator(1) Number(3) Operator(4)");
        QTest::newRow("12,5+3= main row") << sum << "12,5+3=" << false;
        QTest::newRow("12.5+3 Enter keypad") << sum << "12.5+3{Enter}" << true;
        QTest::newRow("12,5+3 Return") << sum << "12,5+3{Return}" << false;
        const QString product = QStringLiteral("Operator(3) Number(5) Operator(2) Number(2) Operator(4)");
        QTest::newRow("-5*2= keypad") << product << "-5*2=" << true;
        QTest::newRow("-5x2=") << product << "-5x2=" << false;
        QTest::newRow("-5X2=") << product << "-5X2=" << false;
        QTest::newRow("8/2=") << "Number(8) Operator(0) Number(2) Operator(4)"
                              << "8/2=" << false;
        QTest::newRow("5+3%=") << "Number(5) Operator(1) Number(3) Percent Operator(4)"
                               << "5+3%=" << false;
        QTest::newRow("Delete is CE") << "Number(5) Operator(1) Number(3) CancelEntry Number(4) Operator(4)"
                                      << "5+3{Del}4=" << false;
        QTest::newRow("Esc is C") << "Number(6) Operator(2) Number(7) Operator(4) Cancel"
                                  << "6*7={Esc}" << false;
        QTest::newRow("every digit") << "Number(7) Number(8) Number(9) Number(4) Number(5) Number(6) Number(1) "
                                        "Number(2) Number(3) Number(0)"
                                     << "7894561230" << false;
        QTest::newRow("every digit keypad") << "Number(7) Number(8) Number(9) Number(4) Number(5) Number(6) "
                                               "Number(1) Number(2) Number(3) Number(0)"
                                            << "7894561230" << true;
    }
    void typedKeysActAsClicks() {
        QFETCH(QString, clicked);
        QFETCH(QString, typed);
        QFETCH(bool, keypad);
        CalculatorEngine clickedEngine;
        CalculatorEngine typedEngine;
        Calculatrice clickedWindow(clickedEngine, fakes_.services);
        Calculatrice typedWindow(typedEngine, fakes_.services);
        typedWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&typedWindow));
        QCOMPARE(Type(typedWindow, typed, keypad), Click(clickedWindow, clicked));
    }

    // Keys that stand for no button do nothing: Backspace, letters, a
    // shortcut with Ctrl. (Space is the focused button's own, as ever.)
    void otherKeysDoNothing() {
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Type(window, QStringLiteral("12"));
        QCOMPARE(Type(window, QStringLiteral("{Backspace}ac")), (QStringList{"12,", "12,", "12,"}));
        QTest::keyClick(window.focusWidget(), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(window.Readout()->fullText(), QStringLiteral("12,"));
    }

    // A typed key shows its button pressed for a moment; the key has
    // already acted by then.
    void theKeyShowsPressed() {
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Type(window, QStringLiteral("7"));
        QCOMPARE(window.Readout()->fullText(), QStringLiteral("7,"));
        QVERIFY(window.Number(7)->isDown());
        QTRY_VERIFY_WITH_TIMEOUT(!window.Number(7)->isDown(), 10 * tapirel::kPressShownMs);
    }

    // "=" typed after a division by zero tells it as the click does, with
    // the operand still in the readout behind the box.
    void divisionByZeroTypedIsTold() {
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Type(window, QStringLiteral("8/0"));
        SeenMessage seen;
        QString behind;
        AnswerNextMessage(seen, &window, [&](QMessageBox*) { behind = window.Readout()->fullText(); });
        Type(window, QStringLiteral("="));
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, Calculatrice::NotificationText(CalculatorEngine::Notification::DivisionByZero));
        QCOMPARE(behind, QStringLiteral("0,"));
    }

    // In a converter box the box keeps its keys: the amount is typed there,
    // and Enter converts from that box, as its button does.
    void converterBoxesKeepTheirKeys() {
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.montantff()->setFocus();
        window.montantff()->selectAll();
        QCOMPARE(Type(window, QStringLiteral("100")), (QStringList{"0,", "0,", "0,"}));
        QCOMPARE(window.montantff()->text(), QStringLiteral("100"));
        Type(window, QStringLiteral("{Esc}{Del}"));
        QCOMPARE(window.Readout()->fullText(), QStringLiteral("0,"));
        Type(window, QStringLiteral("{Enter}"));
        QCOMPARE(window.montanteuro()->text(), QStringLiteral("15,24"));
        QCOMPARE(window.Readout()->fullText(), QStringLiteral("0,"));

        window.montanteuro()->setFocus();
        window.montanteuro()->selectAll();
        Type(window, QStringLiteral("1{Return}"));
        QCOMPARE(window.montantff()->text(), QStringLiteral("6,56"));
        QCOMPARE(window.Readout()->fullText(), QStringLiteral("0,"));
    }

    void copyGivesTheNumber_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("copied");  // the clipboard after Ctrl+C; "avant" when nothing was copied
        QTest::newRow("12,5") << "12,5"
                              << "12,5";
        QTest::newRow("a whole number without its comma") << "125"
                                                          << "125";
        QTest::newRow("a negative result") << "0,5-1="
                                           << "-0,5";
        QTest::newRow("the comma alone copies nothing") << ","
                                                        << "avant";
        QTest::newRow("a lone minus copies nothing") << "5+-"
                                                     << "avant";
        QTest::newRow("a minus sign before any digit") << "-"
                                                       << "-0";
    }
    void copyGivesTheNumber() {
        QFETCH(QString, typed);
        QFETCH(QString, copied);
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QGuiApplication::clipboard()->setText(QStringLiteral("avant"));
        Type(window, typed);
        Shortcut(window, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    void pasteTypesTheKeys_data() {
        QTest::addColumn<QString>("before");  // typed first
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("readout");
        QTest::newRow("5X3=") << ""
                              << "5X3="
                              << "15";
        QTest::newRow("12,5") << ""
                              << "12,5"
                              << "12,5";
        QTest::newRow("1 234,56 grouped") << ""
                                          << "1 234,56"
                                          << "1234,56";
        QTest::newRow("no-break spaces") << ""
                                         << "1\u00A0234\u202F5"
                                         << "12345,";
        QTest::newRow("a line break after it") << ""
                                               << "42\n"
                                               << "42,";
        QTest::newRow("after a typed operator") << "7+"
                                                << "3="
                                                << "10";
        // Refused whole: nothing of it typed, the readout as it was.
        QTest::newRow("a word") << "7"
                                << "12 euros"
                                << "7,";
        QTest::newRow("an exponent") << "7"
                                     << "1,5E+20"
                                     << "7,";
        QTest::newRow("two lines") << "7"
                                   << "1\n2"
                                   << "7,";
    }
    void pasteTypesTheKeys() {
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, readout);
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Type(window, before);
        QGuiApplication::clipboard()->setText(pasted);
        Shortcut(window, QKeySequence::Paste);
        QCOMPARE(window.Readout()->fullText(), readout);
    }

    // The readout's own menu: "Copier" and "Coller", which do as the
    // shortcuts do.
    void readoutMenu() {
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Type(window, QStringLiteral("12,5"));
        QStringList items;
        const auto choose = [&](const QString& item) {
            QTimer::singleShot(0, this, [&items, item] {
                QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY(menu);
                items.clear();
                QAction* chosen = nullptr;
                for (QAction* action : menu->actions()) {
                    items << action->text();
                    if (action->text() == item) chosen = action;
                }
                menu->close();
                if (chosen) chosen->trigger();
            });
            Q_EMIT window.Readout()->customContextMenuRequested(QPoint(5, 5));
        };
        QGuiApplication::clipboard()->setText(QStringLiteral("avant"));
        choose(QStringLiteral("Copier"));
        QCOMPARE(items, (QStringList{"Copier", "Coller"}));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("12,5"));
        Type(window, QStringLiteral("+"));
        QGuiApplication::clipboard()->setText(QStringLiteral("2,5="));
        choose(QStringLiteral("Coller"));
        QCOMPARE(window.Readout()->fullText(), QStringLiteral("15"));
    }

    // The menu from the keyboard: Alt+A opens the About window over the
    // calculator, as a click on "A Propos de" does.
    void altOpensTheAboutWindow() {
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        bool aboutShown = false;
        OnNextModal([&aboutShown](QWidget* about) {
            aboutShown = qobject_cast<tapirel::frmAbout*>(about) != nullptr;
            about->close();
        });
        QTest::keyClick(window.focusWidget(), Qt::Key_A, Qt::AltModifier);
        QTRY_VERIFY(aboutShown);
        QCOMPARE(window.Readout()->fullText(), QStringLiteral("0,"));
    }

    // Under the About window the calculator takes no key, no copy and no
    // paste: the modal chain holds for the keyboard as for the mouse.
    void nothingUnderTheAboutWindow() {
        CalculatorEngine engine;
        QWidget owner;
        owner.show();
        QString readoutUnder;
        QString clipboardUnder;
        bool aboutShown = false;
        OnNextModal([&](QWidget* modal) {
            auto* calculator = qobject_cast<Calculatrice*>(modal);
            if (!calculator) {
                modal->close();
                return;
            }
            Type(*calculator, QStringLiteral("12"));
            OnNextModal(
                [&, calculator](QWidget* about) {
                    aboutShown = qobject_cast<tapirel::frmAbout*>(about) != nullptr;
                    QGuiApplication::clipboard()->setText(QStringLiteral("9"));
                    // Sent to the calculator's own controls, as nothing but a
                    // stray event could: Esc and Enter are left out, the About
                    // window's own keys, which close it wherever they are sent.
                    Type(*calculator, QStringLiteral("345+{Del}"));
                    QVERIFY(QApplication::activeModalWidget() == about);
                    Shortcut(*calculator, QKeySequence::Paste);
                    QGuiApplication::clipboard()->setText(QStringLiteral("avant"));
                    Shortcut(*calculator, QKeySequence::Copy);
                    readoutUnder = calculator->Readout()->fullText();
                    clipboardUnder = QGuiApplication::clipboard()->text();
                    about->close();
                },
                calculator);
            calculator->a_prpos()->trigger();
            QTRY_VERIFY(aboutShown);
            calculator->Command1()->click();
        });
        tapirel::OpenModal(new Calculatrice(engine, fakes_.services), &owner);
        QVERIFY(aboutShown);
        QCOMPARE(readoutUnder, QStringLiteral("12,"));
        QCOMPARE(clipboardUnder, QStringLiteral("avant"));
    }
};

TAPIREL_GUI_TEST_MAIN(CalculatorKeyboardTest)
#include "CalculatorKeyboardTest.moc"
