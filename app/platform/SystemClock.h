#pragma once
// The system clock: read for the date and time window, set by its "Date" button.
#include <stdexcept>
#include <string>

namespace tapirel {

struct CalendarDate {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

struct LocalDateTime {
    CalendarDate date;
    int hour = 0;  // 0 to 23
    int minute = 0;
    int second = 0;
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// Why the system did not take a new date; the window words its message from
// this, so each backend maps its own errors onto it.
enum class DateChangeRefusal {
    NotAuthorised,      // the right to set the clock is missing or the user declined to give it
    AutomaticTimeSync,  // the clock follows network time, which must be turned off first
    NoService,          // no time service to ask, and no right to set the clock directly
    OutOfRange,         // the system's clock cannot hold that date
    NoAnswer,           // the time service never answered: the change may still happen
    Failed,             // any other refusal
};

class DateChangeError : public std::runtime_error {
public:
    explicit DateChangeError(const std::string& detail) : DateChangeError(DateChangeRefusal::Failed, detail) {}
    DateChangeError(DateChangeRefusal reason, const std::string& detail)
        : std::runtime_error(detail), reason_(reason) {}
    DateChangeRefusal reason() const noexcept { return reason_; }

private:
    DateChangeRefusal reason_;
};

// How a change the system took went.
enum class DateChangeResult {
    Done,             // the new date, at the time of day it had
    TimeOfDayUnsure,  // the clock moved, but the time of day may be off by the daylight saving difference
                      // (and so, near midnight, the date by a day)
};

class SystemClock {
public:
    virtual ~SystemClock() = default;
    // The current local date and time.
    virtual LocalDateTime Now() = 0;
    // Makes `date` the system's current date, keeping the local time of day.
    // Throws DateChangeError when the system refuses or cannot do it; the
    // clock is then unchanged (except after NoAnswer, where nobody knows).
    // The clock may show another date afterwards than the one asked for (a
    // change applied only once the user authorised it, after midnight): ask
    // Now() what it shows.
    virtual DateChangeResult SetDate(const CalendarDate& date) = 0;
};

}  // namespace tapirel
