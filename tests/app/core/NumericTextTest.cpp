/*
 * Tests conversion between doubles and text that uses a comma as the decimal separator, in both
 * directions. TextToNumber takes an optional minus, digits with at most one comma, and an optional
 * exponent after an upper-case E. Anything else is refused as NotANumber, and values beyond
 * double's range are refused as OutOfRange, while values too small become zero. NumberToText
 * writes plain decimals from 1E-5 up to below 1E15 and exponent form outside that range. Round
 * trips over random and edge values tie the two directions together, and IntegerPart is checked to
 * round towards minus infinity.
 */
#include "app/core/NumericText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>

namespace tapirel {
namespace {

struct TextCase {
    const char* text;
    double number;
};

class TextToNumberReads : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextToNumberReads, GivesTheNumber) {
    // The comparison is exact: each text must read as the same double as the matching C++ literal,
    // for example "0,03" as 0.03.
    EXPECT_EQ(TextToNumber(std::string_view(GetParam().text)), GetParam().number) << GetParam().text;
}

// Digits may be missing on either side of the comma ("5," and ",5"), and leading zeros are
// allowed.
INSTANTIATE_TEST_SUITE_P(CommaForms, TextToNumberReads,
                         ::testing::Values(TextCase{"12,5", 12.5}, TextCase{"5,", 5.0}, TextCase{",5", 0.5},
                                           TextCase{"-5,", -5.0}, TextCase{"-,5", -0.5}, TextCase{"0,", 0.0},
                                           TextCase{"00,", 0.0}, TextCase{"15", 15.0}, TextCase{"-10", -10.0},
                                           TextCase{"0,03", 0.03}, TextCase{"007,50", 7.5}, TextCase{"1,5E+20", 1.5e20},
                                           TextCase{"2E-7", 2e-7}, TextCase{"1E+15", 1e15},
                                           TextCase{"-4,5E-300", -4.5e-300},
                                           // Too small for a double: the nearest double is zero.
                                           TextCase{"1E-400", 0.0}, TextCase{",0000000000000000000000000", 0.0}));

class TextToNumberRejects : public ::testing::TestWithParam<const char*> {};

TEST_P(TextToNumberRejects, AsNotANumber) {
    try {
        TextToNumber(std::string_view(GetParam()));
        ADD_FAILURE() << "accepted \"" << GetParam() << "\"";
    } catch (const NumericTextError& error) {
        EXPECT_EQ(error.kind(), NumericTextError::Kind::NotANumber) << GetParam();
    }
}

// The following are all refused: no digit at all, a plus sign, surrounding spaces, a point, a
// second comma, a lower-case e, an exponent with no digits or with a comma after it, words for
// infinity or not-a-number, and hex.
INSTANTIATE_TEST_SUITE_P(NoDigitOrWords, TextToNumberRejects,
                         ::testing::Values("", ",", "-", "-,", "abc", "Entrez ici votre somme en Euro", "1,2,3", "+5",
                                           " 5", "5 ", "1.5", "1 000", "--5", "5-", "1E", "E5", "1,5E+", "1e5", "inf",
                                           "nan", "0x10", "1E+5,", ",E1"));

TEST(TextToNumberRange, DigitsBeyondDoubleAreRefusedNotInfinite) {
    // A 1 followed by 400 zeros is about 1E+400, past DBL_MAX at about 1,8E+308. With 9,9E+308,
    // the limit falls on the value, not on the exponent alone.
    const std::string huge = "1" + std::string(400, '0') + ",";
    for (const std::string& text : {huge, "-" + huge, std::string("1E+400"), std::string("9,9E+308")}) {
        try {
            TextToNumber(std::string_view(text));
            ADD_FAILURE() << "accepted " << text.substr(0, 20);
        } catch (const NumericTextError& error) {
            EXPECT_EQ(error.kind(), NumericTextError::Kind::OutOfRange);
        }
    }
}

// Texts with thousands of digits before an exponent: the number they write
// comes from the digits' place and the exponent together, however far apart.
struct LongTextCase {
    const char* name;
    std::string text;
    std::optional<double> number;  // empty: refused as beyond double range
};

// Failure messages show the case name rather than a text that may be a hundred thousand digits
// long.
void PrintTo(const LongTextCase& c, std::ostream* out) { *out << c.name; }

std::string Zeros(std::size_t count) { return std::string(count, '0'); }

class TextToNumberLongTexts : public ::testing::TestWithParam<LongTextCase> {};

TEST_P(TextToNumberLongTexts, ReadTheNumberWritten) {
    const auto& c = GetParam();
    try {
        const double number = TextToNumber(std::string_view(c.text));
        ASSERT_TRUE(c.number.has_value()) << "accepted, read as " << number;
        EXPECT_EQ(number, *c.number);
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is checked separately, as the
        // negative underflow case needs.
        EXPECT_EQ(std::signbit(number), std::signbit(*c.number));
    } catch (const NumericTextError& error) {
        EXPECT_FALSE(c.number.has_value()) << "refused";
        EXPECT_EQ(error.kind(), NumericTextError::Kind::OutOfRange);
    }
}

// Each value is the digits' place plus the exponent. For HugeRunBackToSubnormal, 49 placed at
// 1E-100502 and raised by 1E+100177 gives 4,9E-324, the smallest subnormal. 1E+100500 with
// E-100192 is 1E+308, but with E-100191 it is 1E+309 and refused. Below the smallest double, the
// result is zero and keeps its minus sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToNumberLongTexts,
    ::testing::Values(
        LongTextCase{"ZerosAfterCommaThenExponent", "0," + Zeros(2000) + "1E+2001", 1.0},
        LongTextCase{"ZerosBeforeExponentDown", "1" + Zeros(399) + "E-390", 1e9},
        LongTextCase{"LeadingWholeZeros", Zeros(350) + "1E+300", 1e300},
        LongTextCase{"LeadingFractionZeros", "0," + Zeros(350) + "1E+300", 1e-51},
        // More than 100000 digits against an exponent of the same size.
        LongTextCase{"HugeRunBackToOne", "0," + Zeros(100500) + "1E+100501", 1.0},
        LongTextCase{"HugeRunBackToLarge", "0," + Zeros(100500) + "1E+100600", 1e99},
        LongTextCase{"HugeRunBackToSmall", "0," + Zeros(100500) + "1E+100200", 1e-301},
        LongTextCase{"HugeRunBackToSubnormal", "0," + Zeros(100500) + "49E+100177", 4.9e-324},
        LongTextCase{"WholeRunBackToOne", "1" + Zeros(100500) + "E-100500", 1.0},
        LongTextCase{"NegativeWholeRun", "-1" + Zeros(100500) + ",E-100500", -1.0},
        LongTextCase{"WholeRunToTheLargest", "1" + Zeros(100500) + "E-100192", 1e308},
        LongTextCase{"WholeRunBeyondTheLargest", "1" + Zeros(100500) + "E-100191", std::nullopt},
        LongTextCase{"FractionRunBeyondTheLargest", "0," + Zeros(100500) + "1E+100810", std::nullopt},
        LongTextCase{"FractionRunBelowTheSmallest", "-0," + Zeros(100500) + "1E+100170", -0.0},
        // 500 significant digits: 1,222...2 reads as the double nearest 11/9.
        LongTextCase{"LongSignificantRun", "0," + Zeros(3000) + "1" + std::string(500, '2') + "E+3001", 11.0 / 9.0},
        // Exponents beyond 64 bits, written with or without a run of digits before.
        LongTextCase{"ExponentBeyond64Bits", "1E+99999999999999999999", std::nullopt},
        LongTextCase{"RunThenExponentBeyond64Bits", "0," + Zeros(2000) + "1E+99999999999999999999", std::nullopt},
        LongTextCase{"RunThenNegativeExponentBeyond64Bits", "1" + Zeros(2000) + "E-99999999999999999999", 0.0},
        LongTextCase{"ExponentWithLeadingZeros", "1E+" + Zeros(40) + "300", 1e300}),
    [](const ::testing::TestParamInfo<LongTextCase>& param) { return std::string(param.param.name); });

