#pragma once
#include "app/platform/BackendOnly.h"
// The Windows clock backend. Its two clock calls are a seam: the tests check
// the date change on stand-ins, so the machine's clock is never touched by
// them. Windows-only.
#include <windows.h>

#include <functional>
#include <memory>

#include "app/platform/SystemClock.h"

namespace tapirel {

// `now` moved to `date`: the same hour, minute, second and millisecond, the
// day of the week that goes with the new date. Throws DateChangeError for a
// day that does not exist (30 February) or a year SYSTEMTIME cannot hold
// (before 1601 or after 30827).
SYSTEMTIME SameTimeOnDate(const SYSTEMTIME& now, const CalendarDate& date);

struct WindowsClockCalls {
    std::function<SYSTEMTIME()> getLocalTime;
    // 0 when the clock was set, the Windows error otherwise.
    std::function<DWORD(const SYSTEMTIME&)> setLocalTime;
};

// The clock on `calls`; the privilege to change the time is really enabled
// on the process token around `setLocalTime`, and restored afterwards.
std::unique_ptr<SystemClock> CreateWindowsSystemClock(WindowsClockCalls calls);

}  // namespace tapirel
