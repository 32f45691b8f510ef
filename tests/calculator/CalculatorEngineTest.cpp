/*
 * Drives CalculatorEngine key by key and checks its readout text, its notifications and its
 * internal state. Press maps a key caption to the engine's press methods, and Recorder captures
 * each notification together with the readout at the moment it fires. The parameterized
 * KeySequence test replays a space-separated key list and compares the readout after every key
 * against a "|"-separated list. Overflow cases build long digit runs with Digits and Concat and
 * expect exactly one Overflow notification, after which the engine must keep computing. A seeded
 * random test checks invariants after every key, and the state tests read Accumulator, Operand,
 * PendingOp, EntryState and OperandCount directly; every test calls Load before its first key.
 */
#include "calculator/CalculatorEngine.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tapirel {
namespace {

using Engine = CalculatorEngine;

// Consecutive separators give empty parts, a trailing separator adds no final empty part, and
// empty text gives an empty vector; e.g. "1,|12," splits on '|' into {"1,", "12,"}.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) parts.push_back(part);
    return parts;
}

// One key as the window's buttons name it; "L" is the window's load step.
void Press(Engine& engine, const std::string& key) {
    // The named keys are tested before the digit test, so every other caption, including "=", "X",
    // "/", "+", "-" and any unknown or multi-character text, reaches PressOperator.
    if (key == ".")
        engine.PressDecimal();
    else if (key == "%")
        engine.PressPercent();
    else if (key == "C")
        engine.PressCancel();
    else if (key == "CE")
        engine.PressCancelEntry();
    else if (key == "L")
        engine.Load();
    else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9')
        engine.PressNumber(key);
    else
        engine.PressOperator(key);
}

// The handler captures this and the engine by reference, so both must outlive every press; the two
// vectors grow in step, one entry per notification, and readoutDuring holds what the readout
// showed while the notification fired.
struct Recorder {
    std::vector<Engine::Notification> seen;
    std::vector<std::string> readoutDuring;
    void Attach(Engine& engine) {
        engine.SetNotificationHandler([this, &engine](Engine::Notification n) {
            seen.push_back(n);
            readoutDuring.push_back(engine.ReadoutText());
        });
    }
};

// The name becomes the test name through SequenceName, so it must hold only characters gtest
// accepts in a parameter name.
struct Sequence {
    const char* name;
    const char* keys;      // space separated
    const char* readouts;  // "|" separated, one per key; "!Z" before a readout: the
                           // division-by-zero box shows at that key, over the previous readout
};

// gtest prints a failing parameter through this overload, so a failure shows the key list.
void PrintTo(const Sequence& s, std::ostream* os) { *os << s.keys; }

class KeySequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(KeySequence, ShowsEachReadoutAndNotifiesWhereExpected) {
    const auto keys = Split(GetParam().keys, ' ');
    const auto readouts = Split(GetParam().readouts, '|');
    // A table row with a different count of keys and readouts would make readouts[i] read past its
    // end, so the test stops here.
    ASSERT_EQ(keys.size(), readouts.size());
    Engine engine;
    Recorder recorder;
    recorder.Attach(engine);
    engine.Load();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string expected = readouts[i];
        // Only the prefix is tested: "!Z8," gives zeroBox true and expected "8,".
        const bool zeroBox = expected.rfind("!Z", 0) == 0;
        if (zeroBox) expected = expected.substr(2);
        const std::string before = engine.ReadoutText();
        // Cleared per key so the notification checks concern this key alone.
        recorder.seen.clear();
        recorder.readoutDuring.clear();
        Press(engine, keys[i]);
        EXPECT_EQ(engine.ReadoutText(), expected) << "after key " << i + 1 << " (" << keys[i] << ")";
        if (zeroBox) {
            ASSERT_EQ(recorder.seen.size(), 1u) << "key " << i + 1;
            EXPECT_EQ(recorder.seen[0], Engine::Notification::DivisionByZero);
            EXPECT_EQ(recorder.readoutDuring[0], before) << "the box shows over the operand";
        } else {
            EXPECT_TRUE(recorder.seen.empty()) << "unexpected notification at key " << i + 1;
        }
    }
}

