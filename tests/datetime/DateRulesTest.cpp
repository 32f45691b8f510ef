/*
 * Tests the date rules on fixed inputs: clock texts read from a fake clock, day-before-month dates
 * read from text, ten-character answers, and UTF-8 character counts. Each group is a parameterized
 * suite whose rows pair an input with its expected output. The readers return std::optional, and
 * an empty optional means the text is refused. The clock rows set the fake clock's moment before
 * either text function is called. The answer rows and the character-count rows together cover the
 * length rule, which counts characters rather than bytes.
 */
#include "datetime/DateRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/support/Fakes.h"

namespace tapirel {

// Kept in tapirel rather than in the unnamed namespace, so googletest can find it by
// argument-dependent lookup when a compared date differs; it prints day/month/year with no zero
// padding, e.g. 5/1/2004.
void PrintTo(const CalendarDate& date, std::ostream* out) { *out << date.day << "/" << date.month << "/" << date.year; }

namespace {

// One moment and the two texts it must give, month first and zero padded: {{2003, 9, 28}, 14, 15,
// 0} gives "09-28-2003" and "14:15:00".
struct ClockCase {
    LocalDateTime now;
    const char* dateText;
    const char* timeText;
};

class ClockTexts : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockTexts, MonthFirstDateAnd24HourTime) {
    // A fresh fake clock for each row; its now is set before the calls, and both texts read that
    // same moment.
    testing::FakeClock clock;
    clock.now = GetParam().now;
    EXPECT_EQ(CurrentDateText(clock), GetParam().dateText);
    EXPECT_EQ(CurrentTimeText(clock), GetParam().timeText);
}

// The last row checks that a three-digit year is padded to four digits, 987 giving "0987", and
// that single-digit parts get a leading zero.
INSTANTIATE_TEST_SUITE_P(Moments, ClockTexts,
                         ::testing::Values(ClockCase{{{2003, 9, 28}, 14, 15, 0}, "09-28-2003", "14:15:00"},
                                           // Day 12 or less: month and day could swap unnoticed.
                                           ClockCase{{{2004, 1, 5}, 0, 0, 0}, "01-05-2004", "00:00:00"},
                                           ClockCase{{{1999, 12, 31}, 23, 59, 59}, "12-31-1999", "23:59:59"},
                                           ClockCase{{{2012, 11, 10}, 12, 0, 0}, "11-10-2012", "12:00:00"},
                                           ClockCase{{{987, 2, 3}, 9, 5, 7}, "02-03-0987", "09:05:07"}));

// An empty date means DateFromText must refuse the text.
struct ReadCase {
    const char* text;
    std::optional<CalendarDate> date;
};

// Only the text is printed, so a failing row is named by its input.
std::ostream& operator<<(std::ostream& out, const ReadCase& row) { return out << '"' << row.text << '"'; }

class DateReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DateReading, DayBeforeMonthRealDatesOnly) { EXPECT_EQ(DateFromText(GetParam().text), GetParam().date); }

// Any one of slash, dash or dot is accepted, used twice, and one- or two-digit day and month are
// both taken. 29/02 passes in 2004 and 2000 while the next suite refuses it in 2003 and 1900, so a
// year divisible by 100 is a leap year only when 400 divides it.
INSTANTIATE_TEST_SUITE_P(Accepted, DateReading,
                         ::testing::Values(ReadCase{"05/01/2004", CalendarDate{2004, 1, 5}},
                                           ReadCase{"5/1/2004", CalendarDate{2004, 1, 5}},
                                           ReadCase{"05-01-2004", CalendarDate{2004, 1, 5}},
                                           ReadCase{"05.01.2004", CalendarDate{2004, 1, 5}},
                                           ReadCase{"28/09/2003", CalendarDate{2003, 9, 28}},
                                           ReadCase{"31/01/2004", CalendarDate{2004, 1, 31}},
                                           ReadCase{"30/04/2004", CalendarDate{2004, 4, 30}},
                                           ReadCase{"29/02/2004", CalendarDate{2004, 2, 29}},
                                           ReadCase{"29/02/2000", CalendarDate{2000, 2, 29}},
                                           ReadCase{"31/12/9999", CalendarDate{9999, 12, 31}},
                                           ReadCase{"01/01/0001", CalendarDate{1, 1, 1}}));

