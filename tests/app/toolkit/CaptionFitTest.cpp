// No caption of any window is cut or runs past its control: every button's
// and label's caption, in the pixels of the text the control draws, lies
// within the rectangle its control gives it (tests/support/CaptionInk.h).
// Not measured with the font and flags the control chose: those choose the
// drawing, and a drawing that ignored them would go unseen.
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "tests/support/CaptionInk.h"
#include "tests/support/GuiTest.h"
#include "tests/support/WindowGallery.h"

using namespace tapirel;
using tapirel::testing::CaptionInk;
using tapirel::testing::GalleryWindow;

namespace {

enum class ControlKind { Button, Label };

bool IsOfKind(QWidget* control, ControlKind kind) {
    return kind == ControlKind::Button ? qobject_cast<QPushButton*>(control) != nullptr
                                       : qobject_cast<QLabel*>(control) != nullptr;
}

QString Describe(QWidget* control, const CaptionInk& ink) {
    const auto rect = [](const QRect& r) {
        return QStringLiteral("%1x%2 at (%3,%4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    };
    return QStringLiteral("%1 \"%2\" (%3): %4 of %5 ink pixels outside; ink %6, caption's rectangle %7")
        .arg(control->objectName(), control->property("text").toString(),
             QString::fromLatin1(control->metaObject()->className()))
        .arg(ink.outside)
        .arg(ink.pixels)
        .arg(rect(ink.bounds), rect(ink.area));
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

    // Push buttons: the windows' CaptionButtons, which wrap and shrink a
    // caption too wide, and the message boxes' own.
    void buttonCaptionsInkOnlyTheirContents_data() { AllWindowsStylesAndSizes(); }
    void buttonCaptionsInkOnlyTheirContents() { CheckEveryCaption(ControlKind::Button); }

    // Labels: the windows' CaptionLabels, which shrink a caption too large,
    // the calculator's readout, and the message boxes' text.
    void labelCaptionsInkOnlyTheirContents_data() { AllWindowsStylesAndSizes(); }
    void labelCaptionsInkOnlyTheirContents() { CheckEveryCaption(ControlKind::Label); }

private:
    // Under both styles Qt always has, and at the default font size of the
    // test machine and of a desktop that sets a larger one.
    static void AllWindowsStylesAndSizes() {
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

    void CheckEveryCaption(ControlKind kind) {
        QFETCH(GalleryWindow, which);
        QFETCH(QString, style);
        QFETCH(qreal, defaultPointSize);
        QApplication::setStyle(style);
        QFont defaultFont = originalFont_;
        defaultFont.setPointSizeF(defaultPointSize);
        QApplication::setFont(defaultFont);
        int captions = 0;
        QStringList problems;
        const bool shown = testing::WithGalleryWindow(which, [&](QWidget* window) {
            for (QWidget* control : testing::CaptionedControls(window)) {
                if (!IsOfKind(control, kind)) continue;
                ++captions;
                const CaptionInk ink = testing::MeasureCaptionInk(control);
                // A control that draws no caption has no ink outside either: it fails too.
                if (ink.pixels == 0 || ink.outside > 0) problems << Describe(control, ink);
            }
        });
        QVERIFY(shown);
        QVERIFY(captions > 0);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n    "))));
    }

    QFont originalFont_;
    QString originalStyle_;
};

TAPIREL_GUI_TEST_MAIN(CaptionFitTest)
#include "CaptionFitTest.moc"
