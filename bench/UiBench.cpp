// Figures for what a user feels, each to be compared with one frame (16 ms):
// a window opening and closing, a key click until the readout shows the
// digit, a conversion click until the franc amount shows, and the System
// Information lookup on a Wine registry file of a lived-in prefix's size.
//
// The windows run on the offscreen platform with the recording fakes, so
// nothing outside is started or changed. They are built, shown and closed
// directly, not through OpenModal: its nested event loop only waits for the
// close, and the work the user waits for (building, laying out, the first
// paint, the teardown) is the same either way. A figure ends when the
// widget that shows the result has received its paint event and the event
// processing that delivered it has returned, that is when the frame is drawn
// into the window's backing store.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <QtTest/QtTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "about/SystemInformation.h"
#include "about/frmAbout.h"
#include "app/Form1.h"
#include "app/platform/wine/WineRegistry.h"
#include "app/toolkit/WindowServices.h"
#include "calculator/CalculatorEngine.h"
#include "calculator/Calculatrice.h"
#include "calculator/ReadoutLabel.h"
#include "datetime/Form4.h"
#include "tests/support/Fakes.h"
#include "tests/support/WinePrefixFixture.h"
#include "tools/Form3.h"

namespace {

using tapirel::testing::FakePlatform;

// Notes the paint events one widget receives. A paint event is the one sign
// that the widget's new look has been drawn; a flag set by the change itself
// (a text, a visibility) says nothing about the frame.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~PaintWatcher() override {
        if (widget_) widget_->removeEventFilter(this);
    }
    PaintWatcher(const PaintWatcher&) = delete;
    PaintWatcher& operator=(const PaintWatcher&) = delete;

    void Reset() { painted_ = false; }

    // Runs the event loop until the widget has been painted. False when it
    // never is: a broken window must end the figure, not hang the run.
    bool WaitForPaint() {
        const QDeadlineTimer giveUp(10000);
        while (!painted_) {
            if (giveUp.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    QPointer<QWidget> widget_;
    bool painted_ = false;
};

using WindowFactory = std::function<std::unique_ptr<QWidget>(FakePlatform&, tapirel::CalculatorEngine&)>;

// A window's whole life as its user sees it: built (its load step included),
// shown until its first frame is drawn, closed and destroyed. The engine is
// the calculator's, which outlives its window as in the program.
//
// The time is that of an opening once Qt has everything at hand. The very
// first opening of each window in the process, which also pays for loading
// its fonts, pictures and code, is reported apart as first_open_ms: one
// sample per run, taken in the program's order (the main window first, then
// the others) unless a filter changes which windows come before it.
void OpenAndClose(benchmark::State& state, const std::string& name, const WindowFactory& make) {
    static std::map<std::string, double> firstOpenMs;
    const bool first = firstOpenMs.count(name) == 0;
    FakePlatform platform;
    tapirel::CalculatorEngine engine;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        std::unique_ptr<QWidget> window = make(platform, engine);
        PaintWatcher watcher(window.get());
        window->show();
        if (!watcher.WaitForPaint()) {
            state.SkipWithError("the window was never painted");
            break;
        }
        window->close();
        window.reset();
        // Whatever the teardown left queued (deferred deletions) is part of it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (first && firstOpenMs.count(name) == 0) {
            firstOpenMs[name] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        }
    }
    if (firstOpenMs.count(name) != 0) state.counters["first_open_ms"] = firstOpenMs[name];
}

// Shows a window and lets its first frame and anything queued behind it
// pass, so that a figure taken afterwards holds only its own work.
bool ShowSettled(QWidget& window) {
    PaintWatcher watcher(&window);
    window.show();
    if (!watcher.WaitForPaint()) return false;
    QCoreApplication::processEvents();
    return true;
}