std::string SequenceName(const ::testing::TestParamInfo<Sequence>& info) { return info.param.name; }

// Typed entries end with a comma while computed results show none unless fractional. Sum traced: 1
// gives "1,", 2 gives "12,", "." keeps "12,", 5 gives "12,5", "+" keeps it, 3 gives "3,", "="
// gives "15,5".
INSTANTIATE_TEST_SUITE_P(WorkedSequences, KeySequence,
                         ::testing::Values(Sequence{"Sum", "1 2 . 5 + 3 =", "1,|12,|12,|12,5|12,5|3,|15,5"},
                                           Sequence{"NegativeFirst", "- 5 X 2 =", "-0,|-5,|-5,|2,|-10"},
                                           Sequence{"NegativeSecond", "5 + - 3 =", "5,|5,|-|-3,|2"},
                                           Sequence{"DivideByZero", "8 / 0 =", "8,|8,|0,|!Z8,"},
                                           Sequence{"Percent", "5 + 3 % =", "5,|5,|3,|0,03|0,15"},
                                           Sequence{"LeadingZeros", "0 0", "0,|00,"},
                                           Sequence{"PercentTwice", "5 % % =", "5,|0,05|0,0005|0"},
                                           Sequence{"CancelEntry", "5 + 3 CE 4 =", "5,|5,|3,|0,|4,|9"},
                                           Sequence{"MinusAfterResult", "2 + 3 = - 1 =", "2,|2,|3,|5|5|1,|4"},
                                           Sequence{"Stalled", "5 + 3 % 4 =", "5,|5,|3,|0,03|4,|4,"},
                                           Sequence{"CommaFirst", ". 5 + 1 =", ",|,5|,5|1,|1,5"},
                                           Sequence{"LeftToRight", "5 X 2 + 3 =", "5,|5,|2,|10|3,|13"}),
                         SequenceName);

// In NegativeZeroDivisor the typed "-00," still counts as a zero divisor: the box shows over it
// and the readout then returns to "8,".
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, KeySequence,
    ::testing::Values(Sequence{"SecondDecimal", "1 . . 5", "1,|1,|1,|1,5"},
                      Sequence{"DecimalAfterMinus", "- .", "-0,|-,"}, Sequence{"SecondMinusAtStart", "- -", "-0,|-0,"},
                      Sequence{"EqualsCopiesOperand", "+ 5 = 3 =", "0,|5,|5,|3,|3"},
                      Sequence{"EqualsRepeatsResult", "2 + 3 = =", "2,|2,|3,|5|5"},
                      Sequence{"EqualsAfterCancelEntry", "5 + CE =", "5,|5,|0,|0,"},
                      Sequence{"SecondMinusAfterResult", "2 + 3 = - -", "2,|2,|3,|5|5|-"},
                      Sequence{"PercentOnZero", "%", "0"},
                      Sequence{"PercentFirstStoresNothing", "5 % 3 =", "5,|0,05|3,|0"},
                      Sequence{"CancelShowsZeroComma", "7 C", "7,|0,"},
                      Sequence{"MinusZeroTimesFive", "- 0 X 5 =", "-0,|-0,|-0,|5,|0"},
                      Sequence{"NegativeZeroDivisor", "8 / - 0 0 =", "8,|8,|-|-0,|-00,|!Z8,"},
                      Sequence{"DivisionThenGoesOn", "9 / 0 = + 1 =", "9,|9,|0,|!Z9,|9,|1,|10"},
                      Sequence{"DivideByZeroShowsNumber", "2 + 2 / 0 =", "2,|2,|2,|4|0,|!Z4"},
                      Sequence{"StalledKeepsTakingDigits", "5 + 3 % 4 = 6 . 7 % CE - - C 1 + 1 =",
                               "5,|5,|3,|0,03|4,|4,|6,|6,|6,7|0,067|0,|0,|0,|0,|1,|1,|1,|2"},
                      Sequence{"StalledIgnoresMinusSign", "1 + 2 % 3 - -", "1,|1,|2,|0,02|3,|3,|3,"},
                      Sequence{"ComputedPercentThenMinusSign", "1 + 2 % - -", "1,|1,|2,|0,02|0,02|-"}),
    SequenceName);

