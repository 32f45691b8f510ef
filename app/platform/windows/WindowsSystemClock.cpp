#include "app/platform/windows/WindowsSystemClock.h"

// After <windows.h>, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "app/core/Diagnostics.h"
#include "app/platform/NativePlatform.h"
#include "app/platform/windows/WindowsText.h"

namespace tapirel {
namespace {

[[noreturn]] void Refuse(DateChangeRefusal reason, const std::string& detail) {
    throw DateChangeError(reason, "La date du système n'a pas été changée : " + detail);
}

[[noreturn]] void RefuseWithError(DWORD error) {
    switch (error) {
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_ACCESS_DENIED:
            Refuse(DateChangeRefusal::NotAuthorised, windows::WindowsErrorText(error));
        case ERROR_INVALID_PARAMETER:
            Refuse(DateChangeRefusal::OutOfRange, windows::WindowsErrorText(error));
        default:
            Refuse(DateChangeRefusal::Failed, windows::WindowsErrorText(error));
    }
}

// The right to change the clock is held by the token but off by default; it
// is switched on for the one change only and put back as it was.
class TimePrivilege {
public:
    TimePrivilege() {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_)) {
            RefuseWithError(GetLastError());
        }
        TOKEN_PRIVILEGES wanted{};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        DWORD previousSize = 0;
        if (!LookupPrivilegeValueW(nullptr, L"SeSystemtimePrivilege",  // SE_SYSTEMTIME_NAME
                                   &wanted.Privileges[0].Luid) ||
            !AdjustTokenPrivileges(token_, FALSE, &wanted, sizeof previous_, &previous_, &previousSize)) {
            const DWORD error = GetLastError();
            CloseHandle(token_);
            RefuseWithError(error);
        }
        // AdjustTokenPrivileges succeeds even when the token lacks the right.
        if (GetLastError() == ERROR_NOT_ALL_ASSIGNED) {
            CloseHandle(token_);
            Refuse(DateChangeRefusal::NotAuthorised, "le droit de changer l'heure n'est pas accordé à cet utilisateur");
        }
    }
    ~TimePrivilege() {
        // `previous_` lists only what the call changed: nothing when the
        // right was already on.
        AdjustTokenPrivileges(token_, FALSE, &previous_, 0, nullptr, nullptr);
        CloseHandle(token_);
    }
    TimePrivilege(const TimePrivilege&) = delete;
    TimePrivilege& operator=(const TimePrivilege&) = delete;

private:
    HANDLE token_ = nullptr;
    TOKEN_PRIVILEGES previous_{};
};

// The answer of an elevated copy, handed from the thread that waited for
// it to the thread that asked. `window` is that thread's hidden window; it
// is null once the answer is no longer wanted (given, timed out, or the
// clock gone), and only then may the waiting thread find it so.
struct ElevationRequest {
    std::mutex mutex;
    HWND window = nullptr;
    ElevatedRun run;
};

constexpr UINT kElevationAnswered = WM_APP + 1;
constexpr UINT_PTR kElevationTimer = 1;

// The class of the hidden windows that wait for elevated copies.
const wchar_t* ElevationWindowClass();

DateChangeAnswer AnswerOf(const ElevatedRun& run, const DateChangeAnswer& refused) {
    switch (run.outcome) {
        case ElevatedRun::Outcome::Answered:
            return DateChangeFromExitStatus(run.exitStatus);
        case ElevatedRun::Outcome::Declined:
            // The same refusal as without the prompt: the right was not given.
            return DateChangeAnswer::Refused(DateChangeRefusal::NotAuthorised,
                                             refused.detail + " ; l'élévation a été refusée");
        case ElevatedRun::Outcome::NotStarted:
            return DateChangeAnswer::Refused(
                DateChangeRefusal::NotAuthorised,
                refused.detail + " ; la copie élevée n'a pas démarré (" + windows::WindowsErrorText(run.error) + ")");
        case ElevatedRun::Outcome::NoAnswer:
            break;
    }
    return DateChangeAnswer::Refused(DateChangeRefusal::NoAnswer, "la copie élevée n'a pas répondu à temps");
}

class WindowsSystemClock : public SystemClock {
public:
    explicit WindowsSystemClock(WindowsClockCalls calls) : calls_(std::move(calls)) {}

    ~WindowsSystemClock() override {
        // Pending answers are dropped: their replies are never called.
        for (HWND window : pending_) Forget(window);
    }

    WindowsSystemClock(const WindowsSystemClock&) = delete;
    WindowsSystemClock& operator=(const WindowsSystemClock&) = delete;