// A key click on the keypad: the mouse press and release on a digit key,
// the engine's answer, until the readout is repainted with the new digits.
// Before each click, out of the figure, "C" then "1" start a fresh number,
// so the readout never grows beyond two digits.
void BM_KeyClickToReadout(benchmark::State& state) {
    FakePlatform platform;
    tapirel::CalculatorEngine engine;
    tapirel::Calculatrice window(engine, platform.services);
    if (!ShowSettled(window)) {
        state.SkipWithError("the calculator was never painted");
        return;
    }
    PaintWatcher readout(window.Readout());
    int digit = 2;
    for (auto _ : state) {
        state.PauseTiming();
        window.Cancel()->click();
        window.Number(1)->click();
        readout.Reset();
        const bool settled = readout.WaitForPaint();
        const QString before = window.Readout()->text();
        readout.Reset();
        state.ResumeTiming();
        if (!settled) {
            state.SkipWithError("the readout was never painted");
            break;
        }

        QTest::mouseClick(window.Number(digit), Qt::LeftButton);
        if (!readout.WaitForPaint()) {
            state.SkipWithError("the readout was never repainted");
            break;
        }

        state.PauseTiming();
        if (window.Readout()->text() == before) {
            state.SkipWithError("the click did not change the readout");
            break;
        }
        digit = digit == 9 ? 2 : digit + 1;
        state.ResumeTiming();
    }
}

// The euro-franc converter: a click on "Euro-->FF" with an amount typed in
// the euro box, until the franc box is repainted with the result. The amount
// is typed and the franc box emptied before each click, out of the figure.
void BM_ConversionClick(benchmark::State& state) {
    FakePlatform platform;
    tapirel::CalculatorEngine engine;
    tapirel::Calculatrice window(engine, platform.services);
    if (!ShowSettled(window)) {
        state.SkipWithError("the calculator was never painted");
        return;
    }
    const QStringList amounts = {QStringLiteral("12,5"), QStringLiteral("100"), QStringLiteral("6559,57"),
                                 QStringLiteral("0,15")};
    PaintWatcher francs(window.montantff());
    qsizetype next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.montantff()->clear();
        window.montanteuro()->clear();
        window.montanteuro()->setFocus();
        QTest::keyClicks(window.montanteuro(), amounts[next]);
        next = (next + 1) % amounts.size();
        francs.Reset();
        const bool settled = francs.WaitForPaint();
        QCoreApplication::processEvents();
        francs.Reset();
        state.ResumeTiming();
        if (!settled) {
            state.SkipWithError("the franc box was never painted");
            break;
        }

        QTest::mouseClick(window.BoutonEuroEnFF(), Qt::LeftButton);
        if (!francs.WaitForPaint()) {
            state.SkipWithError("the franc box was never repainted");
            break;
        }

        state.PauseTiming();
        if (window.montantff()->text().isEmpty()) {
            state.SkipWithError("the click converted nothing");
            break;
        }
        state.ResumeTiming();
    }
}

