#pragma once
// The euro-franc converter's arithmetic, with no window: the text of the
// source box in, the text for the target box (or the reason there is none) out.
#include <string>
#include <string_view>

namespace tapirel {

// Francs for one euro, fixed by law.
inline constexpr double kFrancsPerEuro = 6.55957;

enum class ConversionDirection {
    EurosToFrancs,  // "Euro-->FF": reads the euro box, writes the franc box
    FrancsToEuros,  // "FF-->Euro": reads the franc box, writes the euro box
};

enum class ConversionFailure {
    NotANumber,  // the prompt text, an empty box, a word: nothing to convert
    OutOfRange,  // the amount, or the converted amount, is beyond double precision
};

struct ConversionResult {
    bool converted = false;
    std::string text;                                           // the target's new text, when converted
    ConversionFailure failure = ConversionFailure::NotANumber;  // why not, otherwise
};

// The amount converted and rounded to the cent, an exact half cent going up
// (toward plus infinity, for negative amounts too: -500 euros are exactly
// -3279,785 francs and give -3279,78).
//
// The source is read as TextToNumber reads it: an optional "-", digits with
// at most one comma, and the exponent form NumberToText writes. Whatever its
// length, the decimal a user typed is the number converted, not the binary
// double nearest to it, and the cent is decided exactly, on its decimal
// digits:
// - euros to francs multiplies the digits by 655957, by long multiplication,
//   and moves the comma five places: the product ends three decimals after
//   the typed ones, so its rounding to the cent is exact, ties included
//   (11500 euros are exactly 75435,055 francs and give 75435,06; doubles give
//   75435,05; 11500 plus 10^-28 euros is a hair above that tie and gives
//   75435,06 too);
// - francs to euros divides the digits by 655957, by long division, to the
//   digit after the cent: that digit, the ones dropped after it and whether
//   the division left a remainder tell on which side of the half cent the
//   quotient lies. It lies exactly on one only when the francs are an odd
//   multiple of half a euro cent's worth, 0,03279785 francs (80,97789165
//   francs are exactly 12,345 euros and give 12,35); those ties go up like
//   the others, and the tiniest excess over one is seen, however far down.
// Each step works on one digit with a carry or remainder below 655957, so the
// time is linear in the number of digits typed.
// A result below 10^15 is written in plain digits with the decimal comma and
// no trailing zeros, exactly as the cents came out (6,56; 65,6; 6559,57). A
// larger one is written as NumberToText writes a number that size, in the
// exponent form, from the double nearest the exact cents (6,55957E+30); when
// that is beyond double range, the conversion fails with OutOfRange.
ConversionResult Convert(ConversionDirection direction, std::string_view source);

// The converter's original four steps, in double precision throughout:
// convert; write the result as text; read it back, times 100, plus 0.5, whole
// part; divide by 100 and write it. Binary rounding can miss an exact half
// cent here, and a long amount is cut to a double's 17 digits before the
// rounding sees it, which is why Convert never takes this road. It stays as
// the reference Convert is compared with: they differ only where the doubles
// miss, by a cent around a half cent, or in the last digits of a result of
// 10^15 or more.
// An amount of 2^52 or more has no fraction of a cent left in a double, so the
// rounding step is skipped for it: its product by 100 could overflow near the
// top of the double range and turn a representable result into a failure.
ConversionResult ConvertByFourSteps(ConversionDirection direction, std::string_view source);

}  // namespace tapirel