    LocalDateTime Now() override {
        const SYSTEMTIME now = calls_.getLocalTime();
        return {{now.wYear, now.wMonth, now.wDay}, now.wHour, now.wMinute, now.wSecond};
    }

    // Windows answers at once, so the reply comes before SetDate returns;
    // unless the change needs the elevated copy, which answers later.
    void SetDate(const CalendarDate& date, NativeWindowId askingWindow, DateChangeReply reply) override {
        DateChangeAnswer answer;
        try {
            answer = DateChangeAnswer::Took(Change(date));
        } catch (const DateChangeError& error) {
            answer = DateChangeAnswer::Refused(error);
        }
        if (answer.refusal != DateChangeRefusal::NotAuthorised || !calls_.runElevated) {
            reply(answer);
            return;
        }
        Diagnose(DiagnosticTopic::Clock, "refused for want of the right (" + answer.detail +
                                             "): the program asks for it through an elevated copy");
        AskElevatedCopy(date, reinterpret_cast<HWND>(askingWindow), std::move(reply), std::move(answer));
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kElevationAnswered || (message == WM_TIMER && wParam == kElevationTimer)) {
            KillTimer(window, kElevationTimer);
            auto* pending = reinterpret_cast<Pending*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (pending != nullptr) pending->clock->Finish(window, *pending, message == kElevationAnswered);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

private:
    struct Pending {
        WindowsSystemClock* clock;
        std::shared_ptr<ElevationRequest> request;
        DateChangeReply reply;
        DateChangeAnswer refused;  // the direct change's refusal
    };

    // From the hidden window of one request: its answer, or its time is up.
    void Finish(HWND window, Pending& pendingRef, bool answered) {
        Pending* pending = &pendingRef;
        ElevatedRun run;
        run.outcome = ElevatedRun::Outcome::NoAnswer;
        {
            std::lock_guard lock(pending->request->mutex);
            if (answered) run = pending->request->run;
            pending->request->window = nullptr;
        }
        const DateChangeAnswer answer = AnswerOf(run, pending->refused);
        // What the copy itself saw, told here since it has no log of its own.
        for (std::size_t start = 0; start < run.said.size();) {
            std::size_t end = run.said.find('\n', start);
            if (end == std::string::npos) end = run.said.size();
            Diagnose(DiagnosticTopic::Clock, "the elevated copy told: " + run.said.substr(start, end - start));
            start = end + 1;
        }
        Diagnose(DiagnosticTopic::Clock, answered ? "the elevated copy answered with exit status " +
                                                        std::to_string(run.exitStatus) + " (outcome " +
                                                        std::to_string(static_cast<int>(run.outcome)) + ")"
                                                  : std::string("the elevated copy gave no answer in time"));
        DateChangeReply reply = std::move(pending->reply);
        pending_.erase(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
        delete pending;
        // Last: the reply may end whatever owns this clock.
        reply(answer);
    }

    void AskElevatedCopy(const CalendarDate& date, HWND owner, DateChangeReply reply, DateChangeAnswer refused) {
        const HWND window = CreateWindowExW(0, ElevationWindowClass(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                            GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr) {
            Diagnose(DiagnosticTopic::Clock,
                     "no window to wait for the elevated copy: " + windows::WindowsErrorText(GetLastError()));
            reply(refused);
            return;
        }
        auto request = std::make_shared<ElevationRequest>();
        request->window = window;
        auto* pending = new Pending{this, request, std::move(reply), std::move(refused)};
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pending));
        pending_.insert(window);
        SetTimer(window, kElevationTimer, static_cast<UINT>(calls_.elevatedAnswerLimit.count()), nullptr);
        // The thread waits for the user's answer to Windows' prompt and for
        // the copy; it holds nothing of the clock, which may go before it.
        std::thread([request, run = calls_.runElevated, date, owner] {
            const ElevatedRun result = run(date, owner);
            std::lock_guard lock(request->mutex);
            request->run = result;
            if (request->window != nullptr) PostMessageW(request->window, kElevationAnswered, 0, 0);
        }).detach();
    }

    // Drops the request of `window` without replying.
    static void Forget(HWND window) {
        auto* pending = reinterpret_cast<Pending*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (pending != nullptr) {
            std::lock_guard lock(pending->request->mutex);
            pending->request->window = nullptr;
        }
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
        delete pending;
    }

    DateChangeResult Change(const CalendarDate& date) {
        const SYSTEMTIME target = SameTimeOnDate(calls_.getLocalTime(), date);
        TimePrivilege privilege;
        // Windows turns local time into UTC with the daylight saving rule in
        // force before the change; the second call applies the rule of the
        // new date, as the SetLocalTime documentation asks.
        if (const DWORD error = calls_.setLocalTime(target); error != ERROR_SUCCESS) RefuseWithError(error);
        if (const DWORD error = calls_.setLocalTime(target); error != ERROR_SUCCESS) {
            // The first call has moved the clock: saying the date was not
            // changed would be false. Only the time of day may be off, by
            // the difference between the two dates' daylight saving rules.
            Diagnose(DiagnosticTopic::Clock,
                     "SetLocalTime failed on the second call, after the first moved the clock: " +
                         windows::WindowsErrorText(error));
            return DateChangeResult::TimeOfDayUnsure;
        }
        return DateChangeResult::Done;
    }

    WindowsClockCalls calls_;
    std::set<HWND> pending_;
};

const wchar_t* ElevationWindowClass() {
    static const wchar_t* const name = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowsSystemClock::WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TapirelElevatedDateChange";
        RegisterClassExW(&windowClass);
        return windowClass.lpszClassName;
    }();
    return name;
}

}  // namespace