// A system.reg of about 30 MB, in Wine's own format, as a prefix that has
// had a few programs installed holds: classes with their servers, uninstall
// records, services, with text, expandable text, numbers and wrapped binary
// data. The keys the lookup reads sit near the end of the file, behind the
// bulk. With `pathRecorded` the tool's own key holds its path; without it,
// only the folder key exists, so the lookup opens two keys.
std::string LivedInSystemReg(bool pathRecorded) {
    constexpr std::size_t kTargetBytes = 30u * 1024u * 1024u;
    std::mt19937 random(20040105);
    const auto hex = [&random](int digits) {
        static const char kDigits[] = "0123456789ABCDEF";
        std::string text;
        for (int i = 0; i < digits; ++i) text.push_back(kDigits[random() % 16]);
        return text;
    };
    const auto guid = [&hex] {
        return "{" + hex(8) + "-" + hex(4) + "-" + hex(4) + "-" + hex(4) + "-" + hex(12) + "}";
    };
    const auto stamp = [&random] { return std::to_string(1700000000u + random() % 50000000u); };
    const auto key = [&](std::ostringstream& out, const std::string& name) {
        out << "\n[" << name << "] " << stamp() << "\n#time=1d" << hex(13) << "\n";
    };
    const auto binary = [&random](std::ostringstream& out, const std::string& name, int bytes) {
        // Wine wraps hex data near 80 columns, going on after "\".
        std::string line = "\"" + name + "\"=hex:";
        out << line;
        std::size_t column = line.size();
        for (int i = 0; i < bytes; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(random() % 256));
            out << byte;
            column += 2;
            if (i + 1 < bytes) {
                out << ",";
                ++column;
                if (column > 76) {
                    out << "\\\n  ";
                    column = 2;
                }
            }
        }
        out << "\n";
    };

    std::ostringstream out;
    out << "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n";
    const char* const dlls[] = {"ole32", "shell32", "msxml3", "urlmon", "mshtml", "quartz", "oleaut32", "wmp"};
    const char* const models[] = {"Both", "Apartment", "Free", "Neutral"};
    std::size_t n = 0;
    while (static_cast<std::size_t>(out.tellp()) < kTargetBytes) {
        const std::string clsid = "Software\\\\Classes\\\\CLSID\\\\" + guid();
        key(out, clsid);
        out << "@=\"Composant " << n << " de la biblioth\\x00e8que " << dlls[n % 8] << "\"\n";
        out << "\"AppID\"=\"" << guid() << "\"\n";
        key(out, clsid + "\\\\InprocServer32");
        out << "@=str(2):\"%SystemRoot%\\\\system32\\\\" << dlls[n % 8] << ".dll\"\n";
        out << "\"ThreadingModel\"=\"" << models[n % 4] << "\"\n";
        if (n % 3 == 0) {
            key(out, clsid + "\\\\ProgID");
            out << "@=\"" << dlls[n % 8] << ".Objet" << n << ".1\"\n";
        }
        if (n % 5 == 0) {
            const std::string app = "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\" + guid();
            key(out, app);
            out << "\"DisplayName\"=\"Programme install\\x00e9 n\\x00b0 " << n << "\"\n";
            out << "\"DisplayVersion\"=\"" << (n % 9) << "." << (n % 7) << "." << n << "\"\n";
            out << "\"InstallLocation\"=\"C:\\\\Program Files\\\\\\x00c9diteur " << n % 40 << "\\\\Programme " << n
                << "\"\n";
            out << "\"EstimatedSize\"=dword:" << hex(8) << "\n";
            out << "\"NoModify\"=dword:00000001\n";
        }
        if (n % 7 == 0) {
            const std::string service = "System\\\\CurrentControlSet\\\\Services\\\\Service" + std::to_string(n);
            key(out, service);
            out << "\"ImagePath\"=str(2):\"%SystemRoot%\\\\system32\\\\drivers\\\\pilote" << n << ".sys\"\n";
            out << "\"Start\"=dword:00000003\n\"Type\"=dword:00000001\n\"ErrorControl\"=dword:00000001\n";
            binary(out, "FailureActions", 48);
            out << "\"DependOnService\"=hex(7):52,00,50,00,43,00,53,00,53,00,00,00,00,00\n";
        }
        ++n;
    }

    // The tool's neighbours, as an installation leaves them, then the keys
    // the lookup wants, then the few that sort after them.
    key(out, "Software\\\\Microsoft\\\\Shared Tools\\\\MSConfig");
    out << "\"Path\"=\"C:\\\\windows\\\\system32\\\\msconfig.exe\"\n";
    if (pathRecorded) {
        key(out, "Software\\\\Microsoft\\\\Shared Tools\\\\MSINFO");
        out << "\"Path\"=\"C:\\\\Program Files\\\\Common Files\\\\Microsoft Shared\\\\MSInfo\\\\msinfo32.exe\"\n";
    }
    key(out, "Software\\\\Microsoft\\\\Shared Tools\\\\Proofing Tools\\\\1.0\\\\Override\\\\fr-FR");
    out << "\"DLL\"=\"C:\\\\Program Files\\\\Common Files\\\\Microsoft Shared\\\\Proof\\\\MSSP7FR.dll\"\n";
    key(out, "Software\\\\Microsoft\\\\Shared Tools Location");
    out << "\"MSInfo\"=\"C:\\\\Program Files\\\\Common Files\\\\Microsoft Shared\\\\MSInfo\"\n";
    out << "\"Proof\"=\"C:\\\\Program Files\\\\Common Files\\\\Microsoft Shared\\\\Proof\"\n";
    for (int i = 0; i < 40; ++i) {
        key(out, "Software\\\\Wine\\\\Fonts\\\\Replacements\\\\Police" + std::to_string(i));
        out << "@=\"Liberation Sans\"\n";
    }
    return out.str();
}

