#include "app/core/NumericText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace tapirel {

namespace {

constexpr int kPlainMinExponent = -5;  // 0,00001
constexpr int kPlainMaxExponent = 14;  // below 10^15

// Exponents are read up to this size; beyond it, either way, a text names a
// number far outside double range, as a text cannot hold the 10^18 digits
// that would bring it back.
constexpr std::int64_t kExponentCap = 1'000'000'000'000'000'000;
// A number of 10^309 or more is beyond the largest double (1,8E+308); one
// below 10^-324 is below half the smallest one (4,9E-324) and rounds to zero.
// Between them from_chars decides, on a text of ordinary size.
constexpr std::int64_t kLargestLead = std::numeric_limits<double>::max_exponent10;  // 308
constexpr std::int64_t kSmallestLead = -324;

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
    auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(number), std::chars_format::scientific);
    (void)ec;  // 64 characters always hold a double
    const std::string_view sci(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const auto ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    const auto expText = sci.substr(ePos + 1);
    std::from_chars(expText.data() + (expText.front() == '+' ? 1 : 0), expText.data() + expText.size(), exponent);

    std::string text = number < 0 ? "-" : "";
    if (exponent >= kPlainMinExponent && exponent <= kPlainMaxExponent) {
        const int digitCount = static_cast<int>(digits.size());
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

DecimalNumber ReadDecimal(std::string_view text) {
    const auto fail = [&] { throw NumericTextError(NumericTextError::Kind::NotANumber, std::string(text)); };
    // Validate the grammar by hand: from_chars alone would accept "1.5", "inf"
    // or a lone exponent, none of which this program ever shows.
    DecimalNumber number;
    std::size_t pos = 0;
    if (pos < text.size() && text[pos] == '-') {
        number.negative = true;
        ++pos;
    }
    // The digits and their comma as places in the text, in 64 bits: a text
    // of more than 2^31 digits must not wrap a count.
    const std::size_t begin = pos;
    std::size_t comma = std::string_view::npos;
    for (; pos < text.size(); ++pos) {
        if (IsDigit(text[pos])) continue;
        if (text[pos] != ',' || comma != std::string_view::npos) break;
        comma = pos;
    }
    const std::size_t end = pos;
    if (end - begin == (comma == std::string_view::npos ? 0u : 1u)) fail();  // no digit

    std::int64_t exponent = 0;
    if (pos < text.size()) {
        if (text[pos] != 'E') fail();
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negativeExponent = text[pos++] == '-';
        const std::size_t expStart = pos;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
            const int digit = text[pos] - '0';
            exponent = exponent <= kExponentCap / 10 ? std::min(exponent * 10 + digit, kExponentCap) : kExponentCap;
        }
        if (pos == expStart || pos != text.size()) fail();
        if (negativeExponent) exponent = -exponent;
    }

    // The significant digits run from the first to the last that is not a
    // zero; leading and trailing zeros are never copied, however many.
    const auto significant = [](char c) { return c >= '1' && c <= '9'; };
    std::size_t first = begin;
    while (first < end && !significant(text[first])) ++first;
    if (first == end) return number;  // zero, whatever its sign or exponent
    std::size_t last = end - 1;
    while (!significant(text[last])) --last;
    number.digits.assign(text.substr(first, last + 1 - first));
    if (comma != std::string_view::npos && comma > first && comma < last) number.digits.erase(comma - first, 1);
    // The last significant digit stands for 10^place: places count from the
    // comma, or from the end of the digits when there is none.
    const std::size_t point = comma == std::string_view::npos ? end : comma;
    const std::int64_t place =
        last < point ? static_cast<std::int64_t>(point - last - 1) : -static_cast<std::int64_t>(last - point);
    number.exponent = exponent + place;
    return number;
}

double TextToNumber(std::string_view text) {
    const DecimalNumber decimal = ReadDecimal(text);
    const double zero = decimal.negative ? -0.0 : 0.0;
    if (decimal.digits.empty()) return zero;

    // The decimal exponent of the first significant digit, from the digits'
    // place and the exponent together: the number lies in [10^lead, 10^(lead+1)).
    const std::int64_t lead = decimal.exponent + static_cast<std::int64_t>(decimal.digits.size()) - 1;
    if (lead > kLargestLead) throw NumericTextError(NumericTextError::Kind::OutOfRange, std::string(text));
    if (lead < kSmallestLead) return zero;

    // What from_chars reads: the significant digits behind one leading digit,
    // and the exponent of that digit, now a small number.
    std::string cLocale = decimal.negative ? "-" : "";
    cLocale += decimal.digits.front();
    if (decimal.digits.size() > 1) {
        cLocale += '.';
        cLocale.append(decimal.digits, 1);
    }
    cLocale += 'e';
    cLocale += std::to_string(lead);

    double number = 0.0;
    const auto [ptr, ec] = std::from_chars(cLocale.data(), cLocale.data() + cLocale.size(), number);
    if (ec == std::errc::result_out_of_range && lead < 0) return zero;  // below half the smallest double
    if (ec != std::errc{} || ptr != cLocale.data() + cLocale.size() || !std::isfinite(number)) {
        throw NumericTextError(NumericTextError::Kind::OutOfRange, std::string(text));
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
