// The calculator window driven through its real buttons and boxes.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "about/frmAbout.h"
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

// The key captions of the engine's worked sequences, as the control each
// one names in the window's layout: looked up by control name, never by the
// caption, so a wrong caption shows up as a wrong result.
QString ControlFor(const QString& key) {
    // Only a single-character digit maps to a Number control. "12", for instance, falls through to
    // the last line and is then taken as a control name.
    if (key.size() == 1 && key[0].isDigit()) return QStringLiteral("Number(%1)").arg(key);
    // The operator indices follow the window's array: 0 "/", 1 "+", 2 "X", 3 "-", 4 "=". This is
    // the same order as the accessible names Diviser, Plus, Multiplier, Moins, Égal checked in
    // readoutLook.
    if (key == QLatin1String("/")) return QStringLiteral("Operator(0)");
    if (key == QLatin1String("+")) return QStringLiteral("Operator(1)");
    if (key == QLatin1String("X")) return QStringLiteral("Operator(2)");
    if (key == QLatin1String("-")) return QStringLiteral("Operator(3)");
    if (key == QLatin1String("=")) return QStringLiteral("Operator(4)");
    if (key == QLatin1String(".")) return QStringLiteral("Decimal");
    if (key == QLatin1String("%")) return QStringLiteral("Percent");
    if (key == QLatin1String("C")) return QStringLiteral("Cancel");
    if (key == QLatin1String("CE")) return QStringLiteral("CancelEntry");
    // This fallthrough lets Press take control names directly. keysPassTheirCaption relies on it
    // after putting a name such as "Number(7)" in place of "*".
    return key;  // already a control name
}

// findChild searches all descendants by objectName. qFatal ends the whole test run rather than
// failing only the current case, so a mistyped key in a data row stops every test.
QPushButton* Key(QWidget& window, const QString& key) {
    auto* button = window.findChild<QPushButton*>(ControlFor(key));
    if (!button) qFatal("no control for key %s", qPrintable(key));
    return button;
}

// Clicks the keys (separated by blanks) and returns the readout after each.
QStringList Press(Calculatrice& window, const QString& keys) {
    QStringList readouts;
    // Splitting on single blanks with SkipEmptyParts makes doubled or trailing blanks harmless.
    for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Key(window, key)->click();
        // fullText is read rather than text, so a readout shortened by longReadouts' elision does
        // not change the logged sequence.
        readouts << window.Readout()->fullText();
    }
    return readouts;
}

}  // namespace

