// The converter's arithmetic: rounding to the cent, exact half cents, and
// the texts it refuses.
#include "calculator/Converter.h"

#include <gtest/gtest.h>

#include <vector>

#include <cstdint>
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

// The forms TextToNumber reads, tiny amounts, and results past 10^15.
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
                      // Just below 10^15, the last cent written too; past it the
                      // result is written in the exponent form.
                      ConversionCase{kToFrancs, "115000000000001", "754350550000006,56"},
                      ConversionCase{kToFrancs, "152449017237410", "999999999999997,51"},
                      ConversionCase{kToFrancs, "152449017237411", "1,0000000000000041E+15"},
                      ConversionCase{kToFrancs, "1E+30", "6,55957E+30"},
                      ConversionCase{kToEuros, "6,55957E+30", "1E+30"},
                      ConversionCase{kToFrancs, "1000000000000000000000000000,005", "6,55957E+27"},
                      ConversionCase{kToEuros, "0,0000000000000000000000000000001", "0"}));

// Amounts with more digits than a double holds, and near the top of its
// range: converted on their digits all the same.
INSTANTIATE_TEST_SUITE_P(
    LongAndLarge, ConvertTest,
    ::testing::Values(ConversionCase{kToFrancs, "1,00000000000000000000000000000001",
                                     "6,56"},  // 33 digits
                                               // Exactly 1,52449017237410379...E+299 euros; the double
                                               // quotient of the four steps ends in ...104E+299.
                      ConversionCase{kToEuros, "1E+300", "1,5244901723741038E+299"},
                      ConversionCase{kToFrancs, "1E+200", "6,55957E+200"},
                      // Near the top of the double range: a result of 1,3E+308 still fits.
                      ConversionCase{kToFrancs, "2E+307", "1,311914E+308"},
                      ConversionCase{kToFrancs, "-2,7E+307", "-1,7710839E+308"}));

// A hair away from an exact half cent, by 10^-28 to 10^-200 either way, with
// either sign, in both directions: the digits far down decide the cent.
// Expected cents worked out with exact fractions by half_cent_cases.py.
const std::vector<ConversionCase> kNearHalfCents = {
#include "HalfCentCases.inc"
};

INSTANTIATE_TEST_SUITE_P(NearHalfCents, ConvertTest, ::testing::ValuesIn(kNearHalfCents));

// The four double steps keep the converter's original results; Convert
// leaves them where binary arithmetic misses the exact value.
class FourStepsTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FourStepsTest, GivesTheTargetText) {
    const auto& c = GetParam();
    const ConversionResult result = ConvertByFourSteps(c.direction, c.source);
    ASSERT_TRUE(result.converted);
    EXPECT_EQ(result.text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Examples, FourStepsTest, ::testing::ValuesIn(kExamples));
// The binary product falls just short of the half cent; the double quotient
// is not the one nearest the exact quotient.
INSTANTIATE_TEST_SUITE_P(Doubles, FourStepsTest,
                         ::testing::Values(ConversionCase{kToFrancs, "11500", "75435,05"},
                                           ConversionCase{kToEuros, "1E+300", "1,524490172374104E+299"}));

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
                      FailureCase{kToFrancs, "-1,7E+308", ConversionFailure::OutOfRange},
                      FailureCase{kToFrancs, "2,7406E+307", ConversionFailure::OutOfRange}));  // 1,79772E+308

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
        LongTextCase{"RunBackBeyondRange", kToFrancs, "0," + Zeros(100500) + "1E+100810", ""},
        // A hundred thousand significant digits, through the long
        // multiplication and division, with the tie decided by the last one.
        LongTextCase{"HalfCentTailAfterALongRun", kToFrancs, "11500," + Zeros(100000) + "1", "75435,06"},
        LongTextCase{"BelowHalfCentAfterALongRun", kToFrancs, "-11499," + std::string(100000, '9'), "-75435,05"},
        LongTextCase{"FrancsHalfCentTailAfterALongRun", kToEuros, "-80,97789165" + Zeros(100000) + "1", "-12,35"},
        LongTextCase{"FrancsBelowHalfCentAfterALongRun", kToEuros, "80,97789164" + std::string(100000, '9'), "12,34"}),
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

}  // namespace
}  // namespace tapirel