SYSTEMTIME SameTimeOnDate(const SYSTEMTIME& now, const CalendarDate& date) {
    using namespace std::chrono;
    const bool inRange = date.year >= 1601 && date.year <= 30827 && date.month >= 1 && date.month <= 12 &&
                         date.day >= 1 && date.day <= 31;
    const year_month_day day = inRange ? year_month_day{year{date.year}, month{static_cast<unsigned>(date.month)},
                                                        std::chrono::day{static_cast<unsigned>(date.day)}}
                                       : year_month_day{};
    if (!inRange || !day.ok()) {
        Refuse(DateChangeRefusal::OutOfRange, "le " + std::to_string(date.day) + "/" + std::to_string(date.month) +
                                                  "/" + std::to_string(date.year) +
                                                  " n'existe pas dans le calendrier de Windows");
    }
    SYSTEMTIME moved = now;
    moved.wYear = static_cast<WORD>(date.year);
    moved.wMonth = static_cast<WORD>(date.month);
    moved.wDay = static_cast<WORD>(date.day);
    moved.wDayOfWeek = static_cast<WORD>(weekday{sys_days{day}}.c_encoding());  // 0 is Sunday, as in SYSTEMTIME
    return moved;
}

std::unique_ptr<SystemClock> CreateWindowsSystemClock(WindowsClockCalls calls) {
    return std::make_unique<WindowsSystemClock>(std::move(calls));
}

WindowsClockCalls DirectWindowsClockCalls() {
    return {
        [] {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            return now;
        },
        [](const SYSTEMTIME& target) -> DWORD { return SetLocalTime(&target) ? ERROR_SUCCESS : GetLastError(); },
    };
}

std::wstring SetDateArguments(const CalendarDate& date) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d-%02d-%02d", date.year, date.month, date.day);
    return std::wstring(kSetDateOption.begin(), kSetDateOption.end()) + L" " + text;
}

std::optional<CalendarDate> ParseSetDateArgument(std::string_view text) {
    // YYYY-MM-DD exactly, digits only: what SetDateArguments writes.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int fields[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < lengths[i]; ++k) {
            const char c = text[starts[i] + k];
            if (c < '0' || c > '9') return std::nullopt;
            fields[i] = fields[i] * 10 + (c - '0');
        }
    }
    return CalendarDate{fields[0], fields[1], fields[2]};
}

namespace {
// An answer is this tag with the answer's number in the low bits. Bit 29 is
// the one Windows leaves to applications: none of its own statuses (0, 1
// for a process ended from outside, 259 for one still running, 0xC... for
// a crash) has it, and neither has what an ordinary program returns.
constexpr DWORD kAnswerTag = 0x2A7E0000;
constexpr DWORD kAnswerTagMask = 0xFFFF0000;
constexpr DWORD kTookDone = 0;
constexpr DWORD kTookTimeOfDayUnsure = 1;
constexpr DWORD kRefusedBase = 16;
constexpr DateChangeRefusal kRefusals[] = {
    DateChangeRefusal::NotAuthorised, DateChangeRefusal::AutomaticTimeSync, DateChangeRefusal::NoService,
    DateChangeRefusal::OutOfRange,    DateChangeRefusal::NoAnswer,          DateChangeRefusal::Failed,
};
constexpr DWORD kRefusalCount = sizeof kRefusals / sizeof kRefusals[0];

// The most the copy writes to the asking program's pipe, well inside the
// pipe's buffer: the copy never waits for a reader, which only reads once
// the copy has ended.
constexpr DWORD kDiagnosisLimit = 4096;
constexpr DWORD kDiagnosisPipeBuffer = 2 * kDiagnosisLimit;
constexpr std::string_view kDiagnosisPipePrefix = "\\\\.\\pipe\\tapirel-xp-";

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}
}  // namespace

