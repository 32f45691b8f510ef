#pragma once
// The system clock: read for the date and time window, set by its "Date" button.
#include <memory>
#include <stdexcept>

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

class DateChangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SystemClock {
public:
    virtual ~SystemClock() = default;
    // The current local date and time.
    virtual LocalDateTime Now() = 0;
    // Makes `date` the system's current date, keeping the time of day.
    // Throws DateChangeError when the system refuses or cannot do it.
    virtual void SetDate(const CalendarDate& date) = 0;
};

std::unique_ptr<SystemClock> CreateNativeSystemClock();

}  // namespace tapirel