TEST(TextToNumberValues, EmptyTextAndNumberValues) {
    // Empty reads as zero, a number passes through unchanged, and text goes through the same
    // parser, so an unreadable text still throws.
    EXPECT_EQ(TextToNumber(FieldValue{}), 0.0);
    EXPECT_EQ(TextToNumber(FieldValue{2.5}), 2.5);
    EXPECT_EQ(TextToNumber(FieldValue{std::string("-,5")}), -0.5);
    EXPECT_THROW(TextToNumber(FieldValue{std::string("-")}), NumericTextError);
}

struct NumberCase {
    double number;
    const char* text;
};

class NumberToTextWrites : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberToTextWrites, TheText) { EXPECT_EQ(NumberToText(GetParam().number), GetParam().text); }

// The cases show where exponent form begins: 9,9E-6 is just below the plain range, and 1E+15 is at
// its top. The exponent has no leading zeros and takes a plus sign only when positive.
INSTANTIATE_TEST_SUITE_P(
    Examples, NumberToTextWrites,
    ::testing::Values(NumberCase{15.5, "15,5"}, NumberCase{-10.0, "-10"}, NumberCase{0.03, "0,03"},
                      NumberCase{0.15, "0,15"}, NumberCase{15.0, "15"}, NumberCase{65.6, "65,6"},
                      NumberCase{0.0005, "0,0005"}, NumberCase{6559.57, "6559,57"}, NumberCase{-6.56, "-6,56"},
                      NumberCase{0.0, "0"}, NumberCase{-0.0, "0"}, NumberCase{0.1 + 0.2, "0,30000000000000004"},
                      // The plain range and its edges.
                      NumberCase{1e-5, "0,00001"}, NumberCase{-1.5e-5, "-0,000015"}, NumberCase{9.9e-6, "9,9E-6"},
                      NumberCase{999999999999999.0, "999999999999999"},
                      NumberCase{123456789012345.6, "123456789012345,6"}, NumberCase{1e15, "1E+15"},
                      NumberCase{1.5e20, "1,5E+20"}, NumberCase{-2e-7, "-2E-7"},
                      NumberCase{DBL_MAX, "1,7976931348623157E+308"}, NumberCase{5e-324, "5E-324"}));