// Refused rows cover impossible days and months, year 0, mixed separators, two- or five-digit
// years, three-digit parts, spaces at either end, a sign, missing parts and year-first order.
INSTANTIATE_TEST_SUITE_P(Refused, DateReading,
                         ::testing::Values(ReadCase{"31/02/2004", std::nullopt}, ReadCase{"29/02/2003", std::nullopt},
                                           ReadCase{"29/02/1900", std::nullopt}, ReadCase{"31/04/2004", std::nullopt},
                                           ReadCase{"00/01/2004", std::nullopt}, ReadCase{"05/00/2004", std::nullopt},
                                           ReadCase{"32/01/2004", std::nullopt}, ReadCase{"05/13/2004", std::nullopt},
                                           ReadCase{"01/01/0000", std::nullopt}, ReadCase{"ab/cd/efgh", std::nullopt},
                                           ReadCase{"05/01-2004", std::nullopt}, ReadCase{"05.01/2004", std::nullopt},
                                           ReadCase{"05/01/04", std::nullopt}, ReadCase{"05/01/20045", std::nullopt},
                                           ReadCase{"005/01/2004", std::nullopt}, ReadCase{"05/001/2004", std::nullopt},
                                           ReadCase{" 05/01/2004", std::nullopt}, ReadCase{"05/01/2004 ", std::nullopt},
                                           ReadCase{"05 01 2004", std::nullopt}, ReadCase{"05//2004", std::nullopt},
                                           ReadCase{"05/01/2004/", std::nullopt}, ReadCase{"+5/01/2004", std::nullopt},
                                           ReadCase{"05/01/", std::nullopt}, ReadCase{"05", std::nullopt},
                                           ReadCase{"", std::nullopt}, ReadCase{"0", std::nullopt},
                                           ReadCase{"2004-01-05", std::nullopt}));

// An empty date means DateFromAnswer must refuse the answer.
struct AnswerCase {
    const char* answer;
    std::optional<CalendarDate> date;
};

std::ostream& operator<<(std::ostream& out, const AnswerCase& row) { return out << '"' << row.answer << '"'; }

class AnswerReading : public ::testing::TestWithParam<AnswerCase> {};

// An answer is taken only when it is exactly ten characters long and also reads as a real date.
TEST_P(AnswerReading, TenCharactersThatNameADate) { EXPECT_EQ(DateFromAnswer(GetParam().answer), GetParam().date); }

INSTANTIATE_TEST_SUITE_P(Answers, AnswerReading,
                         ::testing::Values(AnswerCase{"05/01/2004", CalendarDate{2004, 1, 5}},
                                           AnswerCase{"05.01.2004", CalendarDate{2004, 1, 5}},
                                           // The input box's untouched default, and Cancel.
                                           AnswerCase{"0", std::nullopt}, AnswerCase{"", std::nullopt},
                                           // Dates by their reading, refused by their length alone.
                                           AnswerCase{"5/1/2004", std::nullopt},
                                           AnswerCase{"05/01/2004 ", std::nullopt},
                                           AnswerCase{"5/01/2004", std::nullopt},
                                           // Ten characters that are not a date.
                                           AnswerCase{"31/02/2004", std::nullopt},
                                           AnswerCase{"ab/cd/efgh", std::nullopt},
                                           // Ten characters in eleven bytes.
                                           AnswerCase{"05/01/200\xC3\xA9", std::nullopt}));

TEST(AnswerReading, ShortFormsAreRefusedForTheirLengthNotTheirReading) {
    // The length rule is what turns these away: the reading alone takes them.
    for (const char* text : {"5/1/2004", "5/01/2004"}) {
        EXPECT_TRUE(DateFromText(text).has_value()) << text;
        EXPECT_FALSE(DateFromAnswer(text).has_value()) << text;
    }
}

// The expected count is in code points, whatever the number of bytes each one takes in UTF-8.
struct CountCase {
    const char* utf8;
    std::size_t characters;
};

class CharacterCounting : public ::testing::TestWithParam<CountCase> {};

TEST_P(CharacterCounting, CountsCharactersNotBytes) {
    EXPECT_EQ(CharacterCount(GetParam().utf8), GetParam().characters) << GetParam().utf8;
}

// In the last row "05/01/20" is eight characters and the emoji one more, so nine characters in
// twelve bytes.
INSTANTIATE_TEST_SUITE_P(Texts, CharacterCounting,
                         ::testing::Values(CountCase{"", 0}, CountCase{"05/01/2004", 10},
                                           CountCase{"05/01/200\xC3\xA9", 10},          // é: two bytes
                                           CountCase{"\xE2\x82\xAC", 1},                // €: three bytes
                                           CountCase{"05/01/20\xF0\x9F\x98\x80", 9}));  // an emoji: four bytes

}  // namespace
}  // namespace tapirel
