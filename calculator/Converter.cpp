#include "calculator/Converter.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "app/NumericText.h"

namespace tapirel {

namespace {

constexpr UInt128 Pow10(int n) {
    UInt128 result = 1;
    for (int i = 0; i < n; ++i) result = result * 10;
    return result;
}

// Numerators and denominators stay at or below 10^38, so twice a remainder
// (the rounding below) fits in 128 bits, whose top is 3.4 * 10^38. Each is
// multiplied by ten only while at or below 10^37.
constexpr UInt128 kTenthOfLimit = Pow10(37);
// With at most 31 significant digits a product by the rate stays below
// 10^37, which the proof in ConvertExactly needs.
constexpr std::size_t kMaxExactDigits = 31;
// The rate as the integer 655957 over 10^5.
constexpr std::uint32_t kRateDigits = 655957;
constexpr int kRateDecimals = 5;
// Cents at or beyond 10^17 are amounts of 10^15 or more, which NumberToText
// writes in its exponent form.
constexpr UInt128 kPlainCentsLimit = Pow10(17);

std::string ToDecimal(UInt128 value) {
    if (value == 0) return "0";
    std::string text;
    while (value != 0) {
        const UInt128::Division byTen = value.DivMod(10);
        text.insert(text.begin(), static_cast<char>('0' + byTen.remainder));
        value = byTen.quotient;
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
std::string CentsToText(bool negative, UInt128 cents) {
    if (cents == 0) return "0";  // no "-0" for a negative amount rounded up to nothing
    const std::string sign = negative ? "-" : "";
    const UInt128::Division byHundred = cents.DivMod(100);
    std::string whole = ToDecimal(byHundred.quotient);
    const auto fraction = static_cast<int>(byHundred.remainder);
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
// sign * numerator / denominator, the denominator being a small base (1, or
// the rate's digits) times a power of ten. With n = q d + r, 0 <= r < d, its
// nearest whole cent, a tie going toward plus infinity, is q + 1 when 2r > d,
// q when 2r < d, and on a tie q + 1 for an amount above zero but q below it.
// (That is floor(x + 1/2): (2n + d) div 2d cents for x = n / d, and
// -((2n + d - 1) div 2d) for x = -n / d.)
// Empty when the amount is too long or too large for 128 bits.
std::optional<ConversionResult> ConvertExactly(ConversionDirection direction, const DecimalNumber& amount) {
    if (amount.digits.empty()) return Converted("0");
    if (amount.digits.size() > kMaxExactDigits) return std::nullopt;
    UInt128 digits = 0;
    for (char c : amount.digits) digits = digits * 10 + static_cast<std::uint64_t>(c - '0');

    // Cents of francs = euros * 655957 / 10^5 * 10^2; cents of euros = francs * 10^5 / 655957 * 10^2.
    const bool toFrancs = direction == ConversionDirection::EurosToFrancs;
    UInt128 numerator = toFrancs ? digits * kRateDigits : digits;
    const std::uint32_t base = toFrancs ? 1 : kRateDigits;
    UInt128 denominator = base;
    int tens = 0;  // denominator = base * 10^tens
    // The amount's exponent is at most 10^18 either way, so this stays inside
    // 64 bits; the loops below end after at most 38 rounds whatever its size.
    const std::int64_t scale = amount.exponent + 2 + (toFrancs ? -kRateDecimals : kRateDecimals);
    if (scale >= 0) {
        for (std::int64_t i = 0; i < scale; ++i) {
            if (numerator > kTenthOfLimit) return std::nullopt;
            numerator = numerator * 10;
        }
    } else {
        for (std::int64_t i = 0; i < -scale; ++i) {
            if (denominator > kTenthOfLimit) {
                // The denominator would pass 10^38 while the numerator, at most
                // 31 digits times the rate, is below 10^37: |x| < 1/2, which
                // rounds to zero from either side.
                return Converted("0");
            }
            denominator = denominator * 10;
            ++tens;
        }
    }

    // q and r by the denominator's small factors, one after the other, as
    // floor(floor(n / a) / b) = floor(n / ab): first n = base * m + rb, then
    // m = 10^tens * q + rt, taking off one decimal digit of m at a time; so
    // r = base * rt + rb, below base * 10^tens = d.
    const UInt128::Division byBase = numerator.DivMod(base);
    UInt128 cents = byBase.quotient;
    UInt128 restOfTens = 0;
    UInt128 place = 1;
    for (int i = 0; i < tens; ++i) {
        const UInt128::Division byTen = cents.DivMod(10);
        restOfTens = restOfTens + place * byTen.remainder;
        place = place * 10;
        cents = byTen.quotient;
    }
    const UInt128 twiceRest = (restOfTens * base + byBase.remainder) * 2;
    if (twiceRest > denominator || (twiceRest == denominator && !amount.negative)) cents = cents + 1;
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
