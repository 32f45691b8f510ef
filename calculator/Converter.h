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
    std::string text;                                          // the target's new text, when converted
    ConversionFailure failure = ConversionFailure::NotANumber;  // why not, otherwise
};

// The amount converted and rounded to the cent, an exact half cent going up
// (toward plus infinity, for negative amounts too: -500 euros are exactly
// -3279,785 francs and give -3279,78).
//
// The source is read as TextToNumber reads it: an optional "-", digits with
// at most one comma, and the exponent form NumberToText writes. Every such
// text of up to 31 significant digits with an amount below 10^31 is converted
// exactly, on its decimal digits with 128-bit integer arithmetic, so the
// decimal a user typed is the number converted, not the binary double nearest
// to it:
// - euros to francs multiplies by 655957 / 100000; the product ends in at most
//   three more decimals than were typed, so its rounding to the cent is exact,
//   ties included (11500 euros are exactly 75435,055 francs and give 75435,06;
//   doubles would give 75435,05);
// - francs to euros divides by 6.55957: the quotient is a rational number that
//   mostly has no end to its decimals, and it is rounded to the nearest cent
//   exactly. It lies exactly on a half cent only when the francs are an odd
//   multiple of half a euro cent's worth, 0,03279785 francs (80,97789165 francs
//   are exactly 12,345 euros and give 12,35); those ties go up like the others.
// A result below 10^15 is written in plain digits with the decimal comma and
// no trailing zeros, exactly as the cents came out (6,56; 65,6; 6559,57). A
// larger one is written as NumberToText writes a number that size, in the
// exponent form (6,55957E+30).
//
// Texts beyond that (more significant digits, or amounts near the top of the
// double range) take the four double-precision steps of ConvertByFourSteps.
ConversionResult Convert(ConversionDirection direction, std::string_view source);

// The converter's original four steps, in double precision throughout:
// convert; write the result as text; read it back, times 100, plus 0.5, whole
// part; divide by 100 and write it. Binary rounding can miss an exact half
// cent here, which is why Convert does not take this road when it can avoid it.
// An amount of 2^52 or more has no fraction of a cent left in a double, so the
// rounding step is skipped for it: its product by 100 could overflow near the
// top of the double range and turn a representable result into a failure.
ConversionResult ConvertByFourSteps(ConversionDirection direction, std::string_view source);

}  // namespace tapirel
