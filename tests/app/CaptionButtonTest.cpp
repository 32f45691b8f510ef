/*
 * Checks that CaptionButton reports wrapping only when its caption is wider than the button,
 * without changing its caption. Also checks that every program button in the tools window shows
 * its whole caption within the button's width and height, wrapping where needed.
 */
#include <QFontMetrics>
#include <QStyleOptionButton>

#include "app/CaptionButton.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"
#include "tools/Form3.h"

using namespace tapirel;

class CaptionButtonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a caption, a button width and whether wrapping is expected; the height is
    // fixed at 33.
    void wrapsOnlyWhenTheCaptionIsTooWide_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wrapped");
        QTest::newRow("short") << QStringLiteral("OK") << 105 << false;
        QTest::newRow("long in a narrow button") << QStringLiteral("Vérificateur de pilote") << 105 << true;
        QTest::newRow("long in a wide button") << QStringLiteral("Vérificateur de pilote") << 400 << false;
        // The ampersand marks a mnemonic and is not drawn, so it must not add to the measured
        // width.
        QTest::newRow("mnemonic not counted") << QStringLiteral("&Infos système...") << 400 << false;
    }
    void wrapsOnlyWhenTheCaptionIsTooWide() {
        QFETCH(QString, caption);
        QFETCH(int, width);
        QFETCH(bool, wrapped);
        CaptionButton button(caption);
        button.setGeometry(0, 0, width, 33);
        QCOMPARE(button.isWrapped(), wrapped);
        QCOMPARE(button.text(), caption);  // drawing wraps, the caption stays whole
        button.show();
        // Grabbing renders the button off-screen, which runs its paint code at the chosen size.
        QVERIFY(!button.grab().isNull());  // the wrapped path paints without fault
    }

    // Every program button of the tools window shows its whole caption:
    // on one line, or wrapped onto lines that fit the button's height.
    void toolsWindowCaptionsAreNotClipped() {
        // Fake platform services let the tools window be built without real system calls.
        testing::FakePlatform fakes;
        Form3 window(fakes.services);
        for (int number = 1; number <= 7; ++number) {
            // Buttons 1 to 7 are the window's program buttons.
            QPushButton* button = window.Command(number);
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            // The contents rectangle is the area the style leaves for text, which is narrower than
            // the button itself.
            const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QRect needed = button->fontMetrics().boundingRect(
                contents, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, button->text());
            // The wrapped text must fit the contents width and the full button height.
            QVERIFY2(needed.width() <= contents.width() && needed.height() <= button->height(),
                     qPrintable(button->text()));
            const bool fitsOnOneLine = button->fontMetrics().horizontalAdvance(button->text()) <= contents.width();
            if (!fitsOnOneLine) {
                auto* wrapping = qobject_cast<CaptionButton*>(button);
                // A caption too wide for one line is acceptable only on a CaptionButton that
                // reports itself wrapped.
                QVERIFY2(wrapping && wrapping->isWrapped(), qPrintable(button->text()));
            }
        }
    }
};

// The moc include that follows is needed because a Q_OBJECT class is defined in this source file.
TAPIREL_GUI_TEST_MAIN(CaptionButtonTest)
#include "CaptionButtonTest.moc"
