/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and folds case so that names can be
 * compared. The public conversions walk their input one unit or byte at a time, read each code
 * point with DecodeUtf8 or from a surrogate pair, and write it out through AppendUtf8 or
 * AppendUtf16. Windows-1252 uses one 32-entry table for bytes 0x80 to 0x9F, read by index in one
 * direction and searched in the other. EqualIgnoringCase converts both sides to UTF-16 and folds
 * each unit with FoldUnit.
 */
#include "app/core/TextEncoding.h"

#include <array>
#include <cstdint>

namespace tapirel {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kWindows1252High = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};

// Every byte outside 0x80 to 0x9F already equals its code point, so only that band is looked up,
// at index byte minus 0x80.
char16_t Windows1252ToUnit(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kWindows1252High[byte - 0x80];
    return static_cast<char16_t>(byte);
}

// Picks one to four bytes by range; the lead byte holds the length marker and the top bits, and
// each continuation byte holds six bits. For example, U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Code points above U+FFFF lose 0x10000, and the remaining 20 bits are split ten and ten into a
// high and a low surrogate. For example, U+1F600 gives 0xD83D 0xDE00.
void AppendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
    } else {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
}

// Length of the well-formed UTF-8 sequence at `at`, or 0 when it is not one.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& code) {
    // Requires `at` to be below text.size(). The caller's loop guarantees this.
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is rejected, so the loop never reads past it.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Capitals are mapped to lowercase by adding 0x20. Lowercase-only letters such as 0xDF are left
// unchanged.
char16_t FoldUnit(char16_t unit) {
    if (unit >= u'A' && unit <= u'Z') return static_cast<char16_t>(unit + 0x20);
    // À to Þ, except the multiplication sign.
    if (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7) return static_cast<char16_t>(unit + 0x20);
    return unit;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Each input byte yields at most one unit, and a four-byte sequence yields two, so the reserve
    // is an upper bound.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(text, at, code);
        // An invalid byte is consumed alone, so the byte after it is tried again as a lead. For
        // example, "\xE9t" has a three-byte lead that is cut short, so it yields U+00E9 and then
        // 't'.
        if (length == 0) {
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[at])));
            ++at;
        } else {
            AppendUtf16(out, code);
            at += length;
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t code = text[at];
        if (code >= 0xD800 && code <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
            text[at + 1] <= 0xDFFF) {
            // For example, 0xD83D 0xDE00 gives (0x3D << 10) + 0x200 + 0x10000 = U+1F600. The loop
            // then steps over the low unit.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[at + 1] - 0xDC00);
            ++at;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendUtf8(out, code);
    }
    return out;
}

std::string Utf16ToWindows1252(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        // ASCII and 0xA0 to 0xFF pass through as the same byte. Every other unit is searched for
        // in the table and falls back to '?'.
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        char mapped = '?';
        for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
            if (kWindows1252High[i] == unit) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        // A surrogate pair is one character, so it becomes one '?'.
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
            text[at + 1] <= 0xDFFF) {
            ++at;
        }
        out.push_back(mapped);
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) AppendUtf8(out, Windows1252ToUnit(static_cast<unsigned char>(byte)));
    return out;
}

std::u16string FoldCase(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& unit : out) unit = FoldUnit(unit);
    return out;
}

char16_t FoldCaseUnit(char16_t unit) { return FoldUnit(unit); }

bool EqualIgnoringCase(std::string_view utf8Left, std::string_view utf8Right) {
    // Text that is not valid UTF-8 still compares through its Latin-1 reading, and "É" equals "é"
    // because U+00C9 folds to U+00E9.
    return FoldCase(Utf8ToUtf16(utf8Left)) == FoldCase(Utf8ToUtf16(utf8Right));
}

}  // namespace tapirel
