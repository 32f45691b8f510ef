// The soak: the whole program, headless, driven by a seeded random walk of
// user actions over every window, with the platform seams faked so nothing
// real is started or changed. Built with AddressSanitizer and LeakSanitizer
// by the soak stage; any crash, leak or broken check fails it.
//
//   tapirel_soak [seed] [actions]     (or TAPIREL_SOAK_SEED / TAPIREL_SOAK_ACTIONS)
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "app/Form1.h"
#include "app/core/PlatformServices.h"
#include "app/toolkit/WindowServices.h"
#include "tests/soak/SoakWalk.h"

namespace {

// From this many actions on, the walk must have reached every window and
// control; a shorter one only checks what it happened to reach.
constexpr long kThoroughWalk = 10000;

std::map<QString, long> qtMessages;

void CountQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Qt fatal: %s\n", qPrintable(message));
        std::abort();
    }
    // Synthetic key releases nobody handles are expected; everything else is reported.
    if (message.contains(QLatin1String("not accepted by receiving widget"))) return;
    if (++qtMessages[message] == 1) std::fprintf(stderr, "Qt says: %s\n", qPrintable(message));
}

// Qt's own widgets aside: the desktop stand-in Qt creates on first need.
QStringList LiveWidgets() {
    QStringList alive;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->windowType() == Qt::Desktop) continue;
        alive << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
    }
    return alive;
}

unsigned long long Setting(int argc, char** argv, int index, const char* variable, unsigned long long fallback) {
    if (argc > index) return std::strtoull(argv[index], nullptr, 10);
    if (const char* value = std::getenv(variable); value && *value) return std::strtoull(value, nullptr, 10);
    return fallback;
}

int Problem(const QString& what) {
    std::fprintf(stderr, "SOAK FAILURE: %s\n", qPrintable(what));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Read before QApplication, which keeps the arguments it knows.
    const unsigned long long seed = Setting(argc, argv, 1, "TAPIREL_SOAK_SEED", 20030928);
    const long target = static_cast<long>(Setting(argc, argv, 2, "TAPIREL_SOAK_ACTIONS", 20000));

    qInstallMessageHandler(CountQtMessage);
    QApplication app(argc, argv);
    tapirel::InstallFrenchLanguage(app);
    tapirel::InstallFontSubstitutes();

    tapirel::soak::SoakFakes fakes;
    tapirel::soak::SoakRecord record;
    tapirel::PlatformServices& platform = fakes.services;
    std::mt19937_64 random(seed);
    std::printf("soak: seed %llu, %ld actions\n", seed, target);
    std::fflush(stdout);

    // Widgets LeakSanitizer cannot see as lost: Qt keeps every widget in a
    // list of its own until the application object goes. So each run of
    // the program must give back every widget it created.
    const auto widgetsBefore = LiveWidgets().size();

    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    while (!finished) {
        // Each run of the program: its main window until the walk ends the
        // program ("Quitter", "Fichier" > "Quitter", the close box) or is done.
        auto mainWindow = std::make_unique<tapirel::Form1>(platform);
        mainWindow->show();
        {
            tapirel::soak::SoakWalk walk(mainWindow.get(), fakes, record, random, target);
            walk.Start();
            QApplication::exec();
            finished = walk.finished();
            if (!finished) {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (window->isVisible() && !qobject_cast<QMenu*>(window)) {
                        return Problem(QStringLiteral("the program ended with a window still shown\n") +
                                       walk.RecentActions());
                    }
                }
            }
        }
        mainWindow.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (const QStringList alive = LiveWidgets(); alive.size() != widgetsBefore) {
            return Problem(QStringLiteral("%1 widgets outlived the program run %2: %3")
                               .arg(alive.size() - widgetsBefore)
                               .arg(record.programRuns)
                               .arg(alive.join(QStringLiteral(", "))));
        }
    }
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;

    std::printf(
        "soak: seed %llu, %ld actions in %.1f s (%.0f actions/s), %ld program runs, %ld message boxes, "
        "at most %d windows at once\n",
        seed, record.actions, seconds, static_cast<double>(record.actions) / seconds, record.programRuns,
        record.messages, record.deepestChain);
    std::printf(
        "platform: %zu program starts asked (%zu refused by the fake), %zu registry opens, %zu date changes "
        "asked\n",
        fakes.programs.attempts.size(), fakes.programs.attempts.size() - fakes.programs.started.size(),
        fakes.registry.opens.size(), fakes.clock.setCalls.size());
    std::printf("windows opened:");
    for (const auto& [kind, count] : record.windowsOpened) std::printf(" %s %ld;", qPrintable(kind), count);
    std::printf("\nAbout window opened from:");
    for (const auto& [kind, count] : record.aboutOpenedFrom) std::printf(" %s %ld;", qPrintable(kind), count);
    std::printf("\nactions:");
    for (const auto& [kind, count] : record.actionKinds) std::printf(" %s %ld;", qPrintable(kind), count);
    std::printf("\nmessages shown:\n");
    for (const auto& [text, count] : record.messageTexts) std::printf("  %6ld  %s\n", count, qPrintable(text));
    std::printf("controls used: %zu of %zu offered\n", record.controlsUsed.size(), record.controlsOffered.size());
    if (!qtMessages.empty()) {
        std::printf("Qt messages:\n");
        for (const auto& [text, count] : qtMessages) std::printf("  %6ld  %s\n", count, qPrintable(text));
    }
    std::fflush(stdout);

    if (target < kThoroughWalk) {
        std::printf("soak: clean (a short walk: reaching every window and control is not checked)\n");
        std::fflush(stdout);
        return 0;
    }
    // The walk must have reached every window and used every control it was offered.
    for (const char* kind : {"Calculatrice", "Form3", "Form4", "frmAbout", "QMessageBox"}) {
        if (record.windowsOpened[QString::fromLatin1(kind)] == 0) {
            return Problem(QStringLiteral("the walk never reached ") + QString::fromLatin1(kind));
        }
    }
    if (record.inputBoxes == 0) return Problem(QStringLiteral("the walk never answered the date window's question"));
    for (const char* owner : {"Form1", "Calculatrice", "Form3", "Form4"}) {
        if (record.aboutOpenedFrom[QString::fromLatin1(owner)] == 0) {
            return Problem(QStringLiteral("the About window was never opened from ") + QString::fromLatin1(owner));
        }
    }
    for (const QString& control : record.controlsOffered) {
        if (record.controlsUsed.count(control) == 0) return Problem(QStringLiteral("never used: ") + control);
    }
    if (record.programRuns < 2) return Problem(QStringLiteral("the walk never ended the program and started again"));
    std::printf("soak: clean\n");
    // LeakSanitizer's report at exit ends the process without flushing stdio.
    std::fflush(stdout);
    return 0;
}
