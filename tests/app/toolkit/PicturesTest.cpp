// The pictures and icons at every screen scale: the sharp @2x drawings, the
// loader that keeps a picture's logical size, and the program's icon sizes.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

#include "app/Form1.h"
#include "app/toolkit/Pictures.h"
#include "calculator/CalculatorEngine.h"
#include "calculator/Calculatrice.h"
#include "datetime/Form4.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"
#include "tools/Form3.h"

using tapirel::LoadPicture;
using tapirel::ProgramIcon;

namespace {

QString TwiceTheSize(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

QImage Plain(QImage image) {
    image.setDevicePixelRatio(1);
    // Premultiplied, as pixmaps hold pictures with soft edges.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The screen's scale of this run: the test also runs under QT_SCALE_FACTOR=2.
qreal ScreenRatio() { return qApp->devicePixelRatio(); }

enum class Window { Main, Calculator, Tools, Date };

}  // namespace
Q_DECLARE_METATYPE(Window)

class PicturesTest : public QObject {
    Q_OBJECT

private:
    tapirel::testing::FakePlatform fakes_;

    static void addPictures() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");  // logical, the 1x file's size
        QTest::newRow("calculator") << ":/images/calculator.png" << QSize(48, 48);
        QTest::newRow("looped square") << ":/images/looped-square.png" << QSize(32, 32);
        QTest::newRow("computer") << ":/images/computer.png" << QSize(32, 32);
        QTest::newRow("about") << ":/images/about.jpg" << QSize(800, 600);
        QTest::newRow("crest") << ":/icons/crest.png" << QSize(32, 32);
        QTest::newRow("tools") << ":/icons/tools.png" << QSize(32, 32);
        QTest::newRow("datetime") << ":/icons/datetime.png" << QSize(16, 16);
    }

private Q_SLOTS:
    // Beside every picture and window icon, its drawing at twice the size,
    // which Qt's own icon lookup finds on a scaled screen.
    void sharpTwins_data() { addPictures(); }
    void sharpTwins() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage sharp(TwiceTheSize(path));
        QVERIFY2(!sharp.isNull(), qPrintable(TwiceTheSize(path)));
        QCOMPARE(sharp.size(), size * 2);
        // Drawn afresh, not the 1x picture enlarged.
        QVERIFY(Plain(sharp) != Plain(QImage(path).scaled(size * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)));

        const QImage fromIcon = QIcon(path).pixmap(size, ScreenRatio()).toImage();
        QCOMPARE(Plain(fromIcon), Plain(QImage(ScreenRatio() > 1 ? TwiceTheSize(path) : path)));
    }

    // At any scale a picture keeps its logical size; above 1 its pixels come
    // from the sharp drawing (at 2 exactly, at 1.25 and 1.5 reduced from it).
    void loadPicture_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("ratio");
        const struct {
            const char* name;
            const char* path;
            QSize size;
        } pictures[] = {{"calculator", ":/images/calculator.png", {48, 48}},
                        {"computer", ":/images/computer.png", {32, 32}},
                        {"about", ":/images/about.jpg", {800, 600}}};
        for (const auto& picture : pictures) {
            for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
                QTest::addRow("%s at %g", picture.name, ratio) << picture.path << picture.size << ratio;
            }
        }
    }

    void loadPicture() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(qreal, ratio);
        const QPixmap picture = LoadPicture(path, ratio);
        QCOMPARE(picture.devicePixelRatio(), ratio);
        QCOMPARE(picture.deviceIndependentSize().toSize(), size);
        QCOMPARE(picture.size(), size * ratio);
        const QImage drawn = Plain(picture.toImage());
        if (ratio == 1.0) {
            QCOMPARE(drawn, Plain(QImage(path)));
        } else if (ratio == 2.0) {
            QCOMPARE(drawn, Plain(QImage(TwiceTheSize(path))));
        } else {
            const QImage sharp = Plain(
                QImage(TwiceTheSize(path)).scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            QCOMPARE(drawn, sharp);
        }
    }

    // The program's icon holds the padlock at every size, each its own
    // drawing, and a title bar on a doubled screen gets the 32-pixel one.
    void programIcon() {
        const QIcon icon = ProgramIcon();
        const QList<QSize> sizes{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
        QCOMPARE(icon.availableSizes(), sizes);
        for (const QSize& size : sizes) {
            const QString file = QStringLiteral(":/icons/padlock-%1.png").arg(size.width());
            QCOMPARE(Plain(icon.pixmap(size, 1.0).toImage()), Plain(QImage(file)));
        }
        QCOMPARE(Plain(icon.pixmap(QSize(16, 16), 2.0).toImage()), Plain(QImage(":/icons/padlock-32.png")));
        QCOMPARE(Plain(icon.pixmap(QSize(24, 24), 2.0).toImage()), Plain(QImage(":/icons/padlock-48.png")));
    }

    // Every window's icon is drawn at the screen's scale.
    void windowIcons_data() {
        QTest::addColumn<Window>("window");
        QTest::addColumn<QString>("path");  // empty: the program's icon
        QTest::newRow("main") << Window::Main << QString();
        QTest::newRow("calculator") << Window::Calculator << ":/icons/crest.png";
        QTest::newRow("tools") << Window::Tools << ":/icons/tools.png";
        QTest::newRow("date") << Window::Date << ":/icons/datetime.png";
    }

    void windowIcons() {
        QFETCH(Window, window);
        QFETCH(QString, path);
        tapirel::CalculatorEngine engine;
        std::unique_ptr<QWidget> shown;
        switch (window) {
            case Window::Main:
                shown = std::make_unique<tapirel::Form1>(fakes_.services);
                break;
            case Window::Calculator:
                shown = std::make_unique<tapirel::Calculatrice>(engine, fakes_.services);
                break;
            case Window::Tools:
                shown = std::make_unique<tapirel::Form3>(fakes_.services);
                break;
            case Window::Date:
                shown = std::make_unique<tapirel::Form4>(fakes_.services);
                break;
        }
        const QIcon icon = shown->windowIcon();
        if (path.isEmpty()) {
            QCOMPARE(icon.availableSizes(), ProgramIcon().availableSizes());
            return;
        }
        const QSize size = QImage(path).size();
        QCOMPARE(Plain(icon.pixmap(size, ScreenRatio()).toImage()),
                 Plain(QImage(ScreenRatio() > 1 ? TwiceTheSize(path) : path)));
    }
};

TAPIREL_GUI_TEST_MAIN(PicturesTest)
#include "PicturesTest.moc"
