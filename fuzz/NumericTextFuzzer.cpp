// Any bytes as a readout or a converter box: TextToNumber either refuses them
// with NumericTextError or yields a finite number that NumberToText writes
// back into a text reading as the very same number. Beyond the round trip,
// the number read is checked against what the text writes, worked out here
// on its own: the decimal exponent of its first significant digit (from
// where that digit stands and the exponent together) places it between two
// powers of ten, or beyond double range, or below the smallest double; and
// the C library's strtod, an independent reading, gives the same double.
//
// An input whose first byte is kGenerate is also a recipe for a text that
// random bytes would rarely spell: runs of up to 260000 zeros before and
// after the significant digits, a comma anywhere, and an exponent that
// cancels the runs, is arbitrary, or has more digits than 64 bits hold.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/core/NumericText.h"
#include "fuzz/FuzzCheck.h"

namespace {

using tapirel::NumberToText;
using tapirel::NumericTextError;
using tapirel::TextToNumber;
using tapirel::fuzzing::Printable;

constexpr std::uint8_t kGenerate = 0xFF;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only what NumberToText may put on a screen: digits, one comma, a leading
// minus and the exponent mark with its sign. Rules out "inf", "nan", "." and blanks.
bool WrittenForm(const std::string& text) {
    if (text.empty()) return false;
    int commas = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') continue;
        if (c == ',' && ++commas == 1) continue;
        if (c == '-' && (i == 0 || text[i - 1] == 'E')) continue;
        if (c == '+' && i > 0 && text[i - 1] == 'E') continue;
        if (c == 'E' && i > 0) continue;
        return false;
    }
    return true;
}

// What a number text writes, worked out apart from the code under test.
struct Written {
    bool grammatical = false;  // "-"? digits with at most one comma, at least one digit; then E, sign?, digits
    bool negative = false;
    bool zero = true;  // no significant digit
    // Decimal exponent of the first significant digit: the number lies in
    // [10^lead, 10^(lead+1)). Empty when the exponent alone is beyond 10^18
    // either way; its sign is then in hugeUp.
    std::optional<std::int64_t> lead;
    bool hugeUp = false;
};

Written Analyse(std::string_view text) {
    Written w;
    std::size_t pos = 0;
    if (pos < text.size() && text[pos] == '-') {
        w.negative = true;
        ++pos;
    }
    // One pass over the digits: the comma's place, the first significant digit's.
    const std::size_t mantissaStart = pos;
    std::size_t comma = std::string_view::npos;
    std::size_t first = std::string_view::npos;
    bool anyDigit = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == ',') {
            if (comma != std::string_view::npos) return w;
            comma = pos - mantissaStart;
        } else if (IsDigit(c)) {
            anyDigit = true;
            if (first == std::string_view::npos && c != '0') first = pos - mantissaStart;
        } else {
            break;
        }
    }
    if (!anyDigit) return w;
    const std::size_t mantissaSize = pos - mantissaStart;

    std::string_view exponentDigits;
    bool exponentNegative = false;
    if (pos < text.size()) {
        if (text[pos] != 'E') return w;
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) exponentNegative = text[pos++] == '-';
        exponentDigits = text.substr(pos);
        if (exponentDigits.empty()) return w;
        for (char c : exponentDigits) {
            if (!IsDigit(c)) return w;
        }
    }
    w.grammatical = true;

    if (first == std::string_view::npos) return w;
    w.zero = false;
    // Where the first significant digit stands: 10^(digits between it and the comma).
    const std::size_t point = comma == std::string_view::npos ? mantissaSize : comma;
    const std::int64_t place =
        first < point ? static_cast<std::int64_t>(point - first - 1) : -static_cast<std::int64_t>(first - point);
    const auto significant = exponentDigits.find_first_not_of('0');
    std::int64_t exponent = 0;
    if (significant != std::string_view::npos) {
        const std::string_view value = exponentDigits.substr(significant);
        if (value.size() > 18) {
            w.hugeUp = !exponentNegative;
            return w;
        }
        std::from_chars(value.data(), value.data() + value.size(), exponent);
        if (exponentNegative) exponent = -exponent;
    }
    w.lead = place + exponent;
    return w;
}

// The double nearest 10^k: 0 below the smallest double, infinity beyond the largest.
double PowerOfTen(std::int64_t k) {
    const std::string text = "1e" + std::to_string(k);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) return k < 0 ? 0.0 : HUGE_VAL;
    return value;
}

// The C library's reading of the same number, with the decimal point it knows.
double LibraryReading(std::string_view text) {
    std::string c(text);
    const auto comma = c.find(',');  // only texts with at most one come here
    if (comma != std::string::npos) c[comma] = '.';
    return std::strtod(c.c_str(), nullptr);
}

void RoundTrip(double number, const std::string& origin) {
    std::string written;
    try {
        written = NumberToText(number);
    } catch (const NumericTextError&) {
        tapirel::fuzzing::Fail("NumberToText refused a finite number", origin);
    }
    FUZZ_CHECK(WrittenForm(written), origin + " -> " + written);
    double back = 0.0;
    try {
        back = TextToNumber(std::string_view(written));
    } catch (const NumericTextError&) {
        tapirel::fuzzing::Fail("TextToNumber refused what NumberToText wrote", origin + " -> " + written);
    }
    FUZZ_CHECK(back == number, origin + " -> " + written);
    // Writing the number read back gives the same text: nothing drifts when a
    // result is shown, read and shown again.
    FUZZ_CHECK(NumberToText(back) == written, origin + " -> " + written);
}