// Where the readout holds no digit yet (",", "-", "-,") and must be read as a
// number, it reads as zero: the engine neither throws nor shows an unreadable text.
INSTANTIATE_TEST_SUITE_P(PartialEntriesReadAsZero, KeySequence,
                         ::testing::Values(Sequence{"CommaThenPercent", ". %", ",|0"},
                                           Sequence{"LoneMinusPercent", "% - %", "0|-|0"},
                                           Sequence{"LoneMinusStoredThenAdded", "5 + - + 3 =", "5,|5,|-|-|-3,|-3"},
                                           Sequence{"MinusCommaOperand", "5 + - . =", "5,|5,|-|-,|5"},
                                           Sequence{"LoneMinusDivisor", "5 / - . =", "5,|5,|-|-,|!Z5,"},
                                           Sequence{"LoneMinusShownVerbatim", "5 / - / 0 =", "5,|5,|-|-|-0,|!Z-"}),
                         SequenceName);

// The transition tables, one row each, from a state reached by a short prefix.
INSTANTIATE_TEST_SUITE_P(Transitions, KeySequence,
                         ::testing::Values(Sequence{"DigitWhileTyping", "1 2", "1,|12,"},
                                           Sequence{"DigitAfterComma", "1 . 2 3", "1,|1,|1,2|1,23"},
                                           Sequence{"DigitAfterMinus", "- 4", "-0,|-4,"},
                                           Sequence{"DigitAfterOperator", "1 + 4", "1,|1,|4,"},
                                           Sequence{"DigitAfterCancelEntry", "1 CE 4", "1,|0,|4,"},
                                           Sequence{"DecimalWhileTyping", "3 .", "3,|3,"},
                                           Sequence{"DecimalAfterOperator", "3 + .", "3,|3,|,"},
                                           Sequence{"OperatorCountsFirstNumber", "7 X", "7,|7,"},
                                           Sequence{"NegOperatorAtZeroChangesNothing", "- X", "-0,|-0,"},
                                           Sequence{"NegOperatorAtOneStoresMinus", "1 + - X 2 =", "1,|1,|-|-|-2,|-2"},
                                           Sequence{"OtherOperatorAtZero", "X", "0,"},
                                           Sequence{"CancelClearsAll", "2 + 3 = C % =", "2,|2,|3,|5|0,|0|0"}),
                         SequenceName);

// After 5 X - the minus starts a Neg entry instead of replacing Multiply; std::get throws if
// Accumulator holds a double rather than the text "5,", failing the test.
TEST(CalculatorEngineState, MinusAfterOperatorKeepsThePendingOperator) {
    Engine engine;
    engine.Load();
    for (const char* key : {"5", "X", "-"}) Press(engine, key);
    EXPECT_EQ(engine.EntryState(), Engine::EntryKind::Neg);
    EXPECT_EQ(engine.PendingOp(), Engine::Operator::Multiply);
    EXPECT_EQ(std::get<std::string>(engine.Accumulator()), "5,");
}

// Accumulator holds the readout text "12," after the operator, and "=" replaces it with the number
// 15.0 while Operand and ReadoutAtPress keep the text "3,".
TEST(CalculatorEngineState, OperatorStoresReadoutAsTextAndComputesANumber) {
    Engine engine;
    engine.Load();
    for (const char* key : {"1", "2", "+"}) Press(engine, key);
    EXPECT_EQ(std::get<std::string>(engine.Accumulator()), "12,");
    for (const char* key : {"3", "="}) Press(engine, key);
    EXPECT_EQ(std::get<double>(engine.Accumulator()), 15.0);
    EXPECT_EQ(std::get<std::string>(engine.Operand()), "3,");
    EXPECT_EQ(std::get<std::string>(engine.ReadoutAtPress()), "3,");
}

