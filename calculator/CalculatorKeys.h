#pragma once
// The calculator from the keyboard and the clipboard, without a window: which
// key of the keypad a typed character stands for, the keys a pasted text
// types, and what the readout gives the clipboard.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapirel {

// The keys of the keypad (and the window's control arrays: Digit0 to
// Digit9 are Number(0) to Number(9)).
enum class CalculatorKey {
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Decimal,      // "." on its face, the decimal comma in the readout
    Plus,         // "+"
    Minus,        // "-"
    Times,        // "X"
    Divide,       // "/"
    Equals,       // "="
    Percent,      // "%"
    Cancel,       // "C"
    CancelEntry,  // "CE"
};

// The key a typed character stands for, from the main row or the numeric
// keypad: a digit; "," or "." (the keypad's decimal key gives either) for
// the decimal key; "+", "-", "*", "x" or "X", "/", "%", "=". Nothing for any
// other character: Enter, Esc and Delete are keys of their own, which the
// window reads.
std::optional<CalculatorKey> KeyOfCharacter(char32_t character);

// The keys a pasted text types, in order, as if typed on the keyboard:
// "5X3=", "12,5", "1 234,56" (blanks, no-break and narrow no-break spaces
// are skipped, as grouping). One line break at the very end (what a
// terminal or a spreadsheet cell puts after a copied number) is dropped.
// Nothing when any other character is not a key, or the text is no UTF-8:
// a text that is not a calculation is refused whole rather than typed in
// part. An empty text types no key.
std::optional<std::vector<CalculatorKey>> KeysOfPastedText(std::string_view utf8);

// What the readout gives the clipboard: its number in French form, as it
// reads back ("12,5", "125" rather than the readout's "125,", "-0,5").
// Nothing when the readout shows no number (the comma alone, a lone minus).
std::optional<std::string> ReadoutForClipboard(std::string_view readout);

}  // namespace tapirel
