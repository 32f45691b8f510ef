// Renders the program's windows, built by their real code on the fake
// platform, into PNG files: the pictures of README.md (scripts/screenshots).
//
//   tapirel_screenshots [--native] OUTDIR [NAME...]
//
// NAME is main, calculator, tools, date, about or main-dark; none means all.
// On a screen scaled by 2 (QT_SCALE_FACTOR=2) the files are named NAME@2x.png.
// --native keeps the platform's own style and photographs each window from
// the screen with the frame and title bar the window system drew (the
// Windows build under Wine: scripts/screenshots windows); otherwise only
// the window's inside is drawn, in the Fusion style, with no display needed.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>

#include "about/frmAbout.h"
#include "app/Form1.h"
#include "app/toolkit/WindowServices.h"
#include "calculator/CalculatorEngine.h"
#include "calculator/Calculatrice.h"
#include "datetime/Form4.h"
#include "tests/support/Fakes.h"
#include "tests/support/WindowGallery.h"
#include "tools/Form3.h"

namespace {

bool native = false;

// Shows `window`, lets it lay out and take the focus, and writes its picture.
bool Save(QWidget& window, const QString& folder, const QString& name) {
    window.show();
    window.activateWindow();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    const QString suffix = window.devicePixelRatioF() > 1 ? QStringLiteral("@2x") : QString();
    const QString path = QDir(folder).filePath(name + suffix + QStringLiteral(".png"));
    QPixmap picture;
    if (native) {
        // The window system draws the frame and paints on its own time:
        // let it finish, then take the window's place on the screen.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(25);
        }
        const QRect frame = window.frameGeometry();
        picture = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    } else {
        picture = window.grab();
    }
    const bool saved = picture.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    window.close();
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tapirel::InstallFrenchLanguage(app);
    tapirel::InstallFontSubstitutes();
    QStringList arguments = QCoreApplication::arguments().mid(1);
    native = !arguments.isEmpty() && arguments.first() == QLatin1String("--native");
    if (native) arguments.removeFirst();
    if (arguments.isEmpty()) {
        std::fprintf(stderr,
                     "usage: tapirel_screenshots [--native] OUTDIR [main|calculator|tools|date|about|main-dark...]\n");
        return 2;
    }
    const QString folder = arguments.takeFirst();
    QDir().mkpath(folder);
    if (arguments.isEmpty()) {
        arguments = {QStringLiteral("main"), QStringLiteral("calculator"), QStringLiteral("tools"),
                     QStringLiteral("date"), QStringLiteral("about"),      QStringLiteral("main-dark")};
    }
    // One style for every run, whatever the machine's desktop; the
    // platform's own where that is what is shown.
    if (!native) QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette light = QApplication::palette();

    tapirel::testing::FakePlatform fakes;
    tapirel::CalculatorEngine engine;
    bool ok = true;
    for (const QString& name : arguments) {
        QApplication::setPalette(name.endsWith(QLatin1String("-dark"))
                                     ? tapirel::testing::ThemePalette(tapirel::testing::Theme::Dark)
                                     : light);
        if (name == QLatin1String("main") || name == QLatin1String("main-dark")) {
            tapirel::Form1 window(fakes.services);
            ok = Save(window, folder, name) && ok;
        } else if (name == QLatin1String("calculator")) {
            tapirel::Calculatrice window(engine, fakes.services);
            for (const int digit : {1, 2, 5}) window.Number(digit)->click();
            window.montantff()->setText(QStringLiteral("100"));
            window.BoutonFFenEuro()->click();
            ok = Save(window, folder, name) && ok;
        } else if (name == QLatin1String("tools")) {
            tapirel::Form3 window(fakes.services);
            ok = Save(window, folder, name) && ok;
        } else if (name == QLatin1String("date")) {
            tapirel::Form4 window(fakes.services);
            window.Command1()->click();
            window.Command2()->click();
            ok = Save(window, folder, name) && ok;
        } else if (name == QLatin1String("about")) {
            tapirel::frmAbout window(fakes.services);
            ok = Save(window, folder, name) && ok;
        } else {
            std::fprintf(stderr, "no window named %s\n", qPrintable(name));
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