// The About window's "Infos système..." lookup, on the real Wine registry
// reader as the program sets it up (its two keys read in one pass of the
// file) and a generated prefix; a fake file probe says the tool is there and
// a recording starter takes the start, so nothing is started. The file is
// written once per variant, before the first figure; each lookup reads it.
void BM_SysInfoLookup(benchmark::State& state) {
    const bool pathRecorded = state.range(0) == 0;
    struct Prefix {
        tapirel::testing::FixturePrefix prefix;
        std::uintmax_t bytes = 0;
    };
    static std::unique_ptr<Prefix> prefixes[2];
    std::unique_ptr<Prefix>& prepared = prefixes[pathRecorded ? 0 : 1];
    if (!prepared) {
        prepared = std::make_unique<Prefix>();
        const std::string body = LivedInSystemReg(pathRecorded);
        tapirel::testing::WriteFile(prepared->prefix.prefix() / "system.reg", body);
        prepared->bytes = std::filesystem::file_size(prepared->prefix.prefix() / "system.reg");
    }

    tapirel::WineRegistry registry(
        prepared->prefix.Environment(), tapirel::RegistryFileLimits{},
        std::vector<std::string>(tapirel::kSysInfoKeys.begin(), tapirel::kSysInfoKeys.end()));
    FakePlatform platform;
    platform.files.files.insert("C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\MSINFO32.EXE");
    std::vector<std::string> messages;
    for (auto _ : state) {
        tapirel::StartSysInfo(registry, platform.files, platform.programs,
                              [&messages](const std::string& text) { messages.push_back(text); });
    }
    if (!messages.empty() || platform.programs.started.size() != static_cast<std::size_t>(state.iterations())) {
        state.SkipWithError("the lookup did not find the tool");
        return;
    }
    // One read of the file per lookup, in both variants.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(prepared->bytes));
    state.counters["system.reg_MB"] = static_cast<double>(prepared->bytes) / (1024.0 * 1024.0);
}

template <typename Window>
std::unique_ptr<QWidget> Make(FakePlatform& platform, tapirel::CalculatorEngine&) {
    return std::make_unique<Window>(platform.services);
}

void Register() {
    // Real time: the user waits for the frame, whatever thread or process
    // does the work. Five repetitions, and their median, on a shared machine.
    const auto configure = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
    };
    const std::pair<const char*, WindowFactory> windows[] = {
        {"Form1", Make<tapirel::Form1>},
        {"Calculatrice",
         [](FakePlatform& platform, tapirel::CalculatorEngine& engine) -> std::unique_ptr<QWidget> {
             return std::make_unique<tapirel::Calculatrice>(engine, platform.services);
         }},
        {"Form3", Make<tapirel::Form3>},
        {"Form4", Make<tapirel::Form4>},
        {"frmAbout", Make<tapirel::frmAbout>},
    };
    for (const auto& [name, make] : windows) {
        configure(benchmark::RegisterBenchmark(
            (std::string("BM_OpenAndClose/") + name).c_str(),
            [name = std::string(name), make = make](benchmark::State& state) { OpenAndClose(state, name, make); }));
    }
    configure(benchmark::RegisterBenchmark("BM_KeyClickToReadout", BM_KeyClickToReadout));
    configure(benchmark::RegisterBenchmark("BM_ConversionClick", BM_ConversionClick));
    configure(
        benchmark::RegisterBenchmark("BM_SysInfoLookup", BM_SysInfoLookup)->ArgName("folderOnly")->Arg(0)->Arg(1));
}

}  // namespace

int main(int argc, char** argv) {
    // Headless unless the caller chose a platform (to watch it on a screen).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tapirel::InstallFrenchLanguage(app);
    tapirel::InstallFontSubstitutes();

    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
