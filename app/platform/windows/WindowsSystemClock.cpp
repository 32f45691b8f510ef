#include "app/platform/windows/WindowsSystemClock.h"

#include <chrono>
#include <string>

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

class WindowsSystemClock : public SystemClock {
public:
    explicit WindowsSystemClock(WindowsClockCalls calls) : calls_(std::move(calls)) {}

    LocalDateTime Now() override {
        const SYSTEMTIME now = calls_.getLocalTime();
        return {{now.wYear, now.wMonth, now.wDay}, now.wHour, now.wMinute, now.wSecond};
    }

    // Windows answers at once, so the reply comes before SetDate returns.
    void SetDate(const CalendarDate& date, DateChangeReply reply) override {
        DateChangeAnswer answer;
        try {
            answer = DateChangeAnswer::Took(Change(date));
        } catch (const DateChangeError& error) {
            answer = DateChangeAnswer::Refused(error);
        }
        reply(answer);
    }

private:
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
};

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

std::unique_ptr<SystemClock> CreateNativeSystemClock() {
    return CreateWindowsSystemClock({
        [] {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            return now;
        },
        [](const SYSTEMTIME& target) -> DWORD { return SetLocalTime(&target) ? ERROR_SUCCESS : GetLastError(); },
    });
}

}  // namespace tapirel
