#pragma once
// The system clock: read for the date and time window, set by its "Date" button.
#include <cstdint>
#include <functional>
#include <optional>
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

// The system's answer to one date change: the clock took it (`refusal`
// empty; `result` tells how), or it kept its date for `refusal`. `detail`
// is for diagnosis, never shown as it is.
struct DateChangeAnswer {
    std::optional<DateChangeRefusal> refusal;
    DateChangeResult result = DateChangeResult::Done;
    std::string detail;

    static DateChangeAnswer Took(DateChangeResult result) { return {std::nullopt, result, {}}; }
    static DateChangeAnswer Refused(DateChangeRefusal reason, std::string detail) {
        return {reason, DateChangeResult::Done, std::move(detail)};
    }
    static DateChangeAnswer Refused(const DateChangeError& error) { return Refused(error.reason(), error.what()); }
};

// Called once with the answer to a date change.
using DateChangeReply = std::function<void(const DateChangeAnswer&)>;

// The window a change is asked from, as the window system knows it (a Qt
// window's winId(), taken on that window's thread); 0 for none. Where the
// system asks the user for the right, its prompt belongs to that window
// rather than opening behind it or only flashing in the taskbar.
using NativeWindowId = std::uintptr_t;

class SystemClock {
public:
    virtual ~SystemClock() = default;
    // The current local date and time.
    virtual LocalDateTime Now() = 0;
    // Asks the system to make `date` its current date, keeping the local
    // time of day, and returns without waiting: the system may take minutes
    // (its authorisation prompt waits for the user). `reply` gets the answer
    // exactly once, on the thread that asked: before SetDate returns where
    // the backend knows at once, otherwise later from the event loop. A
    // backend destroyed before it has the answer never calls `reply`. What
    // the caller lets the user do meanwhile is the caller's business.
    // After a refusal the clock is unchanged (except after NoAnswer, where
    // nobody knows). After a change the clock may show another date than
    // the one asked for (a change applied only once the user authorised it,
    // after midnight): ask Now() what it shows.
    virtual void SetDate(const CalendarDate& date, NativeWindowId askingWindow, DateChangeReply reply) = 0;
};

}  // namespace tapirel
