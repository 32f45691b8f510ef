// The real windows on the real Windows backends, in the Wine prefix of the
// Windows test stage: the tools window starts Wine's own programs and says
// why it cannot start the ones Wine lacks, "Infos système..." finds the
// System Information tool through the registry values that Wine's reg.exe
// writes, and the date window reads Wine's clock and is refused the change.
// Under Wine only: on Windows it would start the tools and ask to change the
// machine's clock. Wine never sets the clock (its NtSetSystemTime refuses any
// change of more than half a second), so no date reaches a real clock.
#include <windows.h>
// After <windows.h>, which it needs.
#include <tlhelp32.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QtTest>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "about/SystemInformation.h"
#include "about/frmAbout.h"
#include "app/core/Diagnostics.h"
#include "app/core/PlatformServices.h"
#include "app/platform/NativePlatform.h"
#include "app/platform/windows/WindowsSystemClock.h"
#include "datetime/Form4.h"
#include "tests/support/GuiTest.h"
#include "tools/Form3.h"

namespace {

using tapirel::testing::OnNextModal;
using tapirel::testing::SeenMessage;

// How long a started Wine program may take to show its window, and a
// refused date change to be told (it may go through an elevated copy of
// the program first).
constexpr int kProgramWindowMs = 60000;
constexpr int kAnswerMs = 60000;

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::set<DWORD> ProcessesNamed(const wchar_t* name) {
    std::set<DWORD> found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name) == 0) found.insert(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return found;
}

struct WindowSearch {
    DWORD process = 0;
    bool found = false;
};

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->process && IsWindowVisible(window)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

// The process called `name` that was not running `before` and has shown a
// window within the time allowed, or 0. The event loop runs meanwhile, as
// the window that started it watches its first seconds.
DWORD AwaitNewProgramWindow(const wchar_t* name, const std::set<DWORD>& before) {
    QDeadlineTimer deadline(kProgramWindowMs);
    while (!deadline.hasExpired()) {
        for (const DWORD process : ProcessesNamed(name)) {
            if (before.count(process) != 0) continue;
            WindowSearch search{process};
            EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
            if (search.found) return process;
        }
        QTest::qWait(100);
    }
    return 0;
}

// Ends what a case started, so that the next case counts afresh.
void EndProcessesNamed(const wchar_t* name, const std::set<DWORD>& keep = {}) {
    for (const DWORD process : ProcessesNamed(name)) {
        if (keep.count(process) != 0) continue;
        const HANDLE handle = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process);
        if (handle == nullptr) continue;
        TerminateProcess(handle, 0);
        WaitForSingleObject(handle, 10000);
        CloseHandle(handle);
    }
}

// Runs Wine's reg.exe (what `wine reg` runs) with `arguments`; its exit
// status, or -1 when it did not start or end in time.
int RunReg(const std::wstring& arguments) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring program = std::wstring(system) + L"\\reg.exe";
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &started)) {
        return -1;
    }
    CloseHandle(started.hThread);
    DWORD status = static_cast<DWORD>(-1);
    if (WaitForSingleObject(started.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    return static_cast<int>(status);
}

const std::wstring kPathKey = LR"("HKLM\Software\Microsoft\Shared Tools\MSINFO")";
const std::wstring kFolderKey = LR"("HKLM\Software\Microsoft\Shared Tools Location")";

void ForgetSystemInformation() {
    // Absent values make reg.exe fail, which is as good.
    RunReg(L"delete " + kPathKey + L" /v PATH /f");
    RunReg(L"delete " + kFolderKey + L" /v MSINFO /f");
}

// The clock's diagnosis lines, which tell the elevated copy's answer.
std::mutex diagnosisMutex;
QStringList diagnosis;

void NoteDiagnosis(tapirel::DiagnosticTopic, std::string_view message) {
    std::lock_guard lock(diagnosisMutex);
    diagnosis << QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
}

QString LocalDateText(const SYSTEMTIME& now) {
    return QString::asprintf("%02u-%02u-%04u", now.wMonth, now.wDay, now.wYear);
}

QString LocalTimeText(const SYSTEMTIME& now) {
    return QString::asprintf("%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
}

SYSTEMTIME LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
}

}  // namespace

class WindowsEndToEndTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<tapirel::ProgramStarter> programs_ = tapirel::CreateNativeProgramStarter();
    std::unique_ptr<tapirel::RegistryApi> registry_ = tapirel::CreateNativeRegistry();
    std::unique_ptr<tapirel::FileProbe> files_ = tapirel::CreateNativeFileProbe();
    std::unique_ptr<tapirel::SystemClock> clock_ = ProgramClock();
    std::unique_ptr<tapirel::ProgramStarter> registryPrograms_ = tapirel::CreateNativeRegistryProgramStarter();
    tapirel::PlatformServices platform_{*programs_, *registry_, *files_, *clock_, *registryPrograms_};

    // The program's own clock, whose elevated copy is the program file
    // built beside this test rather than this test's file.
    static std::unique_ptr<tapirel::SystemClock> ProgramClock() {
        tapirel::WindowsClockCalls calls = tapirel::DirectWindowsClockCalls();
        calls.runElevated = [](const tapirel::CalendarDate& date, HWND owner) {
            return tapirel::RunElevatedDateChange(
                QStringLiteral(TAPIREL_PROGRAM_FILE).replace(QLatin1Char('/'), QLatin1Char('\\')).toStdWString(), date,
                owner, std::chrono::minutes(1));
        };
        return tapirel::CreateWindowsSystemClock(std::move(calls));
    }

    // Clicks `button` and answers the message box it opens (within the
    // time allowed: the box may come at once or after an answer from
    // elsewhere), noting what the box showed.
    static SeenMessage ClickAndReadMessage(QPushButton* button, QWidget* window) {
        auto seen = std::make_shared<SeenMessage>();
        OnNextModal(
            [seen](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (box == nullptr) {
                    modal->close();
                    return;
                }
                seen->shown = true;
                seen->text = box->text();
                seen->icon = box->icon();
                box->button(QMessageBox::Ok)->click();
            },
            window, kAnswerMs);
        button->click();
        // A box that never comes shows as `shown` false to the caller.
        static_cast<void>(QTest::qWaitFor([&] { return seen->shown; }, kAnswerMs));
        return *seen;
    }

