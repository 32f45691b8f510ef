// The converter's arithmetic: rounding to the cent, exact half cents, and
// the texts it refuses.
#include "calculator/Converter.h"

#include <gtest/gtest.h>

#include <vector>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

namespace tapirel {
namespace {

constexpr auto kToFrancs = ConversionDirection::EurosToFrancs;
constexpr auto kToEuros = ConversionDirection::FrancsToEuros;

struct ConversionCase {
    ConversionDirection direction;
    std::string source;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const ConversionCase& c) {
    return out << (c.direction == kToFrancs ? "Euro-->FF " : "FF-->Euro ") << '"' << c.source << "\" -> \""
               << c.expected << '"';
}

// The converter's worked examples, which both ways of computing keep.
const std::vector<ConversionCase> kExamples = {
    {kToFrancs, "1", "6,56"},   {kToFrancs, "10", "65,6"},    {kToFrancs, "1000", "6559,57"},
    {kToFrancs, "-1", "-6,56"}, {kToEuros, "100", "15,24"},   {kToEuros, "1000", "152,45"},
    {kToEuros, "6,55957", "1"}, {kToFrancs, "12,5", "81,99"},  // 81,994625 francs before the rounding
};

class ConvertTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConvertTest, GivesTheTargetText) {
    const auto& c = GetParam();
    const ConversionResult result = Convert(c.direction, c.source);
    ASSERT_TRUE(result.converted);
    EXPECT_EQ(result.text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Examples, ConvertTest, ::testing::ValuesIn(kExamples));

// Amounts that land exactly on half a cent go up, toward plus infinity.
INSTANTIATE_TEST_SUITE_P(
    ExactHalfCents, ConvertTest,
    ::testing::Values(ConversionCase{kToFrancs, "11500", "75435,06"},    // 75435,055
                      ConversionCase{kToFrancs, "-11500", "-75435,05"},  // -75435,055
                      ConversionCase{kToFrancs, "-500", "-3279,78"},     // -3279,785
                      ConversionCase{kToFrancs, "500", "3279,79"},
                      ConversionCase{kToFrancs, "0,5", "3,28"},            // 3,279785: no tie, plain rounding
                      ConversionCase{kToEuros, "80,97789165", "12,35"},    // exactly 12,345 euros
                      ConversionCase{kToEuros, "-80,97789165", "-12,34"},  // exactly -12,345 euros
                      ConversionCase{kToEuros, "0,03279785", "0,01"},      // exactly half a cent
                      ConversionCase{kToEuros, "-0,03279785", "0"},        // -0,005 goes up to zero, unsigned
                      ConversionCase{kToEuros, "0,03279784", "0"},         // just below half a cent
                      ConversionCase{kToEuros, "-0,03279786", "-0,01"}));  // just beyond, downward

// The forms TextToNumber reads, and amounts at the edges of exact arithmetic.
INSTANTIATE_TEST_SUITE_P(
    TextForms, ConvertTest,
    ::testing::Values(ConversionCase{kToFrancs, "007", "45,92"},   // leading zeros
                      ConversionCase{kToFrancs, "1,500", "9,84"},  // trailing zeros
                      ConversionCase{kToFrancs, ",5", "3,28"}, ConversionCase{kToFrancs, "-,5", "-3,28"},
                      ConversionCase{kToFrancs, "5,", "32,8"}, ConversionCase{kToFrancs, "0", "0"},
                      ConversionCase{kToFrancs, "-0,", "0"}, ConversionCase{kToFrancs, "0,001", "0,01"},  // 0,00655957
                      ConversionCase{kToEuros, "0,01", "0"},           // 0,0015 euros
                      ConversionCase{kToFrancs, "1,5E+3", "9839,36"},  // exponent form: 9839,355
                      ConversionCase{kToFrancs, "1E-30", "0"}, ConversionCase{kToFrancs, "-1E-30", "0"},
                      ConversionCase{kToEuros, "1E-400", "0"},  // reads as zero
                      ConversionCase{kToFrancs, "0E+999999999", "0"},
                      // 13 digits of euros: exact cents still in plain digits.
                      ConversionCase{kToFrancs, "1234567890123,45", "8098234495017,08"},
                      // Past 10^15 the result is written in the exponent form.
                      ConversionCase{kToFrancs, "1E+30", "6,55957E+30"},
                      ConversionCase{kToEuros, "6,55957E+30", "1E+30"},
                      // Thirty-one significant digits, the longest exact text.
                      ConversionCase{kToFrancs, "1000000000000000000000000000,005", "6,55957E+27"},
                      ConversionCase{kToEuros, "0,0000000000000000000000000000001", "0"}));

// Beyond 31 significant digits or 10^31, the four double steps answer.
class FallbackTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FallbackTest, AgreesWithTheFourSteps) {
    const auto& c = GetParam();
    const ConversionResult exact = Convert(c.direction, c.source);
    const ConversionResult steps = ConvertByFourSteps(c.direction, c.source);
    ASSERT_TRUE(exact.converted);
    ASSERT_TRUE(steps.converted);
    EXPECT_EQ(exact.text, steps.text);
    EXPECT_EQ(exact.text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(BeyondExact, FallbackTest,
                         ::testing::Values(ConversionCase{kToFrancs, "1,00000000000000000000000000000001",
                                                          "6,56"},  // 33 digits
                                           ConversionCase{kToEuros, "1E+300", "1,524490172374104E+299"},
                                           ConversionCase{kToFrancs, "1E+200", "6,55957E+200"},
                                           // Near the top of the double range the product by 100 of
                                           // the rounding step would overflow; the amount is whole anyway.
                                           ConversionCase{kToFrancs, "2E+307", "1,311914E+308"}));

// The four double steps keep the converter's original results; they only
// miss the exact half cents, which Convert computes exactly.
class FourStepsTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FourStepsTest, GivesTheTargetText) {
    const auto& c = GetParam();
    const ConversionResult result = ConvertByFourSteps(c.direction, c.source);
    ASSERT_TRUE(result.converted);
    EXPECT_EQ(result.text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Examples, FourStepsTest, ::testing::ValuesIn(kExamples));
// The binary product falls just short of the half cent.
INSTANTIATE_TEST_SUITE_P(BinaryHalfCent, FourStepsTest,
                         ::testing::Values(ConversionCase{kToFrancs, "11500", "75435,05"}));

struct FailureCase {
    ConversionDirection direction;
    std::string source;
    ConversionFailure failure;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << (c.direction == kToFrancs ? "Euro-->FF " : "FF-->Euro ") << '"' << c.source << '"';
}

class ConvertFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConvertFailureTest, FailsWithTheReason) {
    const auto& c = GetParam();
    for (const auto& result : {Convert(c.direction, c.source), ConvertByFourSteps(c.direction, c.source)}) {
        EXPECT_FALSE(result.converted);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.text, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refused, ConvertFailureTest,
    ::testing::Values(FailureCase{kToFrancs, "Entrez ici votre somme en Euro", ConversionFailure::NotANumber},
                      FailureCase{kToEuros, "Entrez ici votre somme en Franc", ConversionFailure::NotANumber},
                      FailureCase{kToFrancs, "", ConversionFailure::NotANumber},
                      FailureCase{kToEuros, "douze", ConversionFailure::NotANumber},
                      FailureCase{kToFrancs, ",", ConversionFailure::NotANumber},
                      FailureCase{kToFrancs, "-", ConversionFailure::NotANumber},
                      FailureCase{kToFrancs, "12.5", ConversionFailure::NotANumber},
                      FailureCase{kToFrancs, "1,2,3", ConversionFailure::NotANumber},
                      FailureCase{kToFrancs, " 12", ConversionFailure::NotANumber},
                      // Digits beyond double range.
                      FailureCase{kToFrancs, "1E+400", ConversionFailure::OutOfRange},
                      FailureCase{kToEuros, std::string(400, '9'), ConversionFailure::OutOfRange},
                      // The amount reads, but its value in francs is beyond double range.
                      FailureCase{kToFrancs, "1E+308", ConversionFailure::OutOfRange},
                      FailureCase{kToFrancs, "-1,7E+308", ConversionFailure::OutOfRange}));

// Texts with long runs of digits and large exponents: the amount converted is
// the one the text writes, or the text is refused as TextToNumber refuses it.
struct LongTextCase {
    const char* name;
    ConversionDirection direction;
    std::string source;
    std::string expected;  // empty: refused as beyond double range
};

void PrintTo(const LongTextCase& c, std::ostream* out) { *out << c.name; }

std::string Zeros(std::size_t count) { return std::string(count, '0'); }

class ConvertLongTextTest : public ::testing::TestWithParam<LongTextCase> {};

TEST_P(ConvertLongTextTest, ConvertsTheAmountWritten) {
    const auto& c = GetParam();
    const ConversionResult result = Convert(c.direction, c.source);
    if (c.expected.empty()) {
        EXPECT_FALSE(result.converted) << result.text;
        EXPECT_EQ(result.failure, ConversionFailure::OutOfRange);
        const ConversionResult steps = ConvertByFourSteps(c.direction, c.source);
        EXPECT_FALSE(steps.converted) << steps.text;
        EXPECT_EQ(steps.failure, ConversionFailure::OutOfRange);
    } else {
        ASSERT_TRUE(result.converted);
        EXPECT_EQ(result.text, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertLongTextTest,
    ::testing::Values(
        LongTextCase{"FractionRunBackToTen", kToFrancs, "0," + Zeros(100500) + "1E+100502", "65,6"},
        LongTextCase{"WholeRunBackToOne", kToFrancs, "1" + Zeros(100500) + "E-100500", "6,56"},
        // An exact half cent stays exact however the amount is written.
        LongTextCase{"HalfCentAfterARun", kToFrancs, "0," + Zeros(100500) + "115E+100505", "75435,06"},
        LongTextCase{"FrancsHalfCentAfterARun", kToEuros, "-8097789165" + Zeros(100000) + "E-100008", "-12,34"},
        LongTextCase{"LeadingZeros", kToFrancs, Zeros(2000) + "1,5", "9,84"},
        LongTextCase{"TrailingZeros", kToEuros, "6,55957" + Zeros(2000), "1"},
        LongTextCase{"RunBelowACent", kToFrancs, "0," + Zeros(100500) + "1E+100497", "0"},
        LongTextCase{"NegativeExponentBeyond64Bits", kToFrancs, "1" + Zeros(2000) + "E-99999999999999999999", "0"},
        LongTextCase{"ExponentBeyond64Bits", kToFrancs, "1E+99999999999999999999", ""},
        LongTextCase{"RunThenExponentBeyond64Bits", kToEuros, "0," + Zeros(2000) + "1E+99999999999999999999", ""},
        LongTextCase{"RunBackBeyondRange", kToFrancs, "0," + Zeros(100500) + "1E+100810", ""}),
    [](const ::testing::TestParamInfo<LongTextCase>& param) { return std::string(param.param.name); });

// An amount given in units of 10^-decimals, written as a user types it.
std::string AmountText(std::int64_t units, int decimals) {
    const std::int64_t magnitude = units < 0 ? -units : units;
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    std::string text = (units < 0 ? "-" : "") + std::to_string(magnitude / scale);
    if (decimals > 0) {
        const std::string fraction = std::to_string(magnitude % scale);
        text += "," + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    return text;
}

// Over whole euros from -20000 to 20000 and over every cent from -200 to 200
// euros, the exact computation differs from the four double steps only on
// exact half cents of francs.
TEST(ConvertAgreement, EurosDifferFromTheFourStepsOnlyOnExactHalfCents) {
    int ties = 0;
    for (const int decimals : {0, 2}) {
        for (std::int64_t units = -20000; units <= 20000; ++units) {
            const std::string text = AmountText(units, decimals);
            // Francs in cents are units * 655957 / 10^(3 + decimals): a half
            // cent exactly when the remainder is half the divisor.
            const std::int64_t divisor = decimals == 0 ? 1000 : 100000;
            const std::int64_t remainder = (units * 655957) % divisor;
            const bool halfCent = remainder == divisor / 2 || remainder == -divisor / 2;
            const ConversionResult exact = Convert(kToFrancs, text);
            const ConversionResult steps = ConvertByFourSteps(kToFrancs, text);
            ASSERT_TRUE(exact.converted && steps.converted) << text;
            if (halfCent) {
                ++ties;
            } else {
                EXPECT_EQ(exact.text, steps.text) << text;
            }
        }
    }
    EXPECT_EQ(ties, 40);  // 500, 1500, ... 19500 euros and their negatives
}

// Francs typed to the cent never give an exact half cent of euros, and are
// far from one, so both ways agree on all of them.
TEST(ConvertAgreement, FrancsInCentsAgreeWithTheFourSteps) {
    for (std::int64_t units = -20000; units <= 20000; ++units) {
        const std::string text = AmountText(units, 2);
        const ConversionResult exact = Convert(kToEuros, text);
        const ConversionResult steps = ConvertByFourSteps(kToEuros, text);
        ASSERT_TRUE(exact.converted && steps.converted) << text;
        EXPECT_EQ(exact.text, steps.text) << text;
    }
}

// The 128-bit integer the exact conversion computes in, against values
// worked out independently: carries between the halves, products that fill
// both, wrapping modulo 2^128 as an unsigned integer does.
constexpr UInt128 U(std::uint64_t high, std::uint64_t low) { return UInt128::FromHalves(high, low); }
constexpr std::uint64_t kAllOnes = 0xFFFFFFFFFFFFFFFF;

}  // namespace

// Where the test framework looks for it: beside UInt128, not in this file's own namespace.
void PrintTo(const UInt128& value, std::ostream* out) {
    char text[48];
    std::snprintf(text, sizeof text, "0x%016llX'%016llX", static_cast<unsigned long long>(value.High()),
                  static_cast<unsigned long long>(value.Low()));
    *out << text;
}

namespace {

struct SumCase {
    UInt128 a;
    UInt128 b;
    UInt128 sum;
};

class UInt128Sum : public ::testing::TestWithParam<SumCase> {};

TEST_P(UInt128Sum, IsTheSumModulo2To128) {
    EXPECT_EQ(GetParam().a + GetParam().b, GetParam().sum);
    EXPECT_EQ(GetParam().b + GetParam().a, GetParam().sum);
}

INSTANTIATE_TEST_SUITE_P(
    Known, UInt128Sum,
    ::testing::Values(SumCase{U(0, kAllOnes), U(0, 1), U(1, 0)},  // carry into the high half
                      SumCase{U(0, kAllOnes), U(0, kAllOnes), U(1, kAllOnes - 1)},
                      SumCase{U(kAllOnes, kAllOnes), U(0, 1), U(0, 0)},  // wraps
                      SumCase{U(kAllOnes, kAllOnes), U(kAllOnes, kAllOnes), U(kAllOnes, kAllOnes - 1)},
                      // 10^38 + 10^38
                      SumCase{U(0x4B3B4CA85A86C47A, 0x098A224000000000), U(0x4B3B4CA85A86C47A, 0x098A224000000000),
                              U(0x96769950B50D88F4, 0x1314448000000000)}));

struct ProductCase {
    UInt128 a;
    std::uint64_t b;
    UInt128 product;
};

class UInt128Product : public ::testing::TestWithParam<ProductCase> {};

TEST_P(UInt128Product, IsTheProductModulo2To128) { EXPECT_EQ(GetParam().a * GetParam().b, GetParam().product); }

INSTANTIATE_TEST_SUITE_P(
    Known, UInt128Product,
    ::testing::Values(ProductCase{U(0, kAllOnes), kAllOnes, U(kAllOnes - 1, 1)},  // the largest 64 by 64 bits
                      ProductCase{U(0, 0xFFFFFFFF), 0xFFFFFFFF, U(0, 0xFFFFFFFE00000001)},
                      ProductCase{U(0, 0x100000001), 0xFFFFFFFF00000001, U(0x100000000, 1)},
                      // 10^19 * 10^19 = 10^38
                      ProductCase{U(0, 0x8AC7230489E80000), 0x8AC7230489E80000,
                                  U(0x4B3B4CA85A86C47A, 0x098A224000000000)},
                      ProductCase{U(1, 0), 3, U(3, 0)},
                      // 123456789012345678901234567890 * 655957
                      ProductCase{U(0x18EE90FF6, 0xC373E0EE4E3F0AD2), 655957, U(0xF98BCE525DCFC, 0x968A9A32E5383BBA)},
                      ProductCase{U(0x8000000000000000, 0), 2, U(0, 0)},  // wraps
                      ProductCase{U(kAllOnes, kAllOnes), kAllOnes, U(kAllOnes, 1)},
                      ProductCase{U(0x1234, 0x5678), 0, U(0, 0)}));

struct DivisionCase {
    UInt128 dividend;
    std::uint32_t divisor;
    UInt128 quotient;
    std::uint32_t remainder;
};

class UInt128Division : public ::testing::TestWithParam<DivisionCase> {};

TEST_P(UInt128Division, GivesQuotientAndRemainder) {
    const auto& c = GetParam();
    const UInt128::Division result = c.dividend.DivMod(c.divisor);
    EXPECT_EQ(result.quotient, c.quotient);
    EXPECT_EQ(result.remainder, c.remainder);
}

INSTANTIATE_TEST_SUITE_P(
    Known, UInt128Division,
    ::testing::Values(
        DivisionCase{U(kAllOnes, kAllOnes), 10, U(0x1999999999999999, 0x9999999999999999), 5},
        // 10^38 by the rate's digits and by a hundred
        DivisionCase{U(0x4B3B4CA85A86C47A, 0x098A224000000000), 655957, U(0x7842D577628, 0x05B6DF0201DB5DF1), 257275},
        DivisionCase{U(0x4B3B4CA85A86C47A, 0x098A224000000000), 100, U(0xC097CE7BC90715, 0xB34B9F1000000000), 0},
        DivisionCase{U(kAllOnes, kAllOnes), 0xFFFFFFFF, U(0x100000001, 0x100000001), 0},
        DivisionCase{U(1, 0), 3, U(0, 0x5555555555555555), 1},  // a remainder carried across halves
        DivisionCase{U(0x100000000, 5), 2147483659, U(1, 0xFFFFFFD4000003C7), 2147473016},
        DivisionCase{U(0, 12345), 1, U(0, 12345), 0}, DivisionCase{U(0, 0), 7, U(0, 0), 0}));

TEST(UInt128Order, HighHalfFirst) {
    EXPECT_LT(U(0, kAllOnes), U(1, 0));
    EXPECT_LT(U(1, 0), U(1, 1));
    EXPECT_GT(U(2, 0), U(1, kAllOnes));
    EXPECT_EQ(U(0, 7), UInt128(7));
    EXPECT_NE(U(1, 7), UInt128(7));
    EXPECT_LE(U(3, 3), U(3, 3));
}

}  // namespace
}  // namespace tapirel
