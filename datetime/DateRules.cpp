/*
 * Builds the texts of the current date, month first, and of the time on the 24-hour clock, and
 * reads a typed date day first. DateFromText reads each group of digits with ReadNumber, which
 * moves a shared position forward. It then checks that the same separator sits between the groups
 * and that the text ends right after the year, and lets IsRealDate test the day against the
 * calendar. DateFromAnswer counts UTF-8 characters first, so only answers of the required length
 * reach DateFromText.
 */
#include "datetime/DateRules.h"

#include <chrono>
#include <cstdio>

namespace tapirel {

namespace {

std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string FourDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", value);
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `minDigits` to `maxDigits` digits at `pos`, moving `pos` past them.
std::optional<int> ReadNumber(std::string_view text, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits) {
    int value = 0;
    std::size_t count = 0;
    // No more than maxDigits are taken: in "123/01/2004" the day stops at "12", and the "3" then
    // fails the separator test.
    while (pos < text.size() && IsDigit(text[pos]) && count < maxDigits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++count;
    }
    // With at most four digits taken, value stays below 10000.
    if (count < minDigits) return std::nullopt;
    return value;
}

bool IsSeparator(char c) { return c == '/' || c == '-' || c == '.'; }

}  // namespace

std::string CurrentDateText(SystemClock& clock) {
    const CalendarDate date = clock.Now().date;
    return TwoDigits(date.month) + "-" + TwoDigits(date.day) + "-" + FourDigits(date.year);
}

std::string CurrentTimeText(SystemClock& clock) {
    const LocalDateTime now = clock.Now();
    return TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
}

std::size_t CharacterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        // Continuation bytes (10xxxxxx) belong to the character before them.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

bool IsRealDate(const CalendarDate& date) {
    // The range test comes first, so the casts to unsigned below never see a negative month or
    // day.
    if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) {
        return false;
    }
    const std::chrono::year_month_day ymd{std::chrono::year{date.year},
                                          std::chrono::month{static_cast<unsigned>(date.month)},
                                          std::chrono::day{static_cast<unsigned>(date.day)}};
    // ok() tests the day against the length of its month, leap years included: 29/02/2004 passes
    // and 29/02/2003 does not.
    return ymd.ok();
}

std::optional<CalendarDate> DateFromText(std::string_view text) {
    std::size_t pos = 0;
    const auto day = ReadNumber(text, pos, 1, 2);
    if (!day || pos >= text.size() || !IsSeparator(text[pos])) return std::nullopt;
    // The first separator is kept, so "05/01-2004" fails at the second one.
    const char separator = text[pos++];
    const auto month = ReadNumber(text, pos, 1, 2);
    if (!month || pos >= text.size() || text[pos] != separator) return std::nullopt;
    ++pos;
    const auto year = ReadNumber(text, pos, 4, 4);
    // pos must reach the end of the text, so anything after the year refuses the date.
    if (!year || pos != text.size()) return std::nullopt;
    const CalendarDate date{*year, *month, *day};
    if (!IsRealDate(date)) return std::nullopt;
    return date;
}

std::optional<CalendarDate> DateFromAnswer(std::string_view utf8) {
    // A non-ASCII character counts once here; when the length is right, DateFromText still rejects
    // it as a non-digit.
    if (CharacterCount(utf8) != kDateAnswerLength) return std::nullopt;
    return DateFromText(utf8);
}

}  // namespace tapirel