DWORD DateChangeExitStatus(const DateChangeAnswer& answer) {
    if (!answer.refusal) {
        return kAnswerTag | (answer.result == DateChangeResult::TimeOfDayUnsure ? kTookTimeOfDayUnsure : kTookDone);
    }
    for (DWORD i = 0; i < kRefusalCount; ++i) {
        if (kRefusals[i] == *answer.refusal) return kAnswerTag | (kRefusedBase + i);
    }
    return kAnswerTag | (kRefusedBase + kRefusalCount - 1);
}

DateChangeAnswer DateChangeFromExitStatus(DWORD status) {
    if ((status & kAnswerTagMask) == kAnswerTag) {
        const DWORD code = status & ~kAnswerTagMask;
        if (code == kTookDone) return DateChangeAnswer::Took(DateChangeResult::Done);
        if (code == kTookTimeOfDayUnsure) return DateChangeAnswer::Took(DateChangeResult::TimeOfDayUnsure);
        if (code >= kRefusedBase && code < kRefusedBase + kRefusalCount) {
            return DateChangeAnswer::Refused(kRefusals[code - kRefusedBase],
                                             "refusé par la copie élevée (code " + Hex(status) + ")");
        }
    }
    return DateChangeAnswer::Refused(DateChangeRefusal::Failed,
                                     "la copie élevée s'est arrêtée sans répondre (code " + Hex(status) + ")");
}

std::wstring DiagnosisPipeName() {
    static std::atomic<unsigned long> counter{0};
    wchar_t name[96];
    std::swprintf(name, 96, L"\\\\.\\pipe\\tapirel-xp-%lu-%lu-%llu", GetCurrentProcessId(), ++counter,
                  static_cast<unsigned long long>(GetTickCount64()));
    return name;
}