TEST(NumberToTextValues, TextsComeBackUnchangedAndEmptyIsEmpty) {
    EXPECT_EQ(NumberToText(FieldValue{}), "");
    // Stored text comes back as it is, even when it would not read as a number, such as "-"; only
    // numbers are formatted.
    EXPECT_EQ(NumberToText(FieldValue{std::string("8,")}), "8,");
    EXPECT_EQ(NumberToText(FieldValue{std::string("-")}), "-");
    EXPECT_EQ(NumberToText(FieldValue{2.0}), "2");
}

TEST(NumberToTextValues, InfinityAndNanHaveNoText) {
    // Infinities and NaN have no text form and throw NumericTextError rather than giving a string.
    EXPECT_THROW(NumberToText(std::numeric_limits<double>::infinity()), NumericTextError);
    EXPECT_THROW(NumberToText(-std::numeric_limits<double>::infinity()), NumericTextError);
    EXPECT_THROW(NumberToText(std::numeric_limits<double>::quiet_NaN()), NumericTextError);
}

// Every finite double survives the trip to text and back, bit for bit (but
// for the sign of zero, which the text drops on purpose).
void ExpectRoundTrip(double x) {
    const std::string text = NumberToText(x);
    const double back = TextToNumber(std::string_view(text));
    // Zero is compared by value because -0.0 is written "0" and reads back as +0.0. Every other
    // value must keep its exact bits, sign included.
    if (x == 0.0) {
        EXPECT_EQ(back, 0.0) << text;
    } else {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(x)) << text;
    }
}

TEST(NumericRoundTrip, RandomBitPatterns) {
    // The fixed seed gives the same values on every run. Patterns that decode to infinity or NaN
    // are drawn again and not counted toward the 200000.
    std::mt19937_64 random(20261213);
    int checked = 0;
    while (checked < 200000) {
        const double x = std::bit_cast<double>(random());
        if (!std::isfinite(x)) continue;
        ExpectRoundTrip(x);
        ++checked;
    }
}

TEST(NumericRoundTrip, IntegersBoundariesNegativesAndSubnormals) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Shifting a signed 64-bit draw right by 0 to 59 places gives integers from full width
        // down to a few bits, negatives included. Values above 2^53 are rounded by the cast first.
        ExpectRoundTrip(static_cast<double>(static_cast<std::int64_t>(random()) >> (i % 60)));
    }
    // Takes fifty neighbours on each side of places where the written form or the digit count
    // changes, with both signs: 1E-5 and 1E15 are the edges of the plain range.
    for (double edge : {1e-5, 1e15, 1e-4, 1e14, 0.1, 1.0, 10.0}) {
        double below = edge;
        double above = edge;
        for (int step = 0; step < 50; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, DBL_MAX);
            for (double x : {below, above, -below, -above}) ExpectRoundTrip(x);
        }
    }
    // Covers the smallest normal, the smallest subnormal, both extremes, a subnormal that is not a
    // power of two, and the gap above 1.
    for (double x : {DBL_MIN, DBL_TRUE_MIN, DBL_MAX, -DBL_MAX, DBL_MIN / 3, -DBL_TRUE_MIN, DBL_EPSILON}) {
        ExpectRoundTrip(x);
    }
}

struct FloorCase {
    double number;
    double integer;
};

class IntegerPartGives : public ::testing::TestWithParam<FloorCase> {};

TEST_P(IntegerPartGives, TheLargestWholeNumberNotAbove) {
    // Rounds down, not towards zero: -0,5 gives -1 and -2,5 gives -3, while whole numbers stay as
    // they are.
    EXPECT_EQ(IntegerPart(GetParam().number), GetParam().integer);
}

INSTANTIATE_TEST_SUITE_P(Examples, IntegerPartGives,
                         ::testing::Values(FloorCase{2.7, 2.0}, FloorCase{-2.5, -3.0}, FloorCase{-0.5, -1.0},
                                           FloorCase{3.0, 3.0}, FloorCase{-3.0, -3.0}, FloorCase{0.0, 0.0},
                                           FloorCase{7543505.5, 7543505.0}));

}  // namespace
}  // namespace tapirel
