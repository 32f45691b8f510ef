#include "calculator/Converter.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "app/NumericText.h"

namespace tapirel {

namespace {

// GCC and Clang, the compilers this program is built with (MinGW-w64
// included), have a 128-bit integer; __extension__ keeps -Wpedantic quiet.
__extension__ typedef unsigned __int128 U128;

constexpr U128 Pow10(int n) {
    U128 result = 1;
    for (int i = 0; i < n; ++i) result *= 10;
    return result;
}

// Numerators and denominators stay at or below 10^38, so 2 * numerator +
// denominator (the rounding below) fits in 128 bits, whose top is 3.4 * 10^38.
constexpr U128 kLimit = Pow10(38);
// With at most 31 significant digits a product by the rate stays below
// 10^37, which the proof in ExactCents needs.
constexpr std::size_t kMaxExactDigits = 31;
// The rate as the integer 655957 over 10^5.
constexpr unsigned kRateDigits = 655957;
constexpr int kRateDecimals = 5;
// Cents at or beyond 10^17 are amounts of 10^15 or more, which NumberToText
// writes in its exponent form.
constexpr U128 kPlainCentsLimit = Pow10(17);

std::string ToDecimal(U128 value) {
    if (value == 0) return "0";
    std::string text;
    while (value != 0) {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    return text;
}

ConversionResult Converted(std::string text) { return ConversionResult{true, std::move(text), {}}; }

ConversionResult Failed(ConversionFailure failure) { return ConversionResult{false, {}, failure}; }

ConversionFailure FailureOf(const NumericTextError& error) {
    return error.kind() == NumericTextError::Kind::OutOfRange ? ConversionFailure::OutOfRange
                                                              : ConversionFailure::NotANumber;
}

// Whole cents as target text: plain digits below 10^15, where NumberToText
// writes plain digits too, exactly as computed; above, NumberToText's exponent
// form of the nearest double, since no one reads twenty digits of francs.
std::string CentsToText(bool negative, U128 cents) {
    if (cents == 0) return "0";  // no "-0" for a negative amount rounded up to nothing
    const std::string sign = negative ? "-" : "";
    std::string whole = ToDecimal(cents / 100);
    const auto fraction = static_cast<int>(cents % 100);
    std::string text = sign + whole;
    if (fraction != 0) {
        text += ',';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    if (cents < kPlainCentsLimit) return text;
    return NumberToText(TextToNumber(std::string_view(text)));
}

// The amount in cents of the target currency is the rational
// sign * numerator / denominator; rounded to the nearest whole cent, a tie
// going toward plus infinity: floor(x + 1/2). For x = n / d that is
// (2n + d) div 2d; for x = -n / d it is -((2n + d - 1) div 2d).
// Empty when the amount is too long or too large for 128 bits.
std::optional<ConversionResult> ConvertExactly(ConversionDirection direction, const DecimalNumber& amount) {
    if (amount.digits.empty()) return Converted("0");
    if (amount.digits.size() > kMaxExactDigits) return std::nullopt;
    U128 digits = 0;
    for (char c : amount.digits) digits = digits * 10 + static_cast<unsigned>(c - '0');

    // Cents of francs = euros * 655957 / 10^5 * 10^2; cents of euros = francs * 10^5 / 655957 * 10^2.
    U128 numerator = direction == ConversionDirection::EurosToFrancs ? digits * kRateDigits : digits;
    U128 denominator = direction == ConversionDirection::EurosToFrancs ? 1 : kRateDigits;
    // The amount's exponent is at most 10^18 either way, so this stays inside
    // 64 bits; the loops below end after at most 38 rounds whatever its size.
    const std::int64_t scale = amount.exponent + 2 +
                               (direction == ConversionDirection::EurosToFrancs ? -kRateDecimals : kRateDecimals);
    if (scale >= 0) {
        for (std::int64_t i = 0; i < scale; ++i) {
            if (numerator > kLimit / 10) return std::nullopt;
            numerator *= 10;
        }
    } else {
        for (std::int64_t i = 0; i < -scale; ++i) {
            if (denominator > kLimit / 10) {
                // The denominator would pass 10^38 while the numerator, at most
                // 31 digits times the rate, is below 10^37: |x| < 1/2, which
                // rounds to zero from either side.
                return Converted("0");
            }
            denominator *= 10;
        }
    }
    const U128 twice = 2 * numerator;
    const U128 cents = amount.negative ? (twice + denominator - 1) / (2 * denominator)
                                       : (twice + denominator) / (2 * denominator);
    return Converted(CentsToText(amount.negative, cents));
}

}  // namespace

ConversionResult Convert(ConversionDirection direction, std::string_view source) {
    DecimalNumber amount;
    try {
        // Validates the text with the program's one reading of numbers, and
        // refuses amounts beyond double range before any arithmetic; then
        // takes apart the same text, the same way, into the decimal it writes.
        (void)TextToNumber(source);
        amount = ReadDecimal(source);
    } catch (const NumericTextError& error) {
        return Failed(FailureOf(error));
    }
    if (auto exact = ConvertExactly(direction, amount)) return *exact;
    return ConvertByFourSteps(direction, source);
}

ConversionResult ConvertByFourSteps(ConversionDirection direction, std::string_view source) {
    try {
        const double amount = TextToNumber(source);
        const double converted =
            direction == ConversionDirection::EurosToFrancs ? amount * kFrancsPerEuro : amount / kFrancsPerEuro;
        if (!std::isfinite(converted)) return Failed(ConversionFailure::OutOfRange);
        const double readBack = TextToNumber(std::string_view(NumberToText(converted)));
        constexpr double kWholeFromHere = 4503599627370496.0;  // 2^52: no fraction below the unit
        const double rounded =
            std::fabs(readBack) >= kWholeFromHere ? readBack : IntegerPart(readBack * 100 + 0.5) / 100;
        return Converted(NumberToText(rounded));
    } catch (const NumericTextError& error) {
        return Failed(FailureOf(error));
    }
}

}  // namespace tapirel