bool IsDiagnosisPipeName(std::string_view name) {
    if (name.size() <= kDiagnosisPipePrefix.size() || name.size() > 96 ||
        name.substr(0, kDiagnosisPipePrefix.size()) != kDiagnosisPipePrefix) {
        return false;
    }
    for (const char c : name.substr(kDiagnosisPipePrefix.size())) {
        if (!(c == '-' || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

namespace {

// The asking program's end of the diagnosis pipe: the elevated copy writes,
// this side reads what is there once the copy has ended.
class DiagnosisPipe {
public:
    DiagnosisPipe() : name_(DiagnosisPipeName()) {
        // Only one instance, made here first (a pipe someone else made
        // under this name is not ours), and no client from another machine.
        handle_ = CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                   kDiagnosisPipeBuffer, 0, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) {
            Diagnose(DiagnosticTopic::Clock,
                     "no pipe for the elevated copy's diagnosis: " + windows::WindowsErrorText(GetLastError()));
        }
    }
    ~DiagnosisPipe() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    DiagnosisPipe(const DiagnosisPipe&) = delete;
    DiagnosisPipe& operator=(const DiagnosisPipe&) = delete;

    // The copy's arguments for it; none without a pipe.
    std::wstring Arguments() const {
        if (handle_ == INVALID_HANDLE_VALUE) return {};
        return L" " + std::wstring(kDiagnosisPipeOption.begin(), kDiagnosisPipeOption.end()) + L" " + name_;
    }

    // What is in the pipe now, without waiting: nothing when no copy ever
    // connected.
    std::string Drain() const {
        std::string text;
        if (handle_ == INVALID_HANDLE_VALUE) return text;
        char buffer[512];
        while (text.size() < kDiagnosisPipeBuffer) {
            DWORD available = 0;
            if (!PeekNamedPipe(handle_, nullptr, 0, nullptr, &available, nullptr) || available == 0) break;
            DWORD read = 0;
            const DWORD wanted = available < sizeof buffer ? available : static_cast<DWORD>(sizeof buffer);
            if (!ReadFile(handle_, buffer, wanted, &read, nullptr) || read == 0) break;
            text.append(buffer, read);
        }
        return text;
    }

private:
    std::wstring name_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace

ElevatedRun RunElevatedDateChange(const std::wstring& program, const CalendarDate& date, HWND owner,
                                  std::chrono::milliseconds limit) {
    // The shell's verbs may go through COM; this thread is the copy's own.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const DiagnosisPipe diagnosis;
    const std::wstring parameters = SetDateArguments(date) + diagnosis.Arguments();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The process handle to wait on; no message box of the shell's own, the
    // caller tells; done before returning.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    // Windows' prompt belongs to the window the change was asked from: it
    // comes to the front over it instead of waiting in the taskbar.
    info.hwnd = owner != nullptr && IsWindow(owner) ? owner : nullptr;
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    ElevatedRun run;
    if (!ShellExecuteExW(&info)) {
        const DWORD error = GetLastError();
        run.outcome = error == ERROR_CANCELLED ? ElevatedRun::Outcome::Declined : ElevatedRun::Outcome::NotStarted;
        run.error = error;
    } else if (info.hProcess == nullptr) {
        run.outcome = ElevatedRun::Outcome::NotStarted;
        run.error = ERROR_INVALID_HANDLE;
    } else {
        DWORD status = 0;
        if (WaitForSingleObject(info.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(info.hProcess, &status)) {
            run.outcome = ElevatedRun::Outcome::Answered;
            run.exitStatus = status;
        } else {
            run.outcome = ElevatedRun::Outcome::NoAnswer;
        }
        CloseHandle(info.hProcess);
        run.said = diagnosis.Drain();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return run;
}

std::unique_ptr<SystemClock> CreateNativeSystemClock() {
    WindowsClockCalls calls = DirectWindowsClockCalls();
    // The elevated copy is this very program file.
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    calls.runElevated = [self](const CalendarDate& date, HWND owner) {
        return RunElevatedDateChange(self, date, owner, std::chrono::minutes(1));
    };
    return CreateWindowsSystemClock(std::move(calls));
}

namespace {

// The copy's end of the diagnosis pipe. The copy has one thread, and the
// sink is a plain function: the handle and what is left to write are the
// copy's, for its one run.
HANDLE g_diagnosisPipe = INVALID_HANDLE_VALUE;
DWORD g_diagnosisLeft = 0;

void WriteToDiagnosisPipe(DiagnosticTopic, std::string_view message) {
    std::string line(message.substr(0, g_diagnosisLeft > 0 ? g_diagnosisLeft - 1 : 0));
    if (line.empty()) return;
    line += '\n';
    DWORD written = 0;
    if (WriteFile(g_diagnosisPipe, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
        g_diagnosisLeft -= written;
    } else {
        g_diagnosisLeft = 0;
    }
}

// Opens the asking program's pipe when the arguments name one. Opened for
// writing only, and such that the asking program, which runs with fewer
// rights, can never act with this copy's rights through it.
void OpenDiagnosisPipe(int argc, char* argv[]) {
    if (argc != 5 || argv[3] != kDiagnosisPipeOption || !IsDiagnosisPipeName(argv[4])) return;
    const std::wstring name(argv[4], argv[4] + std::strlen(argv[4]));
    g_diagnosisPipe = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (g_diagnosisPipe == INVALID_HANDLE_VALUE) return;
    g_diagnosisLeft = kDiagnosisLimit;
    SetDiagnosticSink(&WriteToDiagnosisPipe);
}

}  // namespace

std::optional<int> RunWindowFreeCommand(int argc, char* argv[]) {
    if (argc < 2 || argv[1] != kSetDateOption) return std::nullopt;
    OpenDiagnosisPipe(argc, argv);
    const bool wellFormed = argc == 3 || (argc == 5 && argv[3] == kDiagnosisPipeOption);
    const std::optional<CalendarDate> date = wellFormed ? ParseSetDateArgument(argv[2]) : std::nullopt;
    DateChangeAnswer answer = DateChangeAnswer::Refused(DateChangeRefusal::Failed, "no date given");
    if (date) {
        // The direct calls: this copy never asks for elevation again, so
        // its answer comes before SetDate returns.
        CreateWindowsSystemClock(DirectWindowsClockCalls())
            ->SetDate(*date, 0, [&answer](const DateChangeAnswer& given) { answer = given; });
    }
    const DWORD status = DateChangeExitStatus(answer);
    Diagnose(DiagnosticTopic::Clock,
             "window-free date change: " + (answer.refusal ? answer.detail : std::string("the date was changed")) +
                 " (exit status " + Hex(status) + ")");
    if (g_diagnosisPipe != INVALID_HANDLE_VALUE) {
        SetDiagnosticSink(nullptr);
        CloseHandle(g_diagnosisPipe);
        g_diagnosisPipe = INVALID_HANDLE_VALUE;
    }
    return static_cast<int>(status);
}

}  // namespace tapirel
