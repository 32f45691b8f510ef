/*
 * Checks two local-time functions against fixed UTC instants in several zones.
 * DateChangeShiftSeconds gives how many seconds to move the clock so that today's local time of
 * day falls on another date, and LocalFromUtcSeconds reads an instant as a local date and clock
 * time. Before each case, SetUp points TZ at a POSIX rule through TimeZoneTest, and TearDown puts
 * the previous value back, so no case leaks its zone into the next one. Instants are written as
 * UTC calendar fields and turned into seconds since 1970 by UtcMoment.
 */
#include "app/core/LocalTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

namespace tapirel {
namespace {

// POSIX rule strings rather than zone names: the rules are in the string, so
// the results do not hang on the machine's time zone database.
constexpr const char* kUtc = "UTC0";
// POSIX offsets count westward: -1 is one hour ahead of UTC, so Paris is UTC+1 in winter and UTC+2
// in summer.
constexpr const char* kParis = "CET-1CEST,M3.5.0,M10.5.0/3";  // summer time from the last Sunday of March, 01:00 UTC
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
// No summer time and an offset that is not a whole number of hours, five and a half ahead of UTC.
constexpr const char* kKolkata = "IST-5:30";

struct UtcMoment {
    int year, month, day, hour, minute, second;
    // Counts whole days since 1 January 1970 through the chrono calendar, then adds the time of
    // day. Earlier dates give a negative day count: 31 December 1969 at 20:00 is -86400 + 72000 =
    // -14400.
    std::int64_t seconds() const {
        const std::chrono::sys_days days{std::chrono::year{year} / month / day};
        return days.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60 + second;
    }
};

// The process's time zone, for one test.
class TimeZoneTest {
protected:
    // Skipping from here works because it is called from SetUp: a test skipped in SetUp never runs
    // its body.
    void UseTimeZone(const char* rule) {
#ifdef _WIN32
        (void)rule;
        GTEST_SKIP() << "POSIX time zone rules are not understood by the Windows C library";
#else
        const char* previous = std::getenv("TZ");
        // The value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        saved_ = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("TZ", rule, 1);
        // Makes the C library read TZ again; without this call, conversions may keep using the
        // zone read earlier.
        tzset();
#endif
    }
    void RestoreTimeZone() {
#ifndef _WIN32
        // A TZ that was unset is unset again rather than set empty, because an empty TZ is not
        // read the same as no TZ at all.
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
#endif
    }

private:
    std::optional<std::string> saved_;
};

struct ShiftCase {
    const char* label;
    const char* zone;
    UtcMoment now;
    CalendarDate date;
    UtcMoment expected;  // the instant the clock should show after the change
};

std::ostream& operator<<(std::ostream& out, const ShiftCase& row) { return out << row.label; }

class DateChangeShift : public ::testing::TestWithParam<ShiftCase>, protected TimeZoneTest {
protected:
    void SetUp() override { UseTimeZone(GetParam().zone); }
    void TearDown() override { RestoreTimeZone(); }
};

TEST_P(DateChangeShift, KeepsTheLocalTimeOfDay) {
    const ShiftCase& row = GetParam();
    const std::int64_t now = row.now.seconds();
    // The shift is added to the instant it was computed from, so the test checks where the clock
    // lands. In paris_summer_to_winter, 12:15 UTC is 14:15 summer time, and 14:15 winter time on 5
    // January is 13:15 UTC.
    EXPECT_EQ(now + DateChangeShiftSeconds(now, row.date), row.expected.seconds());
}

// Each label becomes the test's name, so labels must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Zones, DateChangeShift,
    ::testing::Values(
        ShiftCase{"utc", kUtc, {2003, 9, 28, 14, 15, 0}, {2004, 1, 5}, {2004, 1, 5, 14, 15, 0}},
        // 14:15 summer time to 14:15 winter time: the shift is not whole days.
        ShiftCase{"paris_summer_to_winter", kParis, {2003, 9, 28, 12, 15, 0}, {2004, 1, 5}, {2004, 1, 5, 13, 15, 0}},
        ShiftCase{"paris_winter_to_summer", kParis, {2004, 1, 5, 13, 15, 0}, {2004, 7, 14}, {2004, 7, 14, 12, 15, 0}},
        ShiftCase{"paris_backwards", kParis, {2004, 1, 5, 13, 15, 0}, {1970, 1, 2}, {1970, 1, 2, 13, 15, 0}},
        ShiftCase{"paris_far_ahead", kParis, {2003, 9, 28, 12, 15, 0}, {2099, 12, 31}, {2099, 12, 31, 13, 15, 0}},
        // 02:30 does not exist on 28 March 2004 in Paris: the clock shows 03:30.
        ShiftCase{"paris_skipped_hour", kParis, {2004, 1, 5, 1, 30, 0}, {2004, 3, 28}, {2004, 3, 28, 1, 30, 0}},
        // 02:30 occurs twice on 31 October 2004: the one with today's offset.
        ShiftCase{"paris_repeated_hour_from_winter",
                  kParis,
                  {2004, 1, 5, 1, 30, 0},
                  {2004, 10, 31},
                  {2004, 10, 31, 1, 30, 0}},
        ShiftCase{"paris_repeated_hour_from_summer",
                  kParis,
                  {2004, 7, 14, 0, 30, 0},
                  {2004, 10, 31},
                  {2004, 10, 31, 0, 30, 0}},
        // Today's date during the repeated hour's second pass: nothing moves.
        ShiftCase{
            "paris_today_in_repeated_hour", kParis, {2004, 10, 31, 1, 30, 0}, {2004, 10, 31}, {2004, 10, 31, 1, 30, 0}},
        ShiftCase{"paris_today_in_summer", kParis, {2004, 7, 14, 12, 15, 0}, {2004, 7, 14}, {2004, 7, 14, 12, 15, 0}},
        ShiftCase{
            "new_york_summer_to_winter", kNewYork, {2010, 6, 1, 18, 0, 0}, {2010, 12, 25}, {2010, 12, 25, 19, 0, 0}},
        // Local evening is the next day in UTC.
        ShiftCase{"new_york_evening", kNewYork, {2010, 1, 2, 3, 30, 0}, {2010, 1, 10}, {2010, 1, 11, 3, 30, 0}},
        ShiftCase{"kolkata_half_hour_offset", kKolkata, {2003, 9, 28, 8, 45, 0}, {2004, 1, 5}, {2004, 1, 5, 8, 45, 0}}),
    [](const ::testing::TestParamInfo<ShiftCase>& row) { return std::string(row.param.label); });

struct LocalCase {
    const char* label;
    const char* zone;
    UtcMoment instant;
    LocalDateTime local;
};

std::ostream& operator<<(std::ostream& out, const LocalCase& row) { return out << row.label; }

class LocalReading : public ::testing::TestWithParam<LocalCase>, protected TimeZoneTest {
protected:
    void SetUp() override { UseTimeZone(GetParam().zone); }
    void TearDown() override { RestoreTimeZone(); }
};

TEST_P(LocalReading, ShowsTheLocalClock) {
    const LocalCase& row = GetParam();
    const LocalDateTime local = LocalFromUtcSeconds(row.instant.seconds());
    // On failure, spells the reading out as day/month/year hour:minute:second.
    EXPECT_EQ(local, row.local) << local.date.day << "/" << local.date.month << "/" << local.date.year << " "
                                << local.hour << ":" << local.minute << ":" << local.second;
}

// From 01:00:00 UTC on 28 March 2004, Paris skips from 01:59:59 to 03:00:00. Before 1970, Kolkata
// still reads correctly: -14400 + 19800 = 5400 seconds, which is 01:30 on 1 January 1970.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalReading,
    ::testing::Values(LocalCase{"paris_summer", kParis, {2003, 9, 28, 12, 15, 0}, {{2003, 9, 28}, 14, 15, 0}},
                      LocalCase{
                          "paris_last_winter_second", kParis, {2004, 3, 28, 0, 59, 59}, {{2004, 3, 28}, 1, 59, 59}},
                      LocalCase{"paris_first_summer_second", kParis, {2004, 3, 28, 1, 0, 0}, {{2004, 3, 28}, 3, 0, 0}},
                      LocalCase{"new_york_previous_day", kNewYork, {2004, 1, 1, 3, 0, 0}, {{2003, 12, 31}, 22, 0, 0}},
                      LocalCase{"kolkata_before_1970", kKolkata, {1969, 12, 31, 20, 0, 0}, {{1970, 1, 1}, 1, 30, 0}}),
    [](const ::testing::TestParamInfo<LocalCase>& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace tapirel