// Load (the window's reopening) keeps Accumulator: a sequence that starts
// with the percent key multiplies what the last session left.
TEST(CalculatorEngineState, LoadKeepsTheAccumulator) {
    // The "15" depends on Accumulator still holding 5 from "2 + 3 =" after L; after a fresh Load
    // the same "5 % 3 =" shows "0" (PercentFirstStoresNothing).
    Engine engine;
    engine.Load();
    for (const char* key : {"2", "+", "3", "=", "L", "5", "%", "3", "="}) Press(engine, key);
    EXPECT_EQ(engine.ReadoutText(), "15");
}

// Percent followed by a digit reaches the stalled state; after 100000 alternating presses nothing
// has been computed, and C then restores normal computing, 2 X 4 = giving 8.
TEST(CalculatorEngineState, OperandCountNeverOverflowsInTheStalledState) {
    Engine engine;
    engine.Load();
    for (const char* key : {"5", "+", "3", "%", "4"}) Press(engine, key);
    // Even i presses "=", odd i presses "1"; the last i, 99999, is odd, so the last key is "1" and
    // the readout is "1,".
    for (int i = 0; i < 100000; ++i) {
        Press(engine, i % 2 ? "1" : "=");
        ASSERT_GE(engine.OperandCount(), 3);
    }
    EXPECT_EQ(engine.ReadoutText(), "1,");  // nothing computed
    Press(engine, "C");
    for (const char* key : {"2", "X", "4", "="}) Press(engine, key);
    EXPECT_EQ(engine.ReadoutText(), "8");
}

// Keys are built at run time from Digits and Concat, so they are held in a vector instead of a
// string.
struct OverflowCase {
    const char* name;
    std::vector<std::string> keys;
    std::string readoutAfter;
};

// Digits("1", 200) types "1" followed by 200 zeros, that is 10^200; the product of two such
// numbers, 10^400, lies beyond the largest double, about 1.8e308.
std::vector<std::string> Digits(const std::string& first, int zeros) {
    std::vector<std::string> keys{first};
    keys.insert(keys.end(), static_cast<std::size_t>(zeros), "0");
    return keys;
}

// Joins the key lists in the order given.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class Overflow : public ::testing::TestWithParam<OverflowCase> {};

// A result or an operand beyond double precision raises the overflow
// notification, leaves Accumulator as it was and shows it, as division by zero does.
TEST_P(Overflow, IsNotifiedAndNothingInfiniteIsStoredOrShown) {
    Engine engine;
    Recorder recorder;
    recorder.Attach(engine);
    engine.Load();
    for (const auto& key : GetParam().keys) Press(engine, key);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0], Engine::Notification::Overflow);
    EXPECT_EQ(engine.ReadoutText(), GetParam().readoutAfter);
    // Guards against infinity being formatted into the readout.
    EXPECT_EQ(engine.ReadoutText().find("inf"), std::string::npos);
    // The engine goes on computing afterwards.
    for (const char* key : {"C", "2", "X", "3", "="}) Press(engine, key);
    EXPECT_EQ(engine.ReadoutText(), "6");
}

// A typed entry keeps its comma, so this is the readout when the product of two typed 10^200 is
// refused; ProductOfResults shows "1E+200" instead, since that first operand is a computed result.
const std::string kOneE200 = "1" + std::string(200, '0') + ",";
const std::string kOneE400 = "1" + std::string(400, '0') + ",";

