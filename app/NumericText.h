#pragma once
// Numbers as the user sees them: decimal comma, no grouping, "-" in front.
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
// throws NumericTextError(NotANumber). Digits beyond double range throw
// NumericTextError(OutOfRange); digits too small for a double read as zero.
double TextToNumber(std::string_view text);
// A number comes back unchanged, the empty value gives 0.
double TextToNumber(const FieldValue& value);

// Largest whole number not above the argument: 2.7 gives 2, -2.5 gives -3.
double IntegerPart(double number);

}  // namespace tapirel
