// Any answer typed into the date window's input box: the reading accepts
// exactly the 10-character day-first dates that exist, and a date it accepts,
// once set, comes back from the clock as the same day.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "datetime/DateRules.h"
#include "fuzz/FuzzCheck.h"
#include "tests/support/Fakes.h"

namespace {

using tapirel::CalendarDate;
using tapirel::fuzzing::Printable;

// Code points of a text when it is well-formed UTF-8 (what the window hands
// over always is), nothing otherwise.
std::optional<std::size_t> CodePoints(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07u;
        } else {
            return std::nullopt;
        }
        if (i + length > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            value = (value << 6) | (next & 0x3Fu);
        }
        static const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        i += length;
    }
    return count;
}

bool Leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool Exists(const CalendarDate& d) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    return d.day <= (d.month == 2 && Leap(d.year) ? 29 : lengths[d.month - 1]);
}

// The form the box asks for, read independently: day and month of one or
// two digits, a four-digit year, the same separator ("/", "-" or ".") twice.
std::optional<CalendarDate> ReadDayFirst(std::string_view text) {
    const auto digits = [&](std::size_t& at, std::size_t most) {
        std::size_t n = 0;
        int value = 0;
        while (at < text.size() && n < most && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at++] - '0');
            ++n;
        }
        return std::pair{n, value};
    };
    std::size_t at = 0;
    const auto [dayDigits, day] = digits(at, 2);
    if (dayDigits == 0 || at >= text.size()) return std::nullopt;
    const char separator = text[at++];
    if (separator != '/' && separator != '-' && separator != '.') return std::nullopt;
    const auto [monthDigits, month] = digits(at, 2);
    if (monthDigits == 0 || at >= text.size() || text[at++] != separator) return std::nullopt;
    const auto [yearDigits, year] = digits(at, 4);
    if (yearDigits != 4 || at != text.size()) return std::nullopt;
    return CalendarDate{year, month, day};
}

std::string Show(const CalendarDate& d) {
    return std::to_string(d.day) + "/" + std::to_string(d.month) + "/" + std::to_string(d.year);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string where = Printable(text);

    const std::optional<CalendarDate> read = tapirel::DateFromText(text);
    const std::optional<CalendarDate> expected = ReadDayFirst(text);
    if (read) {
        FUZZ_CHECK(Exists(*read) && tapirel::IsRealDate(*read), where + " -> " + Show(*read));
        FUZZ_CHECK(expected && *expected == *read, where + " -> " + Show(*read));
    } else {
        FUZZ_CHECK(!expected || !Exists(*expected), where);
    }

    // The length rule counts characters, as the user sees them.
    if (const auto points = CodePoints(text)) FUZZ_CHECK(tapirel::CharacterCount(text) == *points, where);
    const std::optional<CalendarDate> answer = tapirel::DateFromAnswer(text);
    const bool tenCharacters = tapirel::CharacterCount(text) == tapirel::kDateAnswerLength;
    FUZZ_CHECK(answer.has_value() == (tenCharacters && read.has_value()), where);
    if (!answer) return 0;
    FUZZ_CHECK(*answer == *read, where);

    // Set as the system date, the answer is what the "Date ?" button shows
    // next, month first.
    tapirel::testing::FakeClock clock;
    clock.SetDate(*answer, 0, [](const tapirel::DateChangeAnswer&) {});
    const std::string shown = tapirel::CurrentDateText(clock);
    FUZZ_CHECK(shown.size() == 10 && shown[2] == '-' && shown[5] == '-', where + " -> " + shown);
    const std::string dayFirst = shown.substr(3, 2) + "/" + shown.substr(0, 2) + "/" + shown.substr(6);
    const auto again = tapirel::DateFromAnswer(dayFirst);
    FUZZ_CHECK(again && *again == *answer, where + " -> " + shown);
    return 0;
}