void CheckText(std::string_view text) {
    const std::string origin = Printable(text);
    const Written w = Analyse(text);
    double number = 0.0;
    try {
        number = TextToNumber(text);
    } catch (const NumericTextError& error) {
        // Refusing a text is an answer; any other exception escapes and is a finding.
        if (error.kind() == NumericTextError::Kind::NotANumber) {
            FUZZ_CHECK(!w.grammatical, "a number text refused as no number: " + origin);
            return;
        }
        // Beyond range only from 10^308 up, where the largest double ends.
        FUZZ_CHECK(w.grammatical && !w.zero, "refused as beyond range: " + origin);
        FUZZ_CHECK(w.lead ? *w.lead >= 308 : w.hugeUp, "refused as beyond range: " + origin);
        FUZZ_CHECK(std::isinf(LibraryReading(text)), "refused though strtod reads it: " + origin);
        return;
    }
    FUZZ_CHECK(w.grammatical, "accepted: " + origin);
    FUZZ_CHECK(std::isfinite(number), origin);
    FUZZ_CHECK(std::signbit(number) == w.negative, "sign: " + origin);
    if (w.zero) {
        FUZZ_CHECK(number == 0.0, "no significant digit: " + origin);
    } else if (!w.lead) {
        FUZZ_CHECK(!w.hugeUp, "accepted beyond 10^(10^18): " + origin);
        FUZZ_CHECK(number == 0.0, "below 10^-(10^18), not zero: " + origin);
    } else if (*w.lead >= 309) {
        tapirel::fuzzing::Fail("accepted from 10^309 up", origin);
    } else if (*w.lead <= -325) {
        FUZZ_CHECK(number == 0.0, "below 10^-324, not zero: " + origin);
    } else {
        // Rounding to the nearest double keeps order, so the number read lies
        // between the doubles nearest the two powers of ten around the text's.
        const double magnitude = std::fabs(number);
        FUZZ_CHECK(PowerOfTen(*w.lead) <= magnitude && magnitude <= PowerOfTen(*w.lead + 1),
                   "outside [10^" + std::to_string(*w.lead) + ", 10^" + std::to_string(*w.lead + 1) + "]: " + origin);
    }
    // The nearest double, as another reading computes it.
    FUZZ_CHECK(number == LibraryReading(text), "strtod reads another double: " + origin);
    RoundTrip(number, origin);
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

// A run of zeros: two bytes of length shifted right by a third byte (0 to
// 15), so that short runs, quick to read, come most often; times 4 if asked.
std::size_t RunLength(Recipe& recipe, std::size_t scale) {
    const std::size_t length = recipe.Word();
    return (length >> (recipe.Byte() % 16)) * scale;
}

// flags; exponent form; run of zeros before, run after (three bytes each);
// comma position (two bytes); exponent value (two bytes); then one byte per
// significant digit, at most 600.
std::string Generate(const std::uint8_t* data, std::size_t size) {
    Recipe recipe(data, size);
    const std::uint8_t flags = recipe.Byte();
    const std::uint8_t form = recipe.Byte();
    const std::size_t scale = (flags & 0x80) ? 4 : 1;
    const std::size_t zerosBefore = RunLength(recipe, scale);
    const std::size_t zerosAfter = RunLength(recipe, scale);
    const std::uint16_t commaChoice = recipe.Word();
    const std::uint16_t exponentValue = recipe.Word();
    std::string significant;
    while (recipe.Left() > 0 && significant.size() < 600) {
        significant.push_back(static_cast<char>('0' + recipe.Byte() % 10));
    }

    std::string mantissa = std::string(zerosBefore, '0') + significant + std::string(zerosAfter, '0');
    const std::size_t digitCount = mantissa.size();
    // The comma goes before the digit at this place; none is as after the last digit.
    std::size_t comma = digitCount;
    if (flags & 0x01) {
        comma = commaChoice % (digitCount + 1);
        mantissa.insert(comma, 1, ',');
    }
    std::string text = (flags & 0x02) ? "-" : "";
    text += mantissa;
    if (!(flags & 0x04)) return text;

    // The exponent: as given, or bringing the first significant digit back
    // near the units whatever the runs (then within 10^±400), or beyond 64 bits.
    std::int64_t exponent = exponentValue;
    if (form % 3 == 1) {
        const std::size_t nonZero = significant.find_first_not_of('0');
        const std::size_t first = zerosBefore + (nonZero == std::string::npos ? 0 : nonZero);
        const std::int64_t place = first < comma ? static_cast<std::int64_t>(comma - first - 1)
                                                 : -static_cast<std::int64_t>(first - comma + 1);
        exponent = -place + static_cast<std::int64_t>(exponentValue % 801) - 400;
    }
    text += 'E';
    if (exponent < 0 || (flags & 0x08)) {
        text += '-';
    } else if (flags & 0x10) {
        text += '+';
    }
    if (flags & 0x20) text += std::string(form % 40, '0');  // leading zeros in the exponent
    text += std::to_string(exponent < 0 ? -exponent : exponent);
    if (form % 3 == 2) text += "00000000000000000000";  // 20 more digits: beyond 64 bits
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (size > 0 && data[0] == kGenerate) CheckText(Generate(data + 1, size - 1));

    // The same bytes as a raw double: results of arithmetic can be any double.
    if (size >= sizeof(double)) {
        double raw = 0.0;
        std::memcpy(&raw, data, sizeof raw);
        if (std::isfinite(raw)) {
            RoundTrip(raw, "raw double");
        } else {
            bool refused = false;
            try {
                (void)NumberToText(raw);
            } catch (const NumericTextError& error) {
                refused = error.kind() == NumericTextError::Kind::OutOfRange;
            }
            FUZZ_CHECK(refused, "NumberToText wrote infinity or NaN");
        }
    }
    return 0;
}
