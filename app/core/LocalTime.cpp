/*
 * Converts between local wall-clock readings and UTC seconds. A wall reading is turned into
 * seconds as if it were UTC, so comparing it with std::localtime's reading of an instant gives the
 * offset. UtcSecondsFromLocal tries the offsets found a day on either side, and
 * DateChangeShiftSeconds builds on it.
 */
#include "app/core/LocalTime.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace tapirel {

namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

std::int64_t DaysSinceEpoch(const CalendarDate& date) {
    const std::chrono::year_month_day ymd{std::chrono::year{date.year},
                                          std::chrono::month{static_cast<unsigned>(date.month)},
                                          std::chrono::day{static_cast<unsigned>(date.day)}};
    // Days since 1970-01-01 in the proleptic Gregorian calendar, negative before it.
    return std::chrono::sys_days{ymd}.time_since_epoch().count();
}

// The wall-clock reading taken as if it were UTC.
std::int64_t WallSeconds(const LocalDateTime& local) {
    return DaysSinceEpoch(local.date) * kSecondsPerDay + local.hour * 3600 + local.minute * 60 + local.second;
}

LocalDateTime FromWallSeconds(std::int64_t wall) {
    std::int64_t days = wall / kSecondsPerDay;
    std::int64_t rest = wall % kSecondsPerDay;
    // Floor division: -1 gives day -1 at 23:59:59, not day 0 at a negative time.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
    return {{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
             static_cast<int>(static_cast<unsigned>(ymd.day()))},
            static_cast<int>(rest / 3600),
            static_cast<int>(rest / 60 % 60),
            static_cast<int>(rest % 60)};
}

}  // namespace

int UtcOffsetAt(std::int64_t utcSeconds) {
    const auto instant = static_cast<std::time_t>(utcSeconds);
    const std::tm* local = std::localtime(&instant);
    // Beyond what the C library can convert: no zone rules, so no offset.
    if (local == nullptr) return 0;
    const LocalDateTime wall{
        {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday}, local->tm_hour, local->tm_min, local->tm_sec};
    // The offset is wall minus UTC: an instant of 0 read as 01:00:00 in Paris gives 3600.
    return static_cast<int>(WallSeconds(wall) - utcSeconds);
}

LocalDateTime LocalFromUtcSeconds(std::int64_t utcSeconds) {
    return FromWallSeconds(utcSeconds + UtcOffsetAt(utcSeconds));
}

std::int64_t UtcSecondsFromLocal(const LocalDateTime& local, std::optional<int> preferredOffset) {
    const std::int64_t wall = WallSeconds(local);
    // Offsets stay within a day of UTC, so the instant lies between these
    // two probes, and their offsets are the ones in force around it.
    const int before = UtcOffsetAt(wall - kSecondsPerDay);
    const int after = UtcOffsetAt(wall + kSecondsPerDay);
    // An offset fits when the instant it gives has that same offset.
    const auto fits = [wall](int offset) { return UtcOffsetAt(wall - offset) == offset; };

    if (preferredOffset && fits(*preferredOffset)) return wall - *preferredOffset;
    const bool beforeFits = fits(before);
    const bool afterFits = fits(after);
    // When both fit they differ only in a repeated hour, where the smaller instant is the earlier
    // one.
    if (beforeFits && afterFits) return std::min(wall - before, wall - after);
    if (beforeFits) return wall - before;
    if (afterFits) return wall - after;
    return wall - before;  // skipped by the change: past the gap
}

std::int64_t DateChangeShiftSeconds(std::int64_t nowUtcSeconds, const CalendarDate& date) {
    const int offsetNow = UtcOffsetAt(nowUtcSeconds);
    // Today's local time, then the new date with the same time of day.
    LocalDateTime target = FromWallSeconds(nowUtcSeconds + offsetNow);
    target.date = date;
    // Subtracting now turns the target instant into a shift.
    return UtcSecondsFromLocal(target, offsetNow) - nowUtcSeconds;
}

}  // namespace tapirel
