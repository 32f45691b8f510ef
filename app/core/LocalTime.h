#pragma once
// Between the local wall clock, in the process's time zone (TZ or the
// system's zone), and instants counted in seconds since 1970-01-01 00:00 UTC.
// Uses std::localtime, which is not reentrant: like everything in this
// program, call it from the user-interface thread only.
#include <cstdint>
#include <optional>

#include "app/core/SystemClock.h"

namespace tapirel {

// The local date and time at an instant.
LocalDateTime LocalFromUtcSeconds(std::int64_t utcSeconds);

// Seconds to add to UTC to get local time at an instant (+3600 for Paris in winter).
int UtcOffsetAt(std::int64_t utcSeconds);

// The instant at which the local clock shows `local`.
// - An hour repeated when summer time ends has two such instants: the one
//   with `preferredOffset` wins when there is one, else the earlier one.
// - An hour skipped when summer time starts has none: the time is read with
//   the offset in force before the change, which lands as far past the gap
//   as the time was into it (02:30 on that night gives 03:30).
std::int64_t UtcSecondsFromLocal(const LocalDateTime& local, std::optional<int> preferredOffset = std::nullopt);

// The shift, in seconds, that takes the clock from `nowUtcSeconds` to the
// same local time of day on `date`. The UTC offset may differ between the
// two days (summer and winter time), so this is not a whole number of days
// in general. The current offset is preferred where the time of day is
// ambiguous on the new day, so setting today's date shifts by nothing.
std::int64_t DateChangeShiftSeconds(std::int64_t nowUtcSeconds, const CalendarDate& date);

}  // namespace tapirel
