#pragma once
// Numbers as the user sees them: decimal comma, no grouping, "-" in front.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace tapirel {

// A form field that may never have been set, or holds a text, or a number.
// The calculator keeps its operands this way so that a text stored by an
// operator key is shown back exactly as typed.
using FieldValue = std::variant<std::monostate, std::string, double>;

class NumericTextError : public std::runtime_error {
public:
    enum class Kind {
        NotANumber,  // no digit, a word, stray characters
        OutOfRange,  // digits that name a number beyond double precision
    };
    NumericTextError(Kind kind, const std::string& text);
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// Shortest digits that read back as the same double. Plain form for
// 1e-5 <= |x| < 1e15 ("0,0005", "6559,57", "-10"); outside it a mantissa with
// an exponent ("1,5E+20", "2E-7"), which TextToNumber reads back exactly.
// Zero, negative zero included, is "0". Infinity and NaN have no text: they
// throw NumericTextError(OutOfRange) rather than reach a screen.
std::string NumberToText(double number);
// A text comes back unchanged, the empty value gives the empty text.
std::string NumberToText(const FieldValue& value);

// Reads an optional "-", digits with at most one comma and at least one digit
// anywhere around it, and the exponent form NumberToText writes. Nothing else
// is accepted (no blanks, "+", decimal point or grouping): anything else
// throws NumericTextError(NotANumber). Whatever the number of digits and the
// size of the exponent, the result is the double nearest to the number the
// text writes; a number beyond double range throws
// NumericTextError(OutOfRange), one too small for a double reads as zero.
double TextToNumber(std::string_view text);

// A number text as the decimal it writes: (negative ? -1 : 1) * digits *
// 10^exponent, for arithmetic on what a user typed rather than on its double.
struct DecimalNumber {
    bool negative = false;
    std::string digits;         // significant digits, no leading or trailing zero; empty for zero
    std::int64_t exponent = 0;  // the power of ten of the last of them
};

// Takes apart any text TextToNumber's grammar accepts, of any length, with
// 64-bit counts of digits; throws NumericTextError(NotANumber) for any other.
// An exponent beyond 10^18 either way (up to any number of digits) is taken
// as 10^18 with its sign: that names a number far outside double range
// whatever digits stand before it, and keeps every sum here inside 64 bits.
DecimalNumber ReadDecimal(std::string_view text);
// A number comes back unchanged, the empty value gives 0.
double TextToNumber(const FieldValue& value);

// Largest whole number not above the argument: 2.7 gives 2, -2.5 gives -3.
double IntegerPart(double number);

}  // namespace tapirel
