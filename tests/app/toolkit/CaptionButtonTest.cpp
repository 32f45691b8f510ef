#include <QFontMetrics>
#include <QStyleOptionButton>

#include "app/toolkit/CaptionButton.h"
#include "app/toolkit/CaptionFit.h"
#include "tests/support/CaptionInk.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"
#include "tools/Form3.h"

using namespace tapirel;

class CaptionButtonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wrapsOnlyWhenTheCaptionIsTooWide_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wrapped");
        QTest::newRow("short") << QStringLiteral("OK") << 105 << false;
        QTest::newRow("long in a narrow button") << QStringLiteral("Vérificateur de pilote") << 105 << true;
        QTest::newRow("long in a wide button") << QStringLiteral("Vérificateur de pilote") << 400 << false;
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
        // As drawn: one line of ink, or two, all of it within the contents.
        const testing::CaptionInk ink = testing::MeasureCaptionInk(&button);
        QVERIFY(ink.pixels > 0);
        QCOMPARE(ink.lines, wrapped ? 2 : 1);
        QCOMPARE(ink.outside, 0);
    }

    // A caption that fits neither on one line nor wrapped is drawn in a
    // smaller size of the font, never below the floor, and stays whole.
    void shrinksOnlyWhenWrappingIsNotEnough_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("shrunk");
        QTest::addColumn<bool>("fits");
        QTest::newRow("fits on one line") << QStringLiteral("OK") << QSize(84, 23) << false << true;
        QTest::newRow("fits on two lines")
            << QStringLiteral("Vérificateur de pilote") << QSize(105, 60) << false << true;
        QTest::newRow("two lines too high") << QStringLiteral("&Infos système...") << QSize(83, 23) << true << true;
        QTest::newRow("one word too wide") << QStringLiteral("Gestionnaire") << QSize(60, 23) << true << true;
        QTest::newRow("too long even at the floor")
            << QStringLiteral("Vérificateur de pilote") << QSize(30, 15) << true << false;
    }
    void shrinksOnlyWhenWrappingIsNotEnough() {
        QFETCH(QString, caption);
        QFETCH(QSize, size);
        QFETCH(bool, shrunk);
        QFETCH(bool, fits);
        QFont design(QStringLiteral("MS Sans Serif"));
        design.setPointSizeF(9);

        CaptionButton button(caption);
        button.setFont(design);
        button.resize(size);
        const QFont drawn = button.captionFont();
        QCOMPARE(button.font(), design);  // the layout's font stays the button's
        QCOMPARE(drawn.pointSizeF() < design.pointSizeF(), shrunk);
        QVERIFY(drawn.pointSizeF() >= kSmallestCaptionPointSize);
        QCOMPARE(CaptionFits(drawn, button.captionRect(), button.captionFlags(), caption), fits);
        if (shrunk && fits) {
            // The largest size that fits: half a point more does not.
            QFont larger = drawn;
            larger.setPointSizeF(drawn.pointSizeF() + 0.5);
            QVERIFY(!CaptionFits(larger, button.captionRect(), button.captionFlags(), caption));
        }

        CaptionLabel label(caption);
        label.setFont(design);
        label.setWordWrap(true);
        label.resize(size);
        QCOMPARE(label.captionFont().pointSizeF() < design.pointSizeF(), shrunk);
        QCOMPARE(CaptionFits(label.captionFont(), label.contentsRect(), label.captionFlags(), caption), fits);

        // As drawn: the caption's ink lies within the control's contents
        // exactly when the caption fits; one too long even at the floor runs
        // past them, centred on a button, to the right and down on a label.
        // Under Wine, Qt's text measure with GDI's fonts is wider than the
        // ink GDI draws: a caption measured as too long at the floor is
        // drawn within the label all the same.
        if (tapirel::testing::UnderWine() && !fits) {
            QSKIP("Under Wine a caption measured too long at the floor is drawn within its label");
        }
        button.show();
        label.show();
        for (QWidget* control : {static_cast<QWidget*>(&button), static_cast<QWidget*>(&label)}) {
            const testing::CaptionInk ink = testing::MeasureCaptionInk(control);
            QVERIFY(ink.pixels > 0);
            QVERIFY2((ink.outside == 0) == fits, control->metaObject()->className());
        }
    }

    // Every program button of the tools window shows its whole caption:
    // on one line, or wrapped onto lines that fit the button's height.
    void toolsWindowCaptionsAreNotClipped() {
        testing::FakePlatform fakes;
        Form3 window(fakes.services);
        for (int number = 1; number <= 7; ++number) {
            QPushButton* button = window.Command(number);
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QRect needed = button->fontMetrics().boundingRect(
                contents, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, button->text());
            QVERIFY2(needed.width() <= contents.width() && needed.height() <= button->height(),
                     qPrintable(button->text()));
            const bool fitsOnOneLine = button->fontMetrics().horizontalAdvance(button->text()) <= contents.width();
            if (!fitsOnOneLine) {
                auto* wrapping = qobject_cast<CaptionButton*>(button);
                QVERIFY2(wrapping && wrapping->isWrapped(), qPrintable(button->text()));
            }
        }
    }
};

TAPIREL_GUI_TEST_MAIN(CaptionButtonTest)
#include "CaptionButtonTest.moc"
