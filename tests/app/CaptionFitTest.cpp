// No caption of any window is cut: with the fonts the program ships with,
// every button's and label's caption, as it is drawn, lies within the area
// its control draws it in.
#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "app/CaptionButton.h"
#include "app/CaptionFit.h"
#include "calculator/ReadoutLabel.h"
#include "tests/support/GuiTest.h"
#include "tests/support/WindowGallery.h"

using namespace tapirel;
using tapirel::testing::GalleryWindow;

namespace {

// The font, flags and area a control draws its caption with.
struct CaptionDrawing {
    QFont font;
    int flags = 0;
    QRect area;
};

CaptionDrawing DrawingOf(QWidget* control) {
    if (auto* button = qobject_cast<CaptionButton*>(control)) {
        return {button->captionFont(), button->captionFlags(), button->captionRect()};
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        // A plain push button (a message box's) draws on one line, centred.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return {button->font(), Qt::AlignCenter | Qt::TextShowMnemonic,
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button)};
    }
    if (auto* label = qobject_cast<CaptionLabel*>(control)) {
        return {label->captionFont(), label->captionFlags(), label->contentsRect()};
    }
    auto* label = qobject_cast<QLabel*>(control);
    const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    return {label->font(), flags, label->contentsRect()};
}

}  // namespace

class CaptionFitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        originalFont_ = QApplication::font();
        originalStyle_ = QApplication::style()->name();
    }
    void cleanup() {
        QApplication::setFont(originalFont_);
        QApplication::setStyle(originalStyle_);
    }

    // Under both styles Qt always has, and at the default font size of the
    // test machine and of a desktop that sets a larger one.
    void everyCaptionFitsItsControl_data() {
        QTest::addColumn<GalleryWindow>("which");
        QTest::addColumn<QString>("style");
        QTest::addColumn<qreal>("defaultPointSize");
        for (const GalleryWindow which : testing::AllGalleryWindows()) {
            for (const char* style : {"Fusion", "Windows"}) {
                for (const qreal size : {9.0, 11.0}) {
                    QTest::addRow("%s, %s, %g pt", testing::GalleryName(which), style, size)
                        << which << QString::fromLatin1(style) << size;
                }
            }
        }
    }
    void everyCaptionFitsItsControl() {
        QFETCH(GalleryWindow, which);
        QFETCH(QString, style);
        QFETCH(qreal, defaultPointSize);
        QApplication::setStyle(style);
        QFont defaultFont = originalFont_;
        defaultFont.setPointSizeF(defaultPointSize);
        QApplication::setFont(defaultFont);
        int captions = 0;
        QStringList problems;
        const bool shown = testing::WithGalleryWindow(which, [&captions, &problems](QWidget* window) {
            for (QWidget* control : testing::CaptionedControls(window)) {
                // The calculator's readout has a way of its own with numbers
                // too long for it (smaller, then cut on the left with the
                // whole number in its tooltip), tested with the calculator.
                if (dynamic_cast<ReadoutLabel*>(control)) continue;
                ++captions;
                const CaptionDrawing drawing = DrawingOf(control);
                const QString text = control->property("text").toString();
                const QRect needed = QFontMetrics(drawing.font).boundingRect(drawing.area, drawing.flags, text);
                if (!drawing.area.contains(needed)) {
                    problems << QStringLiteral("%1 \"%2\" needs %3x%4 at %5 pt, has %6x%7")
                                    .arg(control->objectName(), text)
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(drawing.font.pointSizeF())
                                    .arg(drawing.area.width())
                                    .arg(drawing.area.height());
                }
            }
        });
        QVERIFY(shown);
        QVERIFY(captions > 0);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n    "))));
    }

private:
    QFont originalFont_;
    QString originalStyle_;
};

TAPIREL_GUI_TEST_MAIN(CaptionFitTest)
#include "CaptionFitTest.moc"
