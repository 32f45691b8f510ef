#include "app/platform/windows/WindowsSystemClock.h"

// After <windows.h>, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "app/platform/Diagnostics.h"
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
    void SetDate(const CalendarDate& date, DateChangeReply reply) override {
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
        AskElevatedCopy(date, std::move(reply), std::move(answer));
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

    void AskElevatedCopy(const CalendarDate& date, DateChangeReply reply, DateChangeAnswer refused) {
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
        std::thread([request, run = calls_.runElevated, date] {
            const ElevatedRun result = run(date);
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

// 0 and 1: the change was made; 16 and up: refused, by reason. Windows
// gives a crashed program a status far above these.
namespace {
constexpr DWORD kTookDone = 0;
constexpr DWORD kTookTimeOfDayUnsure = 1;
constexpr DWORD kRefusedBase = 16;
constexpr DateChangeRefusal kRefusals[] = {
    DateChangeRefusal::NotAuthorised, DateChangeRefusal::AutomaticTimeSync, DateChangeRefusal::NoService,
    DateChangeRefusal::OutOfRange,    DateChangeRefusal::NoAnswer,          DateChangeRefusal::Failed,
};
constexpr DWORD kRefusalCount = sizeof kRefusals / sizeof kRefusals[0];
}  // namespace

DWORD DateChangeExitStatus(const DateChangeAnswer& answer) {
    if (!answer.refusal) {
        return answer.result == DateChangeResult::TimeOfDayUnsure ? kTookTimeOfDayUnsure : kTookDone;
    }
    for (DWORD i = 0; i < kRefusalCount; ++i) {
        if (kRefusals[i] == *answer.refusal) return kRefusedBase + i;
    }
    return kRefusedBase + kRefusalCount - 1;
}

DateChangeAnswer DateChangeFromExitStatus(DWORD status) {
    if (status == kTookDone) return DateChangeAnswer::Took(DateChangeResult::Done);
    if (status == kTookTimeOfDayUnsure) return DateChangeAnswer::Took(DateChangeResult::TimeOfDayUnsure);
    if (status >= kRefusedBase && status < kRefusedBase + kRefusalCount) {
        return DateChangeAnswer::Refused(kRefusals[status - kRefusedBase],
                                         "refusé par la copie élevée (code " + std::to_string(status) + ")");
    }
    return DateChangeAnswer::Refused(DateChangeRefusal::Failed,
                                     "la copie élevée s'est arrêtée sur le code inattendu " + std::to_string(status));
}

ElevatedRun RunElevatedDateChange(const std::wstring& program, const CalendarDate& date,
                                  std::chrono::milliseconds limit) {
    // The shell's verbs may go through COM; this thread is the copy's own.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring parameters = SetDateArguments(date);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The process handle to wait on; no message box of the shell's own, the
    // caller tells; done before returning.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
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
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return run;
}

std::unique_ptr<SystemClock> CreateNativeSystemClock() {
    WindowsClockCalls calls = DirectWindowsClockCalls();
    // The elevated copy is this very program file.
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    calls.runElevated = [self](const CalendarDate& date) {
        return RunElevatedDateChange(self, date, std::chrono::minutes(1));
    };
    return CreateWindowsSystemClock(std::move(calls));
}

std::optional<int> RunWindowFreeCommand(int argc, char* argv[]) {
    if (argc < 2 || argv[1] != kSetDateOption) return std::nullopt;
    const std::optional<CalendarDate> date = argc == 3 ? ParseSetDateArgument(argv[2]) : std::nullopt;
    DateChangeAnswer answer = DateChangeAnswer::Refused(DateChangeRefusal::Failed, "no date given");
    if (date) {
        // The direct calls: this copy never asks for elevation again, so
        // its answer comes before SetDate returns.
        CreateWindowsSystemClock(DirectWindowsClockCalls())->SetDate(*date, [&answer](const DateChangeAnswer& given) {
            answer = given;
        });
    }
    Diagnose(DiagnosticTopic::Clock, "window-free date change: " + answer.detail);
    return static_cast<int>(DateChangeExitStatus(answer));
}

}  // namespace tapirel