private Q_SLOTS:
    void initTestCase() {
        if (!UnderWine()) {
            QSKIP("Under Wine only: on Windows this would start the tools and ask to change the machine's clock.");
        }
    }

    void cleanup() {
        EndProcessesNamed(L"regedit.exe");
        EndProcessesNamed(L"msinfo32.exe");
        ForgetSystemInformation();
    }

    // "Regedit" starts Wine's registry editor: a new process with a window,
    // and no message (a box that comes, at once or from the watch over the
    // program's first seconds, is noted and closed).
    void regeditStarts() {
        tapirel::Form3 window(platform_);
        window.show();
        const auto before = ProcessesNamed(L"regedit.exe");
        bool told = false;
        QTimer boxes;
        connect(&boxes, &QTimer::timeout, [&told] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                told = true;
                modal->close();
            }
        });
        boxes.start(20);
        window.Command(4)->click();
        QVERIFY2(AwaitNewProgramWindow(L"regedit.exe", before) != 0, "no regedit.exe window appeared");
        QVERIFY2(!told, "a message came instead of, or after, the program");
    }

    void missingProgramIsTold_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("message");
        QTest::newRow("file missing") << 1
                                      << QStringLiteral(
                                             "Impossible de démarrer «\u00A0Console WinXP\u00A0»\u00A0: le "
                                             "fichier est introuvable.");
        QTest::newRow("folder missing") << 3
                                        << QStringLiteral(
                                               "Impossible de démarrer «\u00A0Msconfig\u00A0»\u00A0: le "
                                               "dossier qui doit contenir le fichier est introuvable.");
    }

    // A button whose program Wine lacks says so, in the program's words.
    void missingProgramIsTold() {
        QFETCH(int, number);
        QFETCH(QString, message);
        tapirel::Form3 window(platform_);
        window.show();
        const SeenMessage seen = ClickAndReadMessage(window.Command(number), &window);
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, message);
        QCOMPARE(seen.icon, QMessageBox::Warning);
    }

    void systemInformation_data() {
        QTest::addColumn<QString>("regAdd");  // reg.exe's arguments; none: no value
        const QString msinfo = QStringLiteral(R"(C:\windows\system32\msinfo32.exe)");
        QTest::newRow("no value") << QString();
        QTest::newRow("MSINFO\\PATH") << QString::fromStdWString(kPathKey) +
                                             QStringLiteral(" /v PATH /t REG_SZ /d \"%1\" /f").arg(msinfo);
        QTest::newRow("Shared Tools Location\\MSINFO")
            << QString::fromStdWString(kFolderKey) +
                   QStringLiteral(R"( /v MSINFO /t REG_SZ /d "C:\windows\system32" /f)");
    }

    // "Infos système..." starts Wine's System Information tool where the
    // registry says where it is, and says it is unavailable where not.
    void systemInformation() {
        QFETCH(QString, regAdd);
        ForgetSystemInformation();
        if (!regAdd.isEmpty()) QCOMPARE(RunReg(L"add " + regAdd.toStdWString()), 0);
        tapirel::frmAbout about(platform_);
        about.show();
        const auto before = ProcessesNamed(L"msinfo32.exe");
        if (regAdd.isEmpty()) {
            const SeenMessage seen = ClickAndReadMessage(about.cmdSysInfo(), &about);
            QVERIFY(seen.shown);
            QCOMPARE(seen.text, QString::fromUtf8(tapirel::kSysInfoUnavailable));
            QVERIFY(ProcessesNamed(L"msinfo32.exe") == before);
        } else {
            about.cmdSysInfo()->click();
            QVERIFY2(AwaitNewProgramWindow(L"msinfo32.exe", before) != 0, "no msinfo32.exe window appeared");
        }
    }

    // "Date ?" and "Heure ?" show Wine's clock, which is the machine's.
    void dateAndTimeShown() {
        tapirel::Form4 window(platform_);
        window.show();
        SYSTEMTIME before = LocalNow();
        window.Command1()->click();
        SYSTEMTIME after = LocalNow();
        QVERIFY2(window.Label1()->text() == LocalDateText(before) || window.Label1()->text() == LocalDateText(after),
                 qPrintable(window.Label1()->text()));
        before = LocalNow();
        window.Command2()->click();
        after = LocalNow();
        QVERIFY2(window.Label2()->text() == LocalTimeText(before) || window.Label2()->text() == LocalTimeText(after),
                 qPrintable(window.Label2()->text()));
    }

    // A new date a year away is refused, as Wine refuses every change of
    // the clock: first to this program, then to its elevated copy, which
    // Wine starts through the same ShellExecuteExW "runas" as Windows. The
    // window says the authorisation was not given.
    void dateChangeRefused() {
        tapirel::SetDiagnosticSink(NoteDiagnosis);
        tapirel::Form4 window(platform_);
        window.show();
        const SYSTEMTIME now = LocalNow();
        const QString typed = QStringLiteral("15/06/%1").arg(now.wYear + 1);
        auto seen = std::make_shared<SeenMessage>();
        bool sawInputBox = false;
        OnNextModal(
            [&sawInputBox, seen, typed](QWidget* modal) {
                auto* input = modal->findChild<QLineEdit*>();
                if (input == nullptr) {
                    modal->close();
                    return;
                }
                sawInputBox = true;
                OnNextModal(
                    [seen](QWidget* next) {
                        auto* box = qobject_cast<QMessageBox*>(next);
                        if (box == nullptr) {
                            next->close();
                            return;
                        }
                        seen->shown = true;
                        seen->text = box->text();
                        seen->icon = box->icon();
                        box->button(QMessageBox::Ok)->click();
                    },
                    modal, kAnswerMs);
                input->setText(typed);
                auto* ok = modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
                ok->click();
            },
            &window);
        window.Command3()->click();
        QVERIFY(sawInputBox);
        QTRY_VERIFY_WITH_TIMEOUT(seen->shown, kAnswerMs);
        QCOMPARE(seen->text, tapirel::DateRefusalMessage(tapirel::DateChangeRefusal::NotAuthorised));
        QCOMPARE(seen->icon, QMessageBox::Warning);
        QCOMPARE(LocalNow().wYear, now.wYear);
        tapirel::SetDiagnosticSink(nullptr);
        const QString notAuthorised = QString::number(tapirel::DateChangeExitStatus(
            tapirel::DateChangeAnswer::Refused(tapirel::DateChangeRefusal::NotAuthorised, "")));
        QVERIFY2(
            diagnosis.filter(QStringLiteral("elevated copy answered with exit status ") + notAuthorised).size() == 1,
            qPrintable(diagnosis.join(QLatin1Char('\n'))));
        // The copy's own reason, which it has no log of its own to write to,
        // reached this program's: Wine's refusal of its clock change.
        QVERIFY2(diagnosis
                         .filter(QStringLiteral("the elevated copy told: window-free date change: La date du "
                                                "système n'a pas été changée"))
                         .size() == 1,
                 qPrintable(diagnosis.join(QLatin1Char('\n'))));
    }
};

TAPIREL_GUI_TEST_MAIN(WindowsEndToEndTest)
#include "EndToEndTest.moc"
