#pragma once
#include "app/platform/BackendOnly.h"
// The Windows clock backend. Its two clock calls are a seam: the tests check
// the date change on stand-ins, so the machine's clock is never touched by
// them. Windows-only.
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/SystemClock.h"

namespace tapirel {

// `now` moved to `date`: the same hour, minute, second and millisecond, the
// day of the week that goes with the new date. Throws DateChangeError for a
// day that does not exist (30 February) or a year SYSTEMTIME cannot hold
// (before 1601 or after 30827).
SYSTEMTIME SameTimeOnDate(const SYSTEMTIME& now, const CalendarDate& date);

// How one run of the program's elevated copy went (RunElevatedDateChange).
struct ElevatedRun {
    enum class Outcome {
        Answered,    // it ran and ended: `exitStatus` says how the change went
        Declined,    // the user said no to Windows' prompt
        NotStarted,  // Windows did not start it: `error`
        NoAnswer,    // it did not end within its time: the change may still happen
    };
    Outcome outcome = Outcome::NotStarted;
    DWORD exitStatus = 0;
    DWORD error = 0;
    // What the copy told its diagnosis, for the asking program's; lines
    // ending with "\n".
    std::string said;
};

struct WindowsClockCalls {
    std::function<SYSTEMTIME()> getLocalTime;
    // 0 when the clock was set, the Windows error otherwise.
    std::function<DWORD(const SYSTEMTIME&)> setLocalTime;
    // Has an elevated copy of the program set the date (Windows asks the
    // user first), waiting for its answer; run on a thread of its own, as it
    // waits for the user. Empty: a change refused for want of the right
    // stays refused (the elevated copy itself never asks again).
    // `owner` is the window the change was asked from, for Windows' prompt.
    std::function<ElevatedRun(const CalendarDate&, HWND owner)> runElevated = {};
    // How long the window waits for the elevated copy, prompt included;
    // then the answer is NoAnswer, and a later one is dropped.
    std::chrono::milliseconds elevatedAnswerLimit = std::chrono::minutes(2);
};

// The clock on `calls`; the privilege to change the time is really enabled
// on the process token around `setLocalTime`, and restored afterwards. A
// change refused for want of that right goes to `runElevated` when there is
// one, on a thread of its own; its answer comes back to the thread that
// asked through a hidden window of that thread, so that thread's message
// loop (Qt's event loop) delivers it. A clock destroyed first never replies.
std::unique_ptr<SystemClock> CreateWindowsSystemClock(WindowsClockCalls calls);

// The direct clock calls: GetLocalTime and SetLocalTime, with no elevation.
WindowsClockCalls DirectWindowsClockCalls();

// The window-free mode of the elevated copy: its command line, and how its
// exit status carries the answer back. Each answer is a status no ordinary
// ending gives (the program's tag in the high bits): 0 is what a program
// returns that ran to its end without knowing the option, 1 what Windows
// gives a process ended from outside (taskkill /F, the Task Manager), and a
// crash gives an error status (0xC...). Any status but an answer reads as a
// refusal: the copy ended without answering.
inline constexpr std::string_view kSetDateOption = "--set-date";
// Followed by the name of a pipe of the asking program's, where the copy
// writes its diagnosis; only a name of the form DiagnosisPipeName makes
// is opened, and only for writing.
inline constexpr std::string_view kDiagnosisPipeOption = "--diagnosis-pipe";
std::wstring SetDateArguments(const CalendarDate& date);
std::optional<CalendarDate> ParseSetDateArgument(std::string_view text);
DWORD DateChangeExitStatus(const DateChangeAnswer& answer);
DateChangeAnswer DateChangeFromExitStatus(DWORD status);
// "\\.\pipe\tapirel-xp-<process>-<number>", new at each call.
std::wstring DiagnosisPipeName();
bool IsDiagnosisPipeName(std::string_view name);

// Starts `program` elevated (ShellExecuteExW with the "runas" verb, which
// makes Windows ask the user, in a prompt owned by `owner`) in the
// window-free mode for `date`, and waits up to `limit` for it to end. What
// the copy tells its diagnosis comes back in `said`.
ElevatedRun RunElevatedDateChange(const std::wstring& program, const CalendarDate& date, HWND owner,
                                  std::chrono::milliseconds limit);

}  // namespace tapirel