// QuotientBeyondRange divides 10^300 by ".0000000001", nine zeros then 1, that is 1e-10, giving
// 10^310, beyond double range.
INSTANTIATE_TEST_SUITE_P(
    Cases, Overflow,
    ::testing::Values(
        OverflowCase{"ProductOfTyped", Concat({Digits("1", 200), {"X"}, Digits("1", 200), {"="}}), kOneE200},
        OverflowCase{"ProductOfResults", Concat({Digits("1", 200), {"X", "1", "="}, {"X"}, Digits("1", 200), {"="}}),
                     "1E+200"},
        OverflowCase{"TypedBeyondRange", Concat({{"5", "+"}, Digits("1", 400), {"="}}), "5,"},
        OverflowCase{"TypedBeyondRangeFirst", Concat({Digits("1", 400), {"+", "1", "="}}), kOneE400},
        OverflowCase{"QuotientBeyondRange",
                     Concat({Digits("1", 300), {"/", ".", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1", "="}}),
                     "1" + std::string(300, '0') + ","},
        OverflowCase{"PercentOfTypedBeyondRange", Concat({Digits("1", 400), {"%"}}), kOneE400},
        // A first operand beyond range is told before a zero divisor, and alone.
        OverflowCase{"BeyondRangeDividedByZero", Concat({Digits("1", 400), {"/", "0", "="}}), kOneE400},
        OverflowCase{"BeyondRangeDividedByNegativeZero", Concat({Digits("1", 400), {"/", "-", "0", "="}}), kOneE400},
        // Nothing stored yet when the computation is refused: the empty first operand shows as 0.
        OverflowCase{"RefusedBeforeAnythingStored", Concat({{"5", "%"}, Digits("1", 400), {"="}}), "0"}),
    [](const ::testing::TestParamInfo<OverflowCase>& param) { return std::string(param.param.name); });

// TextToNumber throws NumericTextError on text it cannot read; any other exception propagates out
// of this function.
bool IsNumberText(const std::string& text) {
    try {
        TextToNumber(std::string_view(text));
        return true;
    } catch (const NumericTextError&) {
        return false;
    }
}

// Random key presses, invariants after every key.
TEST(CalculatorEngineInvariants, HoldAfterEveryKeyOfRandomSequences) {
    // "-" is listed twice, so the minus key is drawn twice as often as any other key, 2 times in
    // 16.
    const std::vector<std::string> keys{"0", "1", "2", "5", "9", ".", "+",  "-",
                                        "-", "X", "/", "=", "%", "C", "CE", "L"};
    // The fixed seed makes every run repeat the same sequences, and history records the keys so a
    // failure prints the full sequence that led to it.
    std::mt19937 random(42);
    for (int run = 0; run < 300; ++run) {
        Engine engine;
        engine.SetNotificationHandler([](Engine::Notification) {});
        engine.Load();
        std::string history;
        for (int step = 0; step < 400; ++step) {
            const std::string& key = keys[random() % keys.size()];
            history += key + " ";
            ASSERT_NO_THROW({ Press(engine, key); }) << history;
            const std::string& readout = engine.ReadoutText();
            // The only readouts without a digit, which the engine reads as zero.
            const bool partial = readout == "," || readout == "-" || readout == "-,";
            ASSERT_TRUE(partial || IsNumberText(readout)) << readout << " after " << history;
            // Neg entry has two forms: a minus at the start, with count 0 and "-0,", or a minus
            // after an operator, with count 1 and "-".
            if (engine.EntryState() == Engine::EntryKind::Neg) {
                ASSERT_TRUE((engine.OperandCount() == 0 && readout == "-0,") ||
                            (engine.OperandCount() == 1 && readout == "-"))
                    << history;
            }
            ASSERT_GE(engine.OperandCount(), 0);
            ASSERT_LE(engine.OperandCount(), 3);
            // A count of 2 occurs only with Percent pending.
            if (engine.OperandCount() == 2) {
                ASSERT_EQ(engine.PendingOp(), Engine::Operator::Percent) << history;
            }
            // get_if yields null when Accumulator holds text, so only a stored number is checked
            // for being finite.
            if (const auto* number = std::get_if<double>(&engine.Accumulator())) {
                ASSERT_TRUE(std::isfinite(*number)) << history;
            }
        }
    }
}

// An unknown operator caption or a multi-digit number text throws std::invalid_argument, and the
// readout stays at its "0," after Load.
TEST(CalculatorEngineKeys, UnknownCaptionsAreProgrammingErrors) {
    Engine engine;
    engine.Load();
    EXPECT_THROW(engine.PressOperator("*"), std::invalid_argument);
    EXPECT_THROW(engine.PressNumber("12"), std::invalid_argument);
    EXPECT_EQ(engine.ReadoutText(), "0,");
}

}  // namespace
}  // namespace tapirel
