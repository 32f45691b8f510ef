// Any text in a converter box, either way: the conversion never throws; it
// refuses exactly the texts that are no amount, and what it writes is an
// amount to the cent that reads back, within a cent of the converter's plain
// double arithmetic, and converts back to within a cent. Below 10^15 the
// cent written is checked exactly, at any length of text, against the
// decimal the text writes, read here on its own: it is the nearest cent, a
// half cent going up, as an inequality between whole numbers worked out
// digit by digit. Larger results, written from a double, lie within half a
// cent of the double product plus what doubles cannot tell apart.
//
// An input whose first byte is kGenerateToFrancs or kGenerateToEuros is also
// a recipe for a text random bytes would hardly spell: an odd multiple of
// an amount that converts to exactly half a cent, moved up or down by a few
// digits that stand up to thousands of places behind the comma.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/NumericText.h"
#include "calculator/Converter.h"
#include "fuzz/FuzzCheck.h"

namespace {

using tapirel::ConversionDirection;
using tapirel::ConversionFailure;
using tapirel::ConversionResult;
using tapirel::NumericTextError;
using tapirel::fuzzing::Printable;

constexpr std::uint8_t kGenerateToFrancs = 0xFE;
constexpr std::uint8_t kGenerateToEuros = 0xFF;

// Plain digits with at most two after the comma and no trailing zero after
// it; or NumberToText's exponent form for amounts of 10^15 and more.
bool CentsForm(const std::string& text) {
    if (text.find('E') != std::string::npos) return true;
    const auto comma = text.find(',');
    if (comma == std::string::npos) return true;
    const std::size_t decimals = text.size() - comma - 1;
    return decimals >= 1 && decimals <= 2 && text.back() != '0';
}

double Read(const std::string& text, const std::string& where) {
    try {
        const double value = tapirel::TextToNumber(std::string_view(text));
        FUZZ_CHECK(std::isfinite(value), where);
        return value;
    } catch (const NumericTextError&) {
        tapirel::fuzzing::Fail("a converted amount does not read back", where);
    }
}

ConversionResult Run(ConversionDirection direction, std::string_view source, bool fourSteps) {
    try {
        return fourSteps ? tapirel::ConvertByFourSteps(direction, source) : tapirel::Convert(direction, source);
    } catch (...) {
        tapirel::fuzzing::Fail("the conversion threw", Printable(source));
    }
}

// A number at or above zero: digits * 10^exponent, the digits without
// leading zeros (none at all for zero).
struct Decimal {
    std::string digits;
    std::int64_t exponent = 0;
};

Decimal Normalised(std::string digits, std::int64_t exponent) {
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    return {std::move(digits), exponent};
}

Decimal FromInteger(std::uint64_t value) { return Normalised(std::to_string(value), 0); }

// The product by a factor below 2^40, schoolbook style from the last digit.
Decimal Times(const Decimal& a, std::uint64_t factor, std::int64_t tens = 0) {
    std::string product;
    std::uint64_t carry = 0;
    for (auto digit = a.digits.rbegin(); digit != a.digits.rend(); ++digit) {
        carry += static_cast<std::uint64_t>(*digit - '0') * factor;
        product.push_back(static_cast<char>('0' + carry % 10));
        carry /= 10;
    }
    for (; carry != 0; carry /= 10) product.push_back(static_cast<char>('0' + carry % 10));
    std::reverse(product.begin(), product.end());
    return Normalised(std::move(product), a.exponent + tens);
}

// -1, 0 or 1 as a is below, equal to or above b: first by the power of ten
// of the leading digit, then digit by digit, a missing digit being a zero.
int Compare(const Decimal& a, const Decimal& b) {
    if (a.digits.empty() || b.digits.empty()) return a.digits.empty() ? (b.digits.empty() ? 0 : -1) : 1;
    const std::int64_t leadA = a.exponent + static_cast<std::int64_t>(a.digits.size());
    const std::int64_t leadB = b.exponent + static_cast<std::int64_t>(b.digits.size());
    if (leadA != leadB) return leadA < leadB ? -1 : 1;
    for (std::size_t i = 0; i < std::max(a.digits.size(), b.digits.size()); ++i) {
        const char da = i < a.digits.size() ? a.digits[i] : '0';
        const char db = i < b.digits.size() ? b.digits[i] : '0';
        if (da != db) return da < db ? -1 : 1;
    }
    return 0;
}

// The amount a text TextToNumber accepted writes: sign, digits with a
// comma, an exponent. An exponent is read up to 10^15, past which no text
// this size brings the amount back into double range, nor above zero once
// converted to cents.
struct Amount {
    bool negative = false;
    Decimal magnitude;
};
constexpr std::int64_t kExponentCap = 1'000'000'000'000'000;

Amount AmountWritten(std::string_view text) {
    Amount amount;
    std::size_t pos = 0;
    if (pos < text.size() && text[pos] == '-') {
        amount.negative = true;
        ++pos;
    }
    std::string digits;
    std::int64_t decimals = 0;
    bool afterComma = false;
    for (; pos < text.size() && text[pos] != 'E'; ++pos) {
        if (text[pos] == ',') {
            afterComma = true;
            continue;
        }
        digits.push_back(text[pos]);
        if (afterComma) ++decimals;
    }
    std::int64_t exponent = 0;
    if (pos < text.size()) {
        ++pos;  // the E
        const bool down = text[pos] == '-';
        if (text[pos] == '-' || text[pos] == '+') ++pos;
        for (; pos < text.size(); ++pos) exponent = std::min(exponent * 10 + (text[pos] - '0'), kExponentCap);
        if (down) exponent = -exponent;
    }
    amount.magnitude = Normalised(std::move(digits), exponent - decimals);
    return amount;
}

// Whole cents from a plain result text (digits, a comma, one or two decimals).
std::uint64_t CentsWritten(const std::string& text) {
    std::string digits;
    std::size_t decimals = 0;
    bool afterComma = false;
    for (char c : text) {
        if (c == ',') {
            afterComma = true;
        } else if (c != '-') {
            digits.push_back(c);
            if (afterComma) ++decimals;
        }
    }
    digits.append(2 - decimals, '0');
    return std::stoull(digits);
}

// The cent written, c (c >= 0 for an amount above zero, c <= 0 below), is
// floor(100 x + 1/2) for the exact converted amount x: c - 1/2 <= 100 x <
// c + 1/2. With |x| = |amount| * n / d, where n / d is the rate times a
// hundred or a hundred over the rate, and m = |c|, that is, times 2 d:
// above zero, (2m - 1) d <= 2 n |amount| < (2m + 1) d; below zero,
// (2m - 1) d < 2 n |amount| <= (2m + 1) d.
void CheckExactCent(ConversionDirection direction, std::string_view source, const std::string& result,
                    const std::string& where) {
    FUZZ_CHECK(result.size() <= 19, where);  // a "-", 15 digits, the comma, two decimals
    const bool negativeResult = result.front() == '-';
    const std::uint64_t cents = CentsWritten(result);
    const Amount amount = AmountWritten(source);
    FUZZ_CHECK(negativeResult == (amount.negative && cents != 0), where + " -> " + result);  // the sign, no "-0"

    // 100 x = amount * 655957 / 10^3 euros to francs, amount * 10^7 / 655957 back.
    const bool toFrancs = direction == ConversionDirection::EurosToFrancs;
    const Decimal twiceScaled = toFrancs ? Times(amount.magnitude, 2 * 655957) : Times(amount.magnitude, 2, 7);
    const auto bound = [&](std::uint64_t odd) {
        return toFrancs ? Times(FromInteger(odd), 1, 3) : Times(FromInteger(odd), 655957);
    };
    const Decimal upper = bound(2 * cents + 1);
    const int belowUpper = Compare(twiceScaled, upper);
    FUZZ_CHECK(amount.negative ? belowUpper <= 0 : belowUpper < 0,
               where + " -> " + result + ": the cent too small in size");
    if (cents > 0) {
        const int aboveLower = Compare(twiceScaled, bound(2 * cents - 1));
        FUZZ_CHECK(amount.negative ? aboveLower > 0 : aboveLower >= 0,
                   where + " -> " + result + ": the cent too large in size");
    }
}

void CheckConversion(ConversionDirection direction, std::string_view source) {
    const std::string where =
        std::string(direction == ConversionDirection::EurosToFrancs ? "EUR->FF " : "FF->EUR ") + Printable(source);

    // What the box holds, as the rest of the program reads it.
    bool isAmount = true;
    NumericTextError::Kind refusal = NumericTextError::Kind::NotANumber;
    double amount = 0.0;
    try {
        amount = tapirel::TextToNumber(source);
    } catch (const NumericTextError& error) {
        isAmount = false;
        refusal = error.kind();
    }

    const ConversionResult exact = Run(direction, source, false);
    const ConversionResult plain = Run(direction, source, true);

    if (!isAmount) {
        // Nothing that is no amount is ever converted, and the reason matches.
        FUZZ_CHECK(!exact.converted && !plain.converted, where);
        const auto expected = refusal == NumericTextError::Kind::NotANumber ? ConversionFailure::NotANumber
                                                                            : ConversionFailure::OutOfRange;
        FUZZ_CHECK(exact.failure == expected && plain.failure == expected, where);
        return;
    }
    const double product = direction == ConversionDirection::EurosToFrancs ? amount * tapirel::kFrancsPerEuro
                                                                           : amount / tapirel::kFrancsPerEuro;
    if (!exact.converted) {
        // An amount is refused only when its conversion leaves double range.
        FUZZ_CHECK(exact.failure == ConversionFailure::OutOfRange, where);
        FUZZ_CHECK(!std::isfinite(product) || std::fabs(product) > 1e307, where);
        return;
    }
    FUZZ_CHECK(!exact.text.empty() && CentsForm(exact.text), where + " -> " + exact.text);
    const double converted = Read(exact.text, where + " -> " + exact.text);

    if (exact.text.find('E') == std::string::npos) {
        CheckExactCent(direction, source, exact.text, where);
    } else {
        // Written from the double nearest the exact cents: within half a
        // cent of the product, plus what doubles cannot tell apart there.
        FUZZ_CHECK(std::fabs(converted) >= 1e15, where + " -> " + exact.text);
        const double slack = 0.005 + std::fabs(product) * 1e-12;
        FUZZ_CHECK(std::fabs(converted - product) <= slack, where + " -> " + exact.text);
    }

    if (plain.converted) {
        FUZZ_CHECK(CentsForm(plain.text) || std::fabs(product) >= 4.5e15, where + " -> " + plain.text);
        const double fourSteps = Read(plain.text, where + " -> " + plain.text);
        // The two roads differ at most at an exact half cent that binary
        // arithmetic misses: by one cent.
        FUZZ_CHECK(std::fabs(fourSteps - converted) <= 0.01 + std::fabs(product) * 1e-12,
                   where + " -> " + exact.text + " / " + plain.text);
    }

    // Back the other way lands within a cent of where it started.
    if (std::fabs(amount) < 1e12) {
        const auto back = direction == ConversionDirection::EurosToFrancs ? ConversionDirection::FrancsToEuros
                                                                          : ConversionDirection::EurosToFrancs;
        const ConversionResult returned = Run(back, exact.text, false);
        FUZZ_CHECK(returned.converted, where + " -> " + exact.text);
        const double again = Read(returned.text, where + " -> " + exact.text + " -> " + returned.text);
        const double tolerance = direction == ConversionDirection::EurosToFrancs ? 0.006 : 0.04;
        FUZZ_CHECK(std::fabs(again - amount) <= tolerance + std::fabs(amount) * 1e-12,
                   where + " -> " + exact.text + " -> " + returned.text);
    }
}

// Reads a recipe byte by byte; zeros once the bytes run out.
class Recipe {
public:
    Recipe(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t Word() {
        const std::uint8_t high = Byte();
        return static_cast<std::uint16_t>(high << 8 | Byte());
    }
    std::size_t Left() const { return size_ - pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Adds or takes away `tail`, digits aligned on the last one, to or from
// `digits`, which is the larger.
void AddTail(std::string& digits, const std::string& tail, bool subtract) {
    int carry = 0;
    auto t = tail.rbegin();
    for (auto d = digits.rbegin(); d != digits.rend() && (t != tail.rend() || carry != 0); ++d) {
        const int change = (t != tail.rend() ? *t++ - '0' : 0) + carry;
        int value = (*d - '0') + (subtract ? -change : change);
        carry = 0;
        if (value < 0) {
            value += 10;
            carry = 1;
        } else if (value > 9) {
            value -= 10;
            carry = 1;
        }
        *d = static_cast<char>('0' + value);
    }
    if (carry != 0) digits.insert(digits.begin(), '1');  // only when adding
}

// Flags; the odd multiple (two bytes); how far behind the comma the tail
// stands (two bytes, shifted right by a third byte so that short distances
// come most often); then one byte per digit of the tail, at most 40.
// 500 euros are exactly 3279,785 francs, and 0,03279785 francs exactly
// 0,005 euros: their odd multiples, and only those, convert to a half cent.
std::string Generate(ConversionDirection direction, const std::uint8_t* data, std::size_t size) {
    Recipe recipe(data, size);
    const std::uint8_t flags = recipe.Byte();
    const std::uint64_t odd = 2 * static_cast<std::uint64_t>(recipe.Word()) + 1;
    const std::uint16_t distanceChoice = recipe.Word();
    const std::size_t distance = std::min<std::size_t>(distanceChoice >> (recipe.Byte() % 16), 20000);
    std::string tail;
    while (recipe.Left() > 0 && tail.size() < 40) tail.push_back(static_cast<char>('0' + recipe.Byte() % 10));
    if (tail.find_first_not_of('0') == std::string::npos) tail = "1";

    const bool toFrancs = direction == ConversionDirection::EurosToFrancs;
    const std::size_t tieDecimals = toFrancs ? 0 : 8;
    std::string digits = std::to_string(odd * (toFrancs ? 500 : 3279785));
    const std::size_t decimals = tieDecimals + distance + tail.size();
    digits.append(distance + tail.size(), '0');
    AddTail(digits, tail, (flags & 0x01) != 0);
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');

    std::string text = (flags & 0x02) ? "-" : "";
    const std::size_t whole = digits.size() - decimals;
    if (flags & 0x04) {
        // The exponent form, all digits behind "0,": 0,ddd...E+whole.
        text += "0," + digits + "E+" + std::to_string(whole);
    } else {
        text += digits.substr(0, whole) + "," + digits.substr(whole);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto direction = (data[0] & 1) ? ConversionDirection::FrancsToEuros : ConversionDirection::EurosToFrancs;
    CheckConversion(direction, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (data[0] == kGenerateToFrancs || data[0] == kGenerateToEuros) {
        CheckConversion(direction, Generate(direction, data + 1, size - 1));
    }
    return 0;
}
