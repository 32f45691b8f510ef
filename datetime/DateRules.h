#pragma once
// The date and time window's rules that need no window: the texts of the
// current date and time, and the reading of a typed date.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/SystemClock.h"

namespace tapirel {

// Today's date from the clock, month first whatever the regional settings:
// two-digit month, two-digit day, four-digit year, joined by hyphens
// (28 September 2003 gives "09-28-2003").
std::string CurrentDateText(SystemClock& clock);

// The time of day on the 24-hour clock, "HH:mm:ss" (14:15:00).
std::string CurrentTimeText(SystemClock& clock);

// The only answer length the "Date" button takes: "JJ/MM/AAAA".
constexpr std::size_t kDateAnswerLength = 10;

// Characters, not bytes, of a UTF-8 text: "05/01/200é" is 10 long.
std::size_t CharacterCount(std::string_view utf8);

// A day that exists in the Gregorian calendar, years 1 to 9999.
bool IsRealDate(const CalendarDate& date);

// Reads a date written day first: day (1 or 2 digits), month (1 or 2
// digits), year (exactly 4 digits), separated by "/", "-" or "." - the same
// separator twice, as in 05/01/2004, 05-01-2004 or 05.01.2004. Nothing else
// is read: no blanks, no two-digit year, no month names, no text around it.
// The date must exist (31/02/2004 does not; 29/02/2004 does). Gives nothing
// for any other text.
std::optional<CalendarDate> DateFromText(std::string_view text);

// The "Date" button's reading of an answer: exactly kDateAnswerLength
// characters, and a date as DateFromText reads it. So 5/1/2004 (8 characters)
// and "05/01/2004 " (11) give nothing although they name a date.
std::optional<CalendarDate> DateFromAnswer(std::string_view utf8);

}  // namespace tapirel
