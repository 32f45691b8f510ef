#include "calculator/Converter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "app/core/NumericText.h"

namespace tapirel {

namespace {

// The rate as the integer 655957 over 10^5.
constexpr std::uint32_t kRateDigits = 655957;
constexpr std::int64_t kRateDecimals = 5;
// Cents of more than 17 digits, 10^17 and beyond, are amounts of 10^15 or
// more, which NumberToText writes in its exponent form.
constexpr std::size_t kPlainCentsDigits = 17;

ConversionResult Converted(std::string text) { return ConversionResult{true, std::move(text), {}}; }

ConversionResult Failed(ConversionFailure failure) { return ConversionResult{false, {}, failure}; }

ConversionFailure FailureOf(const NumericTextError& error) {
    return error.kind() == NumericTextError::Kind::OutOfRange ? ConversionFailure::OutOfRange
                                                              : ConversionFailure::NotANumber;
}

// The size of the converted amount in cents of the target currency, exactly:
// digits * 10^exponent, plus, when `beyond` is set, something above zero and
// below one unit of the last digit (a division's remainder).
struct ExactCents {
    std::string digits;  // most significant first; leading zeros allowed
    std::int64_t exponent = 0;
    bool beyond = false;
};

// Euros to cents of francs: digits * 655957 * 10^(exponent + 2 - 5), the
// product by long multiplication from the last digit up. The carry stays
// below the rate's digits: (9 * 655957 + carry) / 10 < 655957.
ExactCents TimesRate(const DecimalNumber& euros) {
    ExactCents cents;
    cents.digits.resize(euros.digits.size() + 6);
    auto out = cents.digits.rbegin();
    std::uint64_t carry = 0;
    for (auto in = euros.digits.rbegin(); in != euros.digits.rend(); ++in, ++out) {
        carry += static_cast<std::uint64_t>(*in - '0') * kRateDigits;
        *out = static_cast<char>('0' + carry % 10);
        carry /= 10;
    }
    for (; out != cents.digits.rend(); ++out) {
        *out = static_cast<char>('0' + carry % 10);
        carry /= 10;
    }
    cents.exponent = euros.exponent + 2 - kRateDecimals;
    return cents;
}

// Francs to cents of euros: digits * 10^(exponent + 2 + 5) / 655957, by long
// division from the first digit down; a remainder below 655957 followed by
// one digit fits easily in 64 bits. The quotient is carried on past the
// typed digits, with zeros, to the digit after the cent, so that every digit
// the rounding looks at is a quotient digit; what the division leaves over
// lies below the last of them.
ExactCents ByRate(const DecimalNumber& francs) {
    // The amount passed TextToNumber, so it is below 10^309 and the zeros
    // added here are at most a few hundred.
    const std::int64_t shift = francs.exponent + 2 + kRateDecimals;
    const std::size_t zeros = shift >= 0 ? static_cast<std::size_t>(shift) + 1 : 0;
    ExactCents cents;
    cents.digits.reserve(francs.digits.size() + zeros);
    std::uint64_t remainder = 0;
    const auto divide = [&](char digit) {
        remainder = remainder * 10 + static_cast<std::uint64_t>(digit - '0');
        cents.digits.push_back(static_cast<char>('0' + remainder / kRateDigits));
        remainder %= kRateDigits;
    };
    for (char digit : francs.digits) divide(digit);
    for (std::size_t i = 0; i < zeros; ++i) divide('0');
    cents.exponent = shift >= 0 ? -1 : shift;
    cents.beyond = remainder != 0;
    return cents;
}

// Adds one to a run of decimal digits, growing it by a digit when all are nines.
void Increment(std::string& digits) {
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
        if (*digit != '9') {
            ++*digit;
            return;
        }
        *digit = '0';
    }
    digits.insert(digits.begin(), '1');
}

// The whole cents nearest the exact amount, in digits, a tie going toward
// plus infinity: away from zero for an amount above zero, toward it below.
// The fraction of a cent is the digits dropped; its first digit against 5
// decides, and on a 5 whether anything at all follows it.
std::string RoundToCents(ExactCents cents, bool negative) {
    if (cents.exponent >= 0) {
        cents.digits.append(static_cast<std::size_t>(cents.exponent), '0');
        return cents.digits;
    }
    const std::size_t kept = cents.digits.size();
    // Below a tenth of a cent, whatever the digits: rounds to zero either way.
    if (static_cast<std::uint64_t>(-cents.exponent) > kept) return {};
    const std::size_t whole = kept - static_cast<std::size_t>(-cents.exponent);
    const char firstDropped = cents.digits[whole];
    bool up = firstDropped > '5';
    if (firstDropped == '5') {
        const bool aboveHalf =
            cents.beyond || std::any_of(cents.digits.begin() + static_cast<std::ptrdiff_t>(whole) + 1,
                                        cents.digits.end(), [](char c) { return c != '0'; });
        up = aboveHalf || !negative;
    }
    cents.digits.resize(whole);
    if (up) Increment(cents.digits);
    return cents.digits;
}

// Whole cents as target text: plain digits below 10^15, where NumberToText
// writes plain digits too, exactly as computed; above, NumberToText's exponent
// form of the nearest double, since no one reads twenty digits of francs.
ConversionResult CentsToText(bool negative, const std::string& cents) {
    const std::size_t first = std::min(cents.find_first_not_of('0'), cents.size());
    const std::string_view digits = std::string_view(cents).substr(first);
    if (digits.empty()) return Converted("0");  // no "-0" for a negative amount rounded up to nothing
    std::string text = negative ? "-" : "";
    if (digits.size() > 2) {
        text += digits.substr(0, digits.size() - 2);
    } else {
        text += '0';
    }
    const std::string_view fraction = digits.size() >= 2 ? digits.substr(digits.size() - 2) : digits;
    const char tenths = fraction.size() == 2 ? fraction[0] : '0';
    const char hundredths = fraction.back();
    if (tenths != '0' || hundredths != '0') {
        text += ',';
        text += tenths;
        if (hundredths != '0') text += hundredths;
    }
    if (digits.size() <= kPlainCentsDigits) return Converted(std::move(text));
    try {
        return Converted(NumberToText(TextToNumber(std::string_view(text))));
    } catch (const NumericTextError& error) {
        return Failed(FailureOf(error));  // the nearest double is beyond its range
    }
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
    if (amount.digits.empty()) return Converted("0");
    ExactCents cents = direction == ConversionDirection::EurosToFrancs ? TimesRate(amount) : ByRate(amount);
    return CentsToText(amount.negative, RoundToCents(std::move(cents), amount.negative));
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