// Every slot builds its own engine and window on the stack and drops them when it returns, so no
// calculator state passes from one slot to the next. Only fakes_ is shared by all of them.
class CalculatriceTest : public QObject {
    Q_OBJECT

private:
    // Handed as services to every Calculatrice built in this class.
    tapirel::testing::FakePlatform fakes_;

private Q_SLOTS:
    // A screen reader reads the readout's whole text, and its number as a
    // value: 1 2 + 3 = reads back as 15. (That it is told of each change is
    // checked through the real accessibility bus, by the screen reader
    // stage: Qt passes no event on without one.)
    void readoutIsReadByScreenReaders() {
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        window.show();
        // Digits 1 and 2 go into one entry, so the operands are 12 and 3 and the result is 15.
        // Results are shown without a trailing comma, which is why the text is "15" and not "15,".
        for (int digit : {1, 2}) window.Number(digit)->click();
        window.Operator(1)->click();  // +
        window.Number(3)->click();
        window.Operator(4)->click();  // =
        QAccessibleInterface* readout = tapirel::testing::Accessible(window.Readout());
        QVERIFY(readout);
        QCOMPARE(readout->text(QAccessible::Name), QStringLiteral("Affichage"));
        QAccessibleTextInterface* text = readout->textInterface();
        QVERIFY2(text, "no Text interface");
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("15"));
        // The failure message implies the Value interface may be absent when the readout does not
        // show a number. Here it must be present and must carry 15.0 as a double.
        QAccessibleValueInterface* value = readout->valueInterface();
        QVERIFY2(value, "no Value interface while the readout shows a number");
        QCOMPARE(value->currentValue().toDouble(), 15.0);
    }

    void windowProperties() {
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Calculatrice"));
        QCOMPARE(window.client()->size(), QSize(545, 419));
        // Fixed single border: no resizing, no maximise box.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
        // Fixed place: the client area's corner at 2580, 2745 twips.
        QCOMPARE(window.client()->mapToGlobal(QPoint(0, 0)), QPoint(172, 183));
        // The client area lies under the menu bar, not behind it.
        QVERIFY(window.menuBar()->height() > 0);
        // geometry().bottom() is the last pixel row of the bar, so adding 1 gives the first row
        // beneath it. The client area must start exactly there.
        QCOMPARE(window.client()->y(), window.menuBar()->geometry().bottom() + 1);

        QCOMPARE(window.palette().color(QPalette::Window), QColor(255, 255, 0));
        QCOMPARE(window.font().family(), QStringLiteral("System"));
        QCOMPARE(window.font().pointSizeF(), 9.75);
        QVERIFY(window.font().bold());
        // QFont equality covers family, size and weight. Passing means the button sets no font of
        // its own.
        QCOMPARE(window.Number(5)->font(), window.font());  // controls inherit it
        // Compared premultiplied, as a pixmap holds its pixels.
        constexpr auto kFormat = QImage::Format_ARGB32_Premultiplied;
        // Both images are converted to one format first, because QImage comparison also compares
        // formats.
        QCOMPARE(window.windowIcon().pixmap(32, 32).toImage().convertToFormat(kFormat),
                 QImage(QStringLiteral(":/icons/crest.png")).convertToFormat(kFormat));

        // Rendered colours: yellow ground, green amount labels.
        const QImage shot = window.client()->grab().toImage();
        // The points are client-area pixels placed inside the layout rectangles. (100, 245) lies
        // in Label1's rows 216 to 248, and (100, 301) lies in Label2's rows 272 to 304.
        QCOMPARE(shot.pixelColor(60, 60), QColor(255, 255, 0));
        QCOMPARE(shot.pixelColor(100, 245), QColor(0, 255, 0));   // Label1, under its text
        QCOMPARE(shot.pixelColor(100, 301), QColor(0, 255, 0));   // Label2
        // The readout spans x 136 to 335 and is right aligned, so x 140 near its left edge lands
        // on background and shows yellow rather than text.
        QCOMPARE(shot.pixelColor(140, 36), QColor(255, 255, 0));  // inside the readout, left of its text

        const QList<QAction*> menu = window.menuBar()->actions();
        QCOMPARE(menu.size(), 1);
        QCOMPARE(menu.front(), window.a_prpos());
        QCOMPARE(menu.front()->text(), QStringLiteral("&A Propos de"));
        // The About action is itself the only menu bar entry. Triggering it opens the window
        // directly, with no drop-down menu.
        QCOMPARE(menu.front()->menu(), nullptr);  // no sub-entries
    }

    void readoutLook() {
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        tapirel::ReadoutLabel* readout = window.Readout();
        // A new window shows the engine's "0,", in which the comma always follows the whole part.
        QCOMPARE(readout->text(), QStringLiteral("0,"));
        QCOMPARE(readout->accessibleName(), QStringLiteral("Affichage"));
        QVERIFY(readout->alignment() & Qt::AlignRight);
        QCOMPARE(readout->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(readout->font().pointSizeF(), 12.0);
        QVERIFY(readout->font().bold());
        QCOMPARE(readout->palette().color(QPalette::Window), QColor(255, 255, 0));
        QCOMPARE(readout->palette().color(QPalette::WindowText), QColor(0, 0, 0));
        // NoFocus keeps the readout out of the Tab chain, which is why it is absent from
        // focusOrder's expected list.
        QVERIFY(readout->frameShape() != QFrame::NoFrame);
        QCOMPARE(readout->focusPolicy(), Qt::NoFocus);
        const QStringList operatorNames = {"Diviser", "Plus", "Multiplier", "Moins", "Égal"};
        // The index i is the control array index, so operatorNames must keep the index order
        // described in ControlFor.
        for (int i = 0; i < 5; ++i) QCOMPARE(window.Operator(i)->accessibleName(), operatorNames[i]);
        for (int i = 0; i < 10; ++i) QCOMPARE(window.Number(i)->accessibleName(), QString::number(i));
        QCOMPARE(window.montanteuro()->accessibleName(), QStringLiteral("Montant en Euro"));
        QCOMPARE(window.montantff()->accessibleName(), QStringLiteral("Montant en Franc"));
    }

    // Rectangles are x, y, width and height in client-area pixels. Keys are 32 pixels wide on a
    // 40-pixel pitch; Number(0) is 72 wide, two keys plus their 8-pixel gap, ending at 208 so that
    // Decimal starts at 216.
    void layout_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("place");  // pixels in the client area
        QTest::newRow("Readout") << "Readout"
                                 << "0," << QRect(136, 15, 200, 25);
        QTest::newRow("Number(7)") << "Number(7)"
                                   << "7" << QRect(136, 48, 32, 32);
        QTest::newRow("Number(8)") << "Number(8)"
                                   << "8" << QRect(176, 48, 32, 32);
        QTest::newRow("Number(9)") << "Number(9)"
                                   << "9" << QRect(216, 48, 32, 32);
        QTest::newRow("Cancel") << "Cancel"
                                << "C" << QRect(264, 48, 32, 32);
        QTest::newRow("CancelEntry") << "CancelEntry"
                                     << "CE" << QRect(304, 48, 32, 32);
        QTest::newRow("Number(4)") << "Number(4)"
                                   << "4" << QRect(136, 88, 32, 32);
        QTest::newRow("Number(5)") << "Number(5)"
                                   << "5" << QRect(176, 88, 32, 32);
        QTest::newRow("Number(6)") << "Number(6)"
                                   << "6" << QRect(216, 88, 32, 32);
        QTest::newRow("Operator(1)") << "Operator(1)"
                                     << "+" << QRect(264, 88, 32, 32);
        QTest::newRow("Operator(3)") << "Operator(3)"
                                     << "-" << QRect(304, 88, 32, 32);
        QTest::newRow("Number(1)") << "Number(1)"
                                   << "1" << QRect(136, 128, 32, 32);
        QTest::newRow("Number(2)") << "Number(2)"
                                   << "2" << QRect(176, 128, 32, 32);
        QTest::newRow("Number(3)") << "Number(3)"
                                   << "3" << QRect(216, 128, 32, 32);
        QTest::newRow("Operator(2)") << "Operator(2)"
                                     << "X" << QRect(264, 128, 32, 32);
        QTest::newRow("Operator(0)") << "Operator(0)"
                                     << "/" << QRect(304, 128, 32, 32);
        QTest::newRow("Number(0)") << "Number(0)"
                                   << "0" << QRect(136, 168, 72, 32);
        QTest::newRow("Decimal") << "Decimal"
                                 << "." << QRect(216, 168, 32, 32);
        QTest::newRow("Operator(4)") << "Operator(4)"
                                     << "=" << QRect(264, 168, 32, 32);
        QTest::newRow("Percent") << "Percent"
                                 << "%" << QRect(304, 168, 32, 32);
        QTest::newRow("Label1") << "Label1"
                                << "Montant en Franc" << QRect(0, 216, 161, 33);
        // The two boxes start with their prompt as real text, not as a placeholder.
        // converterFailures' prompt rows click with that text still in the box.
        QTest::newRow("montantff") << "montantff"
                                   << "Entrez ici votre somme en Franc" << QRect(176, 216, 209, 33);
        QTest::newRow("Label2") << "Label2"
                                << "Montant en Euro" << QRect(0, 272, 161, 33);
        QTest::newRow("montanteuro") << "montanteuro"
                                     << "Entrez ici votre somme en Euro" << QRect(176, 272, 209, 33);
        QTest::newRow("BoutonFFenEuro") << "BoutonFFenEuro"
                                        << "FF-->Euro" << QRect(24, 336, 121, 49);
        QTest::newRow("BoutonEuroEnFF") << "BoutonEuroEnFF"
                                        << "Euro-->FF" << QRect(400, 336, 121, 49);
        QTest::newRow("Command1") << "Command1"
                                  << "Quitter" << QRect(208, 360, 81, 33);
    }

    void layout() {
        QFETCH(QString, control);
        QFETCH(QString, caption);
        QFETCH(QRect, place);
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        auto* widget = window.client()->findChild<QWidget*>(control);
        QVERIFY(widget);
        // The widget must be a direct child of the client area, not nested inside another
        // container, so its geometry is relative to the client.
        QCOMPARE(widget->parentWidget(), window.client());
        QCOMPARE(widget->geometry(), place);
        QString text;
        // A widget that is none of these three types keeps text empty. It then fails against any
        // non-empty caption.
        if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
        if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        if (auto* box = qobject_cast<QLineEdit*>(widget)) text = box->text();
        QCOMPARE(text, caption);
    }

    void focusOrder() {
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        // Number(0) has the focus at the start, before any click or Tab.
        QCOMPARE(window.focusWidget(), window.Number(0));
        const QStringList expected = {"Number(0)",   "Number(1)",      "Number(2)",      "Number(3)",   "Number(4)",
                                      "Number(5)",   "Number(6)",      "Number(7)",      "Number(8)",   "Number(9)",
                                      "Cancel",      "CancelEntry",    "Operator(1)",    "Operator(3)", "Operator(2)",
                                      "Operator(0)", "Operator(4)",    "Percent",        "Decimal",     "montantff",
                                      "montanteuro", "BoutonFFenEuro", "BoutonEuroEnFF", "Command1"};
        QStringList order;
        QWidget* widget = window.Number(0);
        // The loop walks the circular focus chain once from Number(0) and records only widgets
        // that accept Tab focus, so labels and the readout are skipped. The limit of 100 stops the
        // walk if the chain never comes back to Number(0).
        do {
            if (widget->focusPolicy() & Qt::TabFocus) order << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != window.Number(0) && order.size() < 100);
        // The Tab order (digits 0 to 9, then C, CE, + - X / =, %, the decimal key, the boxes and
        // the buttons) differs from the grid's visual order. Only the whole sequence is compared.
        QCOMPARE(order, expected);
    }

    // A few of the engine's worked sequences end to end: each click reaches
    // the engine and the readout follows after every key.
    void sequences_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("readouts");
        // Each sequence row gives one readout per key, joined with "|". Here "." after 12 leaves
        // "12," unchanged because the comma is already shown. "+" keeps "12,5" on display, and "="
        // gives 15,5 with no trailing comma.
        QTest::newRow("1 2 . 5 + 3 =") << "1 2 . 5 + 3 ="
                                       << "1,|12,|12,|12,5|12,5|3,|15,5";
        // A minus on a fresh entry starts a negative number, "-0,", and 5 then gives "-5,". The
        // result -5 × 2 = -10.
        QTest::newRow("- 5 X 2 =") << "- 5 X 2 ="
                                   << "-0,|-5,|-5,|2,|-10";
        // % turns the entered 3 into 0,03, and "=" then shows 0,15, which is 5 × 0,03.
        QTest::newRow("5 + 3 % =") << "5 + 3 % ="
                                   << "5,|5,|3,|0,03|0,15";
        // CE clears only the entry being typed, back to "0,". The pending "+" survives, so 5 + 4 =
        // 9.
        QTest::newRow("5 + 3 CE 4 =") << "5 + 3 CE 4 ="
                                      << "5,|5,|3,|0,|4,|9";
        // After "=", the "-" key takes the shown result 5 as its first operand, so 5 - 1 = 4.
        QTest::newRow("2 + 3 = - 1 =") << "2 + 3 = - 1 ="
                                       << "2,|2,|3,|5|5|1,|4";
        // A leading decimal key shows "," alone, with no zero in front; 0,5 + 1 = 1,5.
        QTest::newRow(". 5 + 1 =") << ". 5 + 1 ="
                                   << ",|,5|,5|1,|1,5";
        QTest::newRow("8 / 2 =") << "8 / 2 ="
                                 << "8,|8,|2,|4";
        // All ten digits build a single ten-digit entry, confirming that each Number control
        // reaches the engine with its own digit.
        QTest::newRow("every digit key") << "7 8 9 4 5 6 1 2 3 0"
                                         << "7,|78,|789,|7894,|78945,|789456,|7894561,|78945612,|789456123,|"
                                            "7894561230,";
        QTest::newRow("C after a result") << "6 X 7 = C"
                                          << "6,|6,|7,|42|0,";
    }

    void sequences() {
        QFETCH(QString, keys);
        QFETCH(QString, readouts);
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        QCOMPARE(Press(window, keys).join(QLatin1Char('|')), readouts);
        // At the end of every sequence the readout is short enough not to be elided, so the shown
        // text equals the full text.
        QCOMPARE(window.Readout()->text(), window.Readout()->fullText());
    }

    // The handler of a control array passes the clicked button's caption as
    // it is at the click, not the button's index.
    void keysPassTheirCaption_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");  // empty: as laid out
        QTest::addColumn<QString>("keys");     // "*" is the button under test
        QTest::addColumn<QString>("readout");
        // A keys value of "*" alone means the button under test is pressed by itself on a fresh
        // window.
        QTest::newRow("Number(7) passes 7") << "Number(7)"
                                            << ""
                                            << "*"
                                            << "7,";
        QTest::newRow("Operator(0) passes /") << "Operator(0)"
                                              << ""
                                              << "8 * 2 ="
                                              << "4";
        QTest::newRow("Operator(3) passes -") << "Operator(3)"
                                              << ""
                                              << "*"
                                              << "-0,";
        // Once Number(7) is recaptioned "3" it types 3. This shows that the handler reads the
        // caption at the moment of the click, not the index.
        QTest::newRow("Number(7) captioned 3") << "Number(7)"
                                               << "3"
                                               << "*"
                                               << "3,";
        // With Operator(0) recaptioned "+", the sequence 8 then 2 gives 8 + 2 = 10 instead of 8 /
        // 2 = 4.
        QTest::newRow("Operator(0) captioned +") << "Operator(0)"
                                                 << "+"
                                                 << "8 * 2 ="
                                                 << "10";
        QTest::newRow("Operator(3) captioned X") << "Operator(3)"
                                                 << "X"
                                                 << "4 * 5 ="
                                                 << "20";
    }

    void keysPassTheirCaption() {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QString, keys);
        QFETCH(QString, readout);
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        // The caption is changed only when the row gives one; an empty caption keeps the laid-out
        // text.
        if (!caption.isEmpty()) Key(window, button)->setText(caption);
        // Every "*" becomes the control name, which ControlFor passes through unchanged because it
        // is not a caption.
        keys.replace(QLatin1Char('*'), button);
        Press(window, keys);
        QCOMPARE(window.Readout()->fullText(), readout);
    }

    // The engine's notifications as message boxes, shown while the readout
    // still shows the operand; the result follows once the box is closed.
    void engineMessages_data() {
        // The keys stop before "=". The test clicks "=" itself once the message hook is in place.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readoutBehind");
        QTest::addColumn<QString>("readoutAfter");
        // Behind the box the readout still shows the divisor "0,"; once the box is closed it shows
        // the first operand "8,".
        QTest::newRow("8 / 0 =") << "8 / 0"
                                 << "Division par zéro."
                                 << "0,"
                                 << "8,";
        // Typing 0 twice gives "00,": the readout shows the raw typed entry while the box is up.
        QTest::newRow("8 / 0 0 =") << "8 / 0 0"
                                   << "Division par zéro."
                                   << "00,"
                                   << "8,";
        // Two hundred nines is about 1E+200, so the square is about 1E+400, past the largest
        // double (about 1,8E+308). The readout shows the second operand both behind and after the
        // box.
        const QString nines = QStringLiteral("9 ").repeated(200);
        const QString ninesText = QString(200, QLatin1Char('9')) + QLatin1Char(',');
        QTest::newRow("product beyond double range")
            << nines + QStringLiteral("X ") + nines << "Dépassement de capacité\u00A0: le nombre est trop grand."
            << ninesText << ninesText;
        // A first operand beyond double range is told before the zero divisor.
        const QString longNines = QStringLiteral("9 ").repeated(400);
        // Four hundred nines is about 1E+400. Once the box is closed, the readout shows that first
        // operand.
        const QString longNinesText = QString(400, QLatin1Char('9')) + QLatin1Char(',');
        QTest::newRow("beyond double range / 0 =")
            << longNines + QStringLiteral("/ 0") << "Dépassement de capacité\u00A0: le nombre est trop grand."
            << "0," << longNinesText;
    }

    void engineMessages() {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, readoutBehind);
        QFETCH(QString, readoutAfter);
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        Press(window, keys);
        SeenMessage seen;
        QString seenBehind;
        // The callback captures the readout while the message is being handled. This lets the test
        // compare what stood behind the box with what shows after it.
        AnswerNextMessage(seen, &window, [&](QMessageBox*) { seenBehind = window.Readout()->fullText(); });
        // Everything is checked only after this click returns.
        Key(window, QStringLiteral("="))->click();
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.title, QStringLiteral("Calculatrice"));
        // The engine's notifications use the Warning icon with a single OK button.
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(seenBehind, readoutBehind);
        QCOMPARE(window.Readout()->fullText(), readoutAfter);
    }

    // A readout wider than the label shrinks its font, then is cut on the
    // left; the whole text stays readable in the description and tooltip.
    void longReadouts_data() {
        QTest::addColumn<int>("digits");
        QTest::addColumn<bool>("smaller");
        QTest::addColumn<bool>("elided");
        // Five digits fit at the designed 12 points. Twenty-five digits only need a smaller font,
        // while eighty digits also need eliding.
        QTest::newRow("fits") << 5 << false << false;
        QTest::newRow("shrinks") << 25 << true << false;
        QTest::newRow("cut on the left") << 80 << true << true;
    }

    void longReadouts() {
        QFETCH(int, digits);
        QFETCH(bool, smaller);
        QFETCH(bool, elided);
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        QString typed;
        for (int i = 0; i < digits; ++i) {
            // The digits cycle through 1 to 9 and never 0: i = 8 gives 9 and i = 9 gives 1 again,
            // so the text begins "123456789123".
            const int digit = 1 + i % 9;
            window.Number(digit)->click();
            typed += QString::number(digit);
        }
        const QString full = typed + QLatin1Char(',');
        tapirel::ReadoutLabel* readout = window.Readout();
        QCOMPARE(readout->fullText(), full);
        QCOMPARE(readout->accessibleDescription(), full);
        // Shrinking is measured against the designed 12 points, and the size never drops below
        // kSmallestPointSize.
        QCOMPARE(readout->font().pointSizeF() < 12.0, smaller);
        QVERIFY(readout->font().pointSizeF() >= tapirel::ReadoutLabel::kSmallestPointSize);
        QCOMPARE(readout->isElided(), elided);
        // What shows fits inside the frame.
        QVERIFY(QFontMetrics(readout->font()).horizontalAdvance(readout->text()) <= readout->contentsRect().width());
        if (elided) {
            // U+2026 is the ellipsis. Cutting on the left means that dropping it with mid(1)
            // leaves a tail of the full text.
            QVERIFY(readout->text().startsWith(QChar(0x2026)));
            QVERIFY(full.endsWith(readout->text().mid(1)));  // the end of the number stays in view
            QCOMPARE(readout->toolTip(), full);
        } else {
            QCOMPARE(readout->text(), full);
            // An empty tooltip when nothing is cut means the tooltip is set only while the text is
            // elided.
            QCOMPARE(readout->toolTip(), QString());
        }
        // Back to a short text, back to the designed size.
        window.Cancel()->click();
        QCOMPARE(readout->text(), QStringLiteral("0,"));
        QCOMPARE(readout->font().pointSizeF(), 12.0);
    }

    // Amounts are rounded to two decimals with trailing zeros dropped. 10 euros gives "65,6", not
    // "65,60", and 6,55957 francs gives "1". The factor is 6,55957 francs to the euro: 1000 euros
    // gives 6559,57, and 100 francs gives 15,2449…, shown as "15,24".
    void converter_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        const QString toFrancs = QStringLiteral("BoutonEuroEnFF");
        const QString toEuros = QStringLiteral("BoutonFFenEuro");
        QTest::newRow("1 euro") << toFrancs << "1"
                                << "6,56";
        QTest::newRow("10 euros") << toFrancs << "10"
                                  << "65,6";
        QTest::newRow("1000 euros") << toFrancs << "1000"
                                    << "6559,57";
        QTest::newRow("-1 euro") << toFrancs << "-1"
                                 << "-6,56";
        QTest::newRow("100 francs") << toEuros << "100"
                                    << "15,24";
        QTest::newRow("1000 francs") << toEuros << "1000"
                                     << "152,45";
        QTest::newRow("6,55957 francs") << toEuros << "6,55957"
                                        << "1";
        QTest::newRow("12,5 euros") << toFrancs << "12,5"
                                    << "81,99";
        // Exact half cents go up, toward plus infinity.
        QTest::newRow("11500 euros") << toFrancs << "11500"
                                     << "75435,06";
        // -500 × 6,55957 = -3279,785. Rounding toward plus infinity gives -3279,78, not -3279,79.
        QTest::newRow("-500 euros") << toFrancs << "-500"
                                    << "-3279,78";
        // 80,97789165 / 6,55957 is exactly 12,345, which rounds up to 12,35; its negative gives
        // -12,34 by the same rule.
        QTest::newRow("80,97789165 francs") << toEuros << "80,97789165"
                                            << "12,35";
        QTest::newRow("-80,97789165 francs") << toEuros << "-80,97789165"
                                             << "-12,34";
    }

    // Each button writes its target only: the source keeps what was typed,
    // the readout is untouched, and a second click gives the same text.
    void converter() {
        QFETCH(QString, button);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        // The direction is taken from the button's name, choosing which box is read and which is
        // written.
        const bool toFrancs = button == QLatin1String("BoutonEuroEnFF");
        QLineEdit* from = toFrancs ? window.montanteuro() : window.montantff();
        QLineEdit* to = toFrancs ? window.montantff() : window.montanteuro();
        // The readout is set to "4," first, so the test can show that a conversion leaves it
        // alone.
        window.Number(4)->click();
        from->setText(source);
        // Two clicks prove that converting is repeatable: the source keeps what was typed and the
        // target text does not change.
        for (int click = 0; click < 2; ++click) {
            Key(window, button)->click();
            QCOMPARE(to->text(), expected);
            QCOMPARE(from->text(), source);
            QCOMPARE(window.Readout()->fullText(), QStringLiteral("4,"));
        }
    }

    // A source that is no amount, or whose conversion leaves double range:
    // a French message with the exclamation icon, and both boxes as they were.
    void converterFailures_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("keepPrompt");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        const QString toFrancs = QStringLiteral("BoutonEuroEnFF");
        const QString toEuros = QStringLiteral("BoutonFFenEuro");
        const QString eurosNotANumber =
            QStringLiteral("Le montant en euros n'est pas un nombre.\nTapez un montant en chiffres, par exemple 12,5.");
        const QString francsNotANumber = QStringLiteral(
            "Le montant en francs n'est pas un nombre.\nTapez un montant en chiffres, par exemple 12,5.");
        const QString eurosTooLarge = QStringLiteral("Le montant en euros est trop grand pour être converti.");
        const QString francsTooLarge = QStringLiteral("Le montant en francs est trop grand pour être converti.");
        // With keepPrompt set, the source box keeps its prompt text, which is refused as not a
        // number.
        QTest::newRow("euro prompt") << toFrancs << true << "" << eurosNotANumber;
        QTest::newRow("franc prompt") << toEuros << true << "" << francsNotANumber;
        QTest::newRow("empty euro box") << toFrancs << false << "" << eurosNotANumber;
        QTest::newRow("empty franc box") << toEuros << false << "" << francsNotANumber;
        QTest::newRow("a word") << toFrancs << false << "douze" << eurosNotANumber;
        // A decimal point is refused; only the comma is accepted as a decimal mark here.
        QTest::newRow("a decimal point") << toEuros << false << "12.5" << francsNotANumber;
        QTest::newRow("digits beyond double range")
            << toEuros << false << QString(400, QLatin1Char('9')) << francsTooLarge;
        // "1E+308" parses as a number, but 1E+308 × 6,55957 goes past the largest double, so the
        // failure is in the conversion.
        QTest::newRow("conversion beyond double range") << toFrancs << false << "1E+308" << eurosTooLarge;
    }

    void converterFailures() {
        QFETCH(QString, button);
        QFETCH(bool, keepPrompt);
        QFETCH(QString, source);
        QFETCH(QString, text);
        CalculatorEngine engine;
        Calculatrice window(engine, fakes_.services);
        const bool toFrancs = button == QLatin1String("BoutonEuroEnFF");
        QLineEdit* from = toFrancs ? window.montanteuro() : window.montantff();
        QLineEdit* to = toFrancs ? window.montantff() : window.montanteuro();
        if (!keepPrompt) from->setText(source);
        // The target is preset to "42" so that any write to it on failure shows up.
        to->setText(QStringLiteral("42"));
        const QString sourceBefore = from->text();
        SeenMessage seen;
        AnswerNextMessage(seen);
        Key(window, button)->click();
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.title, QStringLiteral("Calculatrice"));
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(from->text(), sourceBefore);
        QCOMPARE(to->text(), QStringLiteral("42"));
    }

    // Closing unloads the controls but keeps the engine: the next opening
    // shows "0," and the prompts, and the old Accumulator is still there.
    void reopenKeepsTheEngine() {
        // A single engine is shared by both windows opened below, while each window is built anew.
        CalculatorEngine engine;
        QWidget owner;
        owner.show();
        QStringList firstReadouts;
        QPointer<Calculatrice> first;
        // The callback runs on the next modal window. Anything that is not a calculator is closed,
        // so OpenModal cannot wait forever.
        OnNextModal([&](QWidget* modal) {
            first = qobject_cast<Calculatrice*>(modal);
            if (!first) {
                modal->close();
                return;
            }
            // "7," after the result shows that a digit typed after "=" starts a new entry, while
            // the engine keeps its result.
            firstReadouts = Press(*first, QStringLiteral("2 + 3 = 7"));
            first->montanteuro()->setText(QStringLiteral("12"));
            first->montantff()->setText(QStringLiteral("x"));
            // Quitter closes the window. The QPointer then reads null, showing that the window
            // object has been destroyed.
            first->Command1()->click();
        });
        tapirel::OpenModal(new Calculatrice(engine, fakes_.services), &owner);
        QCOMPARE(firstReadouts, QStringList({"2,", "2,", "3,", "5", "7,"}));
        QVERIFY(!first);  // unloaded: its controls are gone

        QString readoutAtOpen, euroAtOpen, francAtOpen, result;
        OnNextModal([&](QWidget* modal) {
            auto* second = qobject_cast<Calculatrice*>(modal);
            if (!second) {
                modal->close();
                return;
            }
            // These values are read before any click, so they show what a fresh window displays on
            // top of the engine's old state.
            readoutAtOpen = second->Readout()->text();
            euroAtOpen = second->montanteuro()->text();
            francAtOpen = second->montantff()->text();
            // The percent key first stores no operand: 5 % 3 = multiplies the
            // Accumulator left by the earlier 2 + 3 = by 3.
            result = Press(*second, QStringLiteral("5 % 3 =")).last();
            second->close();  // the close box unloads it too
        });
        tapirel::OpenModal(new Calculatrice(engine, fakes_.services), &owner);
        QCOMPARE(readoutAtOpen, QStringLiteral("0,"));
        QCOMPARE(euroAtOpen, QStringLiteral("Entrez ici votre somme en Euro"));
        QCOMPARE(francAtOpen, QStringLiteral("Entrez ici votre somme en Franc"));
        QCOMPARE(result, QStringLiteral("15"));
    }

    // "A Propos de" opens the About window over the calculator; closing it
    // gives the input back to the calculator.
    void aboutOverTheCalculator() {
        CalculatorEngine engine;
        QWidget owner;
        owner.show();
        bool aboutOverCalculator = false;
        bool calculatorBlocked = false;
        bool calculatorBackOnTop = false;
        OnNextModal([&](QWidget* modal) {
            auto* calculator = qobject_cast<Calculatrice*>(modal);
            if (!calculator) {
                modal->close();
                return;
            }
            // The inner hook is registered before the trigger, because the About window opens
            // later from the event loop and must be caught then.
            OnNextModal(
                [&, calculator](QWidget* about) {
                    aboutOverCalculator =
                        qobject_cast<tapirel::frmAbout*>(about) != nullptr && about->parentWidget() == calculator;
                    // A click on the calculator meanwhile is refused.
                    calculatorBlocked =
                        calculator->windowHandle() && QGuiApplication::modalWindow() != calculator->windowHandle();
                    about->close();
                },
                calculator);
            // The About window opens from the event loop, after the item's trigger.
            calculator->a_prpos()->trigger();
            // QTRY_VERIFY keeps running the event loop until the About hook has run or the timeout
            // ends the test.
            QTRY_VERIFY(aboutOverCalculator);
            calculatorBackOnTop = QApplication::activeModalWidget() == calculator;
            // Quitter closes the calculator, which lets the outer OpenModal return.
            calculator->Command1()->click();
        });
        tapirel::OpenModal(new Calculatrice(engine, fakes_.services), &owner);
        QVERIFY(aboutOverCalculator);
        QVERIFY(calculatorBlocked);
        QVERIFY(calculatorBackOnTop);
    }

    // The engine outlives the window: a notification after the window has
    // gone must not reach it.
    void engineOutlivesTheWindow() {
        CalculatorEngine engine;
        {
            // The window lives in an inner scope, so it is destroyed while the engine stays alive.
            Calculatrice window(engine, fakes_.services);
            // "8 / 0" leaves a division by zero pending in the engine, ready to notify on "=".
            Press(window, QStringLiteral("8 / 0"));
        }
        // Were the window still called, its message box would open; the
        // timer, which fires only inside the box's own event loop, closes it.
        bool boxShown = false;
        QTimer closer;
        closer.setSingleShot(true);
        connect(&closer, &QTimer::timeout, this, [&boxShown] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                boxShown = true;
                box->close();
            }
        });
        // A zero-interval single shot fires only once an event loop runs. Only a modal message box
        // would start one during the "=" press below.
        closer.start(0);
        // "=" with a zero divisor would notify the window; with no window left, nothing must be
        // shown.
        engine.PressOperator("=");
        QVERIFY(!boxShown);
        // The engine ends on "8,", the same readout engineMessages sees once the box is closed.
        QCOMPARE(engine.ReadoutText(), std::string("8,"));
    }
};

TAPIREL_GUI_TEST_MAIN(CalculatriceTest)
#include "CalculatriceTest.moc"
