/*
 * Maps typed characters and pasted text to keypad keys, and turns the readout into clipboard text,
 * with no window involved. KeysOfPastedText decodes its UTF-8 one character at a time through
 * NextCharacter, skips grouping spaces and maps every other character through KeyOfCharacter, so
 * typing and pasting share one table. ReadoutForClipboard checks its text with TextToNumber but
 * returns the readout's own characters, not a reformatted number.
 */
#include "calculator/CalculatorKeys.h"

#include "app/core/NumericText.h"

namespace tapirel {

namespace {

// The next character of `text` at `at`, which moves past it; nothing for a
// byte sequence that is no UTF-8.
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t& at) {
    // The caller must keep `at` below text.size(), since this byte is read unchecked. The lead
    // byte alone fixes the length and gives its payload bits; 0xC0 and 0xC1 are refused because
    // they could only start an overlong two-byte form.
    const auto lead = static_cast<unsigned char>(text[at]);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // A sequence cut short by the end of the text is refused rather than read past.
    if (text.size() - at < static_cast<std::size_t>(length)) return std::nullopt;
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        // Each continuation byte must be 10xxxxxx and adds six bits: C3 A9 gives (0x03 << 6) |
        // 0x29 = 0xE9.
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
    // On failure `at` stays on the bad byte; the caller refuses the whole text there, so it is
    // never read again.
    at += static_cast<std::size_t>(length);
    return value;
}

bool IsGroupingSpace(char32_t character) {
    return character == U' ' || character == U'\u00A0' || character == U'\u202F';
}

}  // namespace

std::optional<CalculatorKey> KeyOfCharacter(char32_t character) {
    // Relies on Digit0 to Digit9 being consecutive: '7' gives Digit0 + 7, that is Digit7.
    if (character >= U'0' && character <= U'9') {
        return static_cast<CalculatorKey>(static_cast<int>(CalculatorKey::Digit0) + (character - U'0'));
    }
    switch (character) {
        case U',':
        case U'.':
            return CalculatorKey::Decimal;
        case U'+':
            return CalculatorKey::Plus;
        case U'-':
            return CalculatorKey::Minus;
        case U'*':
        case U'x':
        case U'X':
            return CalculatorKey::Times;
        case U'/':
            return CalculatorKey::Divide;
        case U'%':
            return CalculatorKey::Percent;
        case U'=':
            return CalculatorKey::Equals;
        default:
            return std::nullopt;
    }
}

std::optional<std::vector<CalculatorKey>> KeysOfPastedText(std::string_view utf8) {
    // Only one line break goes: "5\n\n" keeps a "\n", which is no key, so the whole paste is
    // refused.
    if (utf8.size() >= 2 && utf8.substr(utf8.size() - 2) == "\r\n") {
        utf8.remove_suffix(2);
    } else if (!utf8.empty() && utf8.back() == '\n') {
        utf8.remove_suffix(1);
    }
    std::vector<CalculatorKey> keys;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto character = NextCharacter(utf8, at);
        if (!character) return std::nullopt;
        // Skipped wherever they stand, not only between digits: "5 + 3" types 5, +, 3.
        if (IsGroupingSpace(*character)) continue;
        const auto key = KeyOfCharacter(*character);
        if (!key) return std::nullopt;
        keys.push_back(*key);
    }
    // An empty or break-only text gives an empty list, not nothing.
    return keys;
}

std::optional<std::string> ReadoutForClipboard(std::string_view readout) {
    // The readout writes a whole number with its comma ("125,"): the number
    // is the same without it, and other programs read it without.
    if (!readout.empty() && readout.back() == ',') readout.remove_suffix(1);
    // A readout of the comma alone is empty once the comma is dropped.
    if (readout.empty()) return std::nullopt;
    try {
        // The value is discarded: the check only decides between the readout's own text and
        // nothing.
        TextToNumber(readout);
    } catch (const NumericTextError&) {
        return std::nullopt;
    }
    return std::string(readout);
}

}  // namespace tapirel
