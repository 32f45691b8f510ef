// Every caption stays readable whatever the desktop's theme: a control on a
// ground of the layout's own colour has a text colour of the layout's own,
// and a control that follows the theme takes both from it. Each window is
// built under a dark and a light palette and its captions are measured on
// the rendered pixels.
#include <QAbstractButton>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include <cmath>

#include "tests/support/GuiTest.h"
#include "tests/support/WindowGallery.h"

using namespace tapirel;
using tapirel::testing::GalleryWindow;
using tapirel::testing::Theme;
using tapirel::testing::ThemePalette;

namespace {

constexpr double kLeastContrast = 4.5;  // WCAG AA for text of ordinary size

double Channel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(QRgb colour) {
    return 0.2126 * Channel(qRed(colour)) + 0.7152 * Channel(qGreen(colour)) + 0.0722 * Channel(qBlue(colour));
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Where a control draws its caption, in its own coordinates.
QRect CaptionArea(QWidget* control) {
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    return control->contentsRect();
}

struct Measure {
    bool hasText = false;
    double contrast = 0;
    QRgb ground = 0;
    QRgb text = 0;
};

// The ground is the commonest colour of the area; the text, the pixel that
// stands out most from it (a text of the ground's colour leaves none).
Measure MeasureCaption(const QImage& shot, QWidget* window, QWidget* control) {
    const qreal ratio = shot.devicePixelRatio();
    const QRect area = CaptionArea(control);
    const QPoint topLeft = control->mapTo(window, area.topLeft());
    const QRect pixels =
        QRect(QPointF(topLeft * ratio).toPoint(), QSizeF(area.size() * ratio).toSize()).intersected(shot.rect());
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) ++counts[shot.pixel(x, y)];
    }
    Measure measure;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            measure.ground = it.key();
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.key() == measure.ground) continue;
        measure.hasText = true;
        if (const double c = Contrast(it.key(), measure.ground); c > measure.contrast) {
            measure.contrast = c;
            measure.text = it.key();
        }
    }
    return measure;
}

QString Describe(QWidget* control) {
    QString text = control->property("text").toString();
    return QStringLiteral("%1 \"%2\"").arg(control->objectName(), text);
}

}  // namespace

class ThemeContrastTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        originalPalette_ = QApplication::palette();
        // The style a themed Qt desktop commonly gives; it draws the theme's
        // button and window colours as they are.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    void cleanup() { QApplication::setPalette(originalPalette_); }

    void captionsStandOutFromTheirGround_data() {
        QTest::addColumn<GalleryWindow>("which");
        QTest::addColumn<Theme>("theme");
        for (const GalleryWindow which : testing::AllGalleryWindows()) {
            QTest::addRow("%s, dark", testing::GalleryName(which)) << which << Theme::Dark;
            QTest::addRow("%s, light", testing::GalleryName(which)) << which << Theme::Light;
        }
    }
    void captionsStandOutFromTheirGround() {
        QFETCH(GalleryWindow, which);
        QFETCH(Theme, theme);
        QApplication::setPalette(ThemePalette(theme));
        int captions = 0;
        QStringList problems;
        const bool shown = testing::WithGalleryWindow(which, [&](QWidget* window) {
            const QImage shot = window->grab().toImage();
            // TAPIREL_SHOTS_DIR keeps the renders, to look at them.
            if (const QString dir = qEnvironmentVariable("TAPIREL_SHOTS_DIR"); !dir.isEmpty()) {
                shot.save(QDir(dir).filePath(
                    QStringLiteral("%1-%2.png")
                        .arg(QString::fromLatin1(testing::GalleryName(which)),
                             theme == Theme::Dark ? QStringLiteral("dark") : QStringLiteral("light"))));
            }
            // A ground of its own needs a text colour that goes with it, for
            // whatever is drawn on it directly (the window's ground included).
            QList<QWidget*> grounds{window};
            for (QWidget* child : window->findChildren<QWidget*>()) {
                if (child->autoFillBackground()) grounds << child;
            }
            for (QWidget* ground : grounds) {
                const QPalette& palette = ground->palette();
                const double c =
                    Contrast(palette.color(QPalette::Window).rgb(), palette.color(QPalette::WindowText).rgb());
                if (c < kLeastContrast) {
                    problems << QStringLiteral("%1: text colour %2 on ground %3, %4:1")
                                    .arg(ground->objectName(), palette.color(QPalette::WindowText).name(),
                                         palette.color(QPalette::Window).name())
                                    .arg(c, 0, 'f', 2);
                }
            }
            for (QWidget* control : testing::CaptionedControls(window)) {
                ++captions;
                const Measure m = MeasureCaption(shot, window, control);
                if (!m.hasText) {
                    problems << Describe(control) + QStringLiteral(": no text drawn");
                } else if (m.contrast < kLeastContrast) {
                    problems << QStringLiteral("%1: text %2 on %3, %4:1")
                                    .arg(Describe(control), QColor(m.text).name(), QColor(m.ground).name())
                                    .arg(m.contrast, 0, 'f', 2);
                }
            }
        });
        QVERIFY(shown);
        QVERIFY(captions > 0);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n    "))));
    }

private:
    QPalette originalPalette_;
};

TAPIREL_GUI_TEST_MAIN(ThemeContrastTest)
#include "ThemeContrastTest.moc"
