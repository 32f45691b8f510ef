/*
 * Parameterised tests pin three conversions used for keyboard and clipboard input: one typed
 * character to an optional keypad key, a pasted text to an optional key sequence, and a readout to
 * an optional clipboard text. Each suite pairs a row struct (a name, an input and the expected
 * optional) with a single test that compares the function's result to that optional through
 * EXPECT_EQ. Because the expectation is an optional, a row expecting nothing fails as soon as
 * anything comes back, and the reverse also holds. Each row's name feeds both PrintTo and the name
 * generator, so failures and generated test names show that name rather than raw bytes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "calculator/CalculatorKeys.h"

namespace tapirel {
namespace {

using Key = CalculatorKey;

// A key of std::nullopt means the character stands for no key at all. The name becomes part of the
// generated test name, so it must be unique within the suite and consist of letters and digits
// only.
struct CharacterRow {
    const char* name;
    char32_t character;
    std::optional<Key> key;
};
// gtest finds this overload through argument-dependent lookup because it sits in the same
// namespace as the row. A failing row is then printed as its name instead of as a byte dump of the
// struct.
void PrintTo(const CharacterRow& row, std::ostream* os) { *os << row.name; }

class TypedCharacters : public ::testing::TestWithParam<CharacterRow> {};

TEST_P(TypedCharacters, StandForTheirKey) { EXPECT_EQ(KeyOfCharacter(GetParam().character), GetParam().key); }

// Several characters share one key: comma and point both give Decimal, and "*", "x" and "X" all
// give Times. The nullopt rows show that only ASCII digits count as digits, and that the division
// sign U+00F7 is not taken as Divide.
INSTANTIATE_TEST_SUITE_P(
    Characters, TypedCharacters,
    ::testing::Values(CharacterRow{"Zero", U'0', Key::Digit0}, CharacterRow{"Seven", U'7', Key::Digit7},
                      CharacterRow{"Nine", U'9', Key::Digit9}, CharacterRow{"Comma", U',', Key::Decimal},
                      CharacterRow{"Point", U'.', Key::Decimal}, CharacterRow{"Plus", U'+', Key::Plus},
                      CharacterRow{"Minus", U'-', Key::Minus}, CharacterRow{"Asterisk", U'*', Key::Times},
                      CharacterRow{"SmallX", U'x', Key::Times}, CharacterRow{"CapitalX", U'X', Key::Times},
                      CharacterRow{"Slash", U'/', Key::Divide}, CharacterRow{"Percent", U'%', Key::Percent},
                      CharacterRow{"Equals", U'=', Key::Equals},
                      // No key of the keypad.
                      CharacterRow{"Letter", U'a', std::nullopt}, CharacterRow{"CapitalC", U'C', std::nullopt},
                      CharacterRow{"Space", U' ', std::nullopt}, CharacterRow{"Backslash", U'\\', std::nullopt},
                      CharacterRow{"ArabicIndicDigit", U'\u0663', std::nullopt},
                      CharacterRow{"FullwidthDigit", U'\uFF11', std::nullopt},
                      CharacterRow{"DivisionSign", U'\u00F7', std::nullopt}, CharacterRow{"Nul", U'\0', std::nullopt}),
    [](const ::testing::TestParamInfo<CharacterRow>& row) { return std::string(row.param.name); });

// Keys of std::nullopt mean the whole paste is refused. An empty vector, as in the Empty row,
// means the paste is accepted but nothing is typed, so the two cases must stay distinct.
struct PasteRow {
    const char* name;
    std::string text;
    std::optional<std::vector<Key>> keys;
};
void PrintTo(const PasteRow& row, std::ostream* os) { *os << row.name; }

class PastedTexts : public ::testing::TestWithParam<PasteRow> {};

TEST_P(PastedTexts, TypeTheirKeysOrNone) { EXPECT_EQ(KeysOfPastedText(GetParam().text), GetParam().keys); }

// Ordinary spaces and the two no-break spaces inside a number are dropped as grouping, and a
// single trailing LF or CRLF is dropped too. A line break inside the text, a second trailing
// break, a tab, letters, an exponent, parentheses, the three bad byte sequences and an embedded
// NUL each refuse the entire text. The Nul row passes an explicit length of 3 so that the string
// keeps the "2" after the NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, PastedTexts,
    ::testing::Values(
        PasteRow{"Calculation", "5X3=", std::vector<Key>{Key::Digit5, Key::Times, Key::Digit3, Key::Equals}},
        PasteRow{"DecimalComma", "12,5", std::vector<Key>{Key::Digit1, Key::Digit2, Key::Decimal, Key::Digit5}},
        PasteRow{"GroupedWithSpaces", "1 234,56",
                 std::vector<Key>{Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4, Key::Decimal, Key::Digit5,
                                  Key::Digit6}},
        PasteRow{"GroupedWithNoBreakSpaces", "1\u00A0234\u202F5",
                 std::vector<Key>{Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4, Key::Digit5}},
        PasteRow{"TrailingLineBreak", "42\n", std::vector<Key>{Key::Digit4, Key::Digit2}},
        PasteRow{"TrailingWindowsLineBreak", "42\r\n", std::vector<Key>{Key::Digit4, Key::Digit2}},
        PasteRow{"Empty", "", std::vector<Key>{}},
        // Refused whole: nothing of it is typed.
        PasteRow{"Word", "12 euros", std::nullopt}, PasteRow{"LineBreakInside", "1\n2", std::nullopt},
        PasteRow{"TwoLineBreaksAtTheEnd", "1\n\n", std::nullopt}, PasteRow{"Tab", "1\t2", std::nullopt},
        PasteRow{"Exponent", "1,5E+20", std::nullopt}, PasteRow{"Parenthesis", "(1+2)", std::nullopt},
        PasteRow{"NotUtf8", "1\xff", std::nullopt}, PasteRow{"CutUtf8", "1\xc2", std::nullopt},
        PasteRow{"OverlongSpace", "1\xc0\xa0", std::nullopt},
        PasteRow{"Nul",
                 std::string("1\0"
                             "2",
                             3),
                 std::nullopt}),
    [](const ::testing::TestParamInfo<PasteRow>& row) { return std::string(row.param.name); });

// A copied value of std::nullopt means nothing goes to the clipboard.
struct ReadoutRow {
    const char* name;
    std::string readout;
    std::optional<std::string> copied;
};
void PrintTo(const ReadoutRow& row, std::ostream* os) { *os << row.name; }

class ReadoutCopies : public ::testing::TestWithParam<ReadoutRow> {};

TEST_P(ReadoutCopies, GiveTheNumberInFrenchForm) {
    EXPECT_EQ(ReadoutForClipboard(GetParam().readout), GetParam().copied);
}

// Only a comma at the very end is stripped: "125," becomes "125" and "0," becomes "0", while
// "12,5" and "1,5E+20" pass through unchanged. A readout with no digit at all (",", "-", "-," or
// "") copies nothing.
INSTANTIATE_TEST_SUITE_P(
    Readouts, ReadoutCopies,
    ::testing::Values(ReadoutRow{"Decimal", "12,5", "12,5"}, ReadoutRow{"WholeWithItsComma", "125,", "125"},
                      ReadoutRow{"NegativeFraction", "-0,5", "-0,5"}, ReadoutRow{"Zero", "0,", "0"},
                      ReadoutRow{"Exponent", "1,5E+20", "1,5E+20"}, ReadoutRow{"CommaAlone", ",", std::nullopt},
                      ReadoutRow{"LoneMinus", "-", std::nullopt}, ReadoutRow{"MinusAndComma", "-,", std::nullopt},
                      ReadoutRow{"Empty", "", std::nullopt}),
    [](const ::testing::TestParamInfo<ReadoutRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tapirel
