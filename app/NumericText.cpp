/*
 * Converts doubles to display text and back. NumberToText lays out std::to_chars' shortest
 * scientific digits with a comma, either plainly or with an E exponent. TextToNumber checks the
 * grammar by hand, rewrites the text with a point for std::from_chars, and when that conversion
 * fails it tells overflow from underflow. Failures throw NumericTextError.
 */
#include "app/NumericText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace tapirel {

namespace {

constexpr int kPlainMinExponent = -5;  // 0,00001
constexpr int kPlainMaxExponent = 14;  // below 10^15

std::string KindText(NumericTextError::Kind kind) {
    return kind == NumericTextError::Kind::NotANumber ? "not a number: " : "out of range: ";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

NumericTextError::NumericTextError(Kind kind, const std::string& text)
    : std::runtime_error(KindText(kind) + "\"" + text + "\""), kind_(kind) {}

std::string NumberToText(double number) {
    if (!std::isfinite(number)) {
        throw NumericTextError(NumericTextError::Kind::OutOfRange, number > 0 ? "inf" : "nan");
    }
    if (number == 0.0) return "0";  // also -0.0: "-0" would read oddly after - 0 X 5 =

    // Shortest round-trip digits in scientific form: "d[.ddd]e[+-]xx".
    std::array<char, 64> buffer{};
    // Only the magnitude is converted; the sign is added at the start of text further down.
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(number),
                                   std::chars_format::scientific);
    (void)ec;  // 64 characters always hold a double
    const std::string_view sci(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    // Scientific form always holds an 'e'; the digits before it, without the point, are the
    // mantissa.
    const auto ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    const auto expText = sci.substr(ePos + 1);
    // from_chars accepts a leading '-' but not '+', so a '+' is skipped: "e+03" gives 3 and "e-04"
    // gives -4.
    std::from_chars(expText.data() + (expText.front() == '+' ? 1 : 0), expText.data() + expText.size(),
                    exponent);

    std::string text = number < 0 ? "-" : "";
    // Example 6559.57: to_chars gives 6.55957e+03, so the digits are 655957 and the exponent is 3;
    // four digits go before the comma, giving 6559,57.
    if (exponent >= kPlainMinExponent && exponent <= kPlainMaxExponent) {
        const int digitCount = static_cast<int>(digits.size());
        // Example 0.0005: digits 5 and exponent -4, so "0," then three zeros then 5 gives 0,0005.
        if (exponent < 0) {
            text += "0,";
            text.append(static_cast<std::size_t>(-exponent - 1), '0');
            text += digits;
        } else if (exponent + 1 >= digitCount) {
            text += digits;
            text.append(static_cast<std::size_t>(exponent + 1 - digitCount), '0');
        } else {
            text += digits.substr(0, static_cast<std::size_t>(exponent + 1));
            text += ',';
            text += digits.substr(static_cast<std::size_t>(exponent + 1));
        }
        return text;
    }
    // Outside the plain range the layout is the first digit, a comma, the rest, then a signed
    // exponent, so 1.5e20 gives 1,5E+20.
    text += digits.front();
    if (digits.size() > 1) {
        text += ',';
        text += digits.substr(1);
    }
    text += exponent < 0 ? "E-" : "E+";
    text += std::to_string(std::abs(exponent));
    return text;
}

std::string NumberToText(const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* number = std::get_if<double>(&value)) return NumberToText(*number);
    return {};
}

double TextToNumber(std::string_view text) {
    const auto fail = [&](NumericTextError::Kind kind) {
        throw NumericTextError(kind, std::string(text));
    };
    // Validate the grammar by hand: from_chars alone would accept "1.5", "inf"
    // or a lone exponent, none of which this program ever shows.
    std::size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++pos;
    // The same number in from_chars' grammar, with '.' for the comma, built while the text is
    // validated.
    std::string cLocale = negative ? "-" : "";
    int digitCount = 0;
    int intDigitsSignificant = 0;  // significant digits before the comma
    int leadingFractionZeros = 0;  // zeros after the comma before the first significant digit
    bool seenComma = false;
    bool seenSignificant = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (IsDigit(c)) {
            ++digitCount;
            if (c != '0') seenSignificant = true;
            // Counts digits from the first non-zero one on: "0012,5" counts 2 here.
            if (!seenComma && seenSignificant) ++intDigitsSignificant;
            if (seenComma && !seenSignificant) ++leadingFractionZeros;
            cLocale.push_back(c);
        } else if (c == ',' && !seenComma) {
            seenComma = true;
            cLocale.push_back('.');
        } else {
            break;
        }
    }
    // A lone "-", a lone "," or an empty text has no digit.
    if (digitCount == 0) fail(NumericTextError::Kind::NotANumber);

    long exponent = 0;
    if (pos < text.size()) {
        if (text[pos] != 'E') fail(NumericTextError::Kind::NotANumber);
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        const std::size_t expStart = pos;
        while (pos < text.size() && IsDigit(text[pos])) ++pos;
        // The exponent needs at least one digit and must end the text.
        if (pos == expStart || pos != text.size()) fail(NumericTextError::Kind::NotANumber);
        // Backs up over a '-' so that from_chars reads a negative exponent; a '+' or the 'E'
        // itself is left out.
        const std::string_view expText = text.substr(expStart - (text[expStart - 1] == '-' ? 1 : 0));
        if (std::from_chars(expText.data(), expText.data() + expText.size(), exponent).ec != std::errc{}) {
            // An exponent too long for a long is beyond any double, one way or the other.
            exponent = text[expStart - 1] == '-' ? -100000 : 100000;
        }
        cLocale += 'e';
        cLocale += std::to_string(std::clamp(exponent, -100000L, 100000L));
    }
    // When every digit is zero the result is a signed zero, whatever the exponent, and no
    // conversion is done.
    if (!seenSignificant) return negative ? -0.0 : 0.0;

    double number = 0.0;
    const auto [ptr, ec] = std::from_chars(cLocale.data(), cLocale.data() + cLocale.size(), number);
    if (ec == std::errc::result_out_of_range) {
        // Decimal exponent of the first significant digit tells overflow from underflow.
        const long magnitude = (intDigitsSignificant > 0 ? intDigitsSignificant - 1 : -1 - leadingFractionZeros) +
                               std::clamp(exponent, -100000L, 100000L);
        // A positive magnitude means the number overflowed; otherwise it underflowed and reads as
        // zero with its sign.
        if (magnitude > 0) fail(NumericTextError::Kind::OutOfRange);
        return negative ? -0.0 : 0.0;
    }
    // Any other failure, leftover characters or a non-finite result counts as out of range.
    if (ec != std::errc{} || ptr != cLocale.data() + cLocale.size() || !std::isfinite(number)) {
        fail(NumericTextError::Kind::OutOfRange);
    }
    return number;
}

double TextToNumber(const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return TextToNumber(std::string_view(*text));
    if (const auto* number = std::get_if<double>(&value)) return *number;
    return 0.0;
}

double IntegerPart(double number) { return std::floor(number); }

}  // namespace tapirel
