// Any key sequence on the calculator, including reopening the window (the
// load step) at any point: the engine never throws, and after every key its
// fields stay in the states the window and the later keys rely on.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/NumericText.h"
#include "calculator/CalculatorEngine.h"
#include "fuzz/FuzzCheck.h"

namespace {

using tapirel::CalculatorEngine;
using tapirel::FieldValue;
using tapirel::NumericTextError;
using Entry = CalculatorEngine::EntryKind;
using Op = CalculatorEngine::Operator;

enum class Key { Digit, Decimal, Operator, Percent, Cancel, CancelEntry, Load };

struct KeyPress {
    Key key;
    std::string_view caption;  // digit or operator caption
};

// A byte names one key. The keypad's own characters map to their keys so
// that seed files read as key sequences ("12.5+3="); 'C' is C, 'E' is CE and
// 'L' reopens the window; every other byte picks a key by its value.
KeyPress KeyOf(unsigned char byte) {
    static const KeyPress table[] = {
        {Key::Digit, "0"},    {Key::Digit, "1"},    {Key::Digit, "2"},    {Key::Digit, "3"},      {Key::Digit, "4"},
        {Key::Digit, "5"},    {Key::Digit, "6"},    {Key::Digit, "7"},    {Key::Digit, "8"},      {Key::Digit, "9"},
        {Key::Decimal, ""},   {Key::Operator, "+"}, {Key::Operator, "-"}, {Key::Operator, "X"},   {Key::Operator, "/"},
        {Key::Operator, "="}, {Key::Percent, ""},   {Key::Cancel, ""},    {Key::CancelEntry, ""}, {Key::Load, ""},
    };
    if (byte >= '0' && byte <= '9') return table[byte - '0'];
    switch (byte) {
        case '.':
            return table[10];
        case '+':
            return table[11];
        case '-':
            return table[12];
        case 'X':
            return table[13];
        case '/':
            return table[14];
        case '=':
            return table[15];
        case '%':
            return table[16];
        case 'C':
            return table[17];
        case 'E':
            return table[18];
        case 'L':
            return table[19];
        default:
            return table[byte % (sizeof table / sizeof table[0])];
    }
}

bool IsPartialEntry(const std::string& text) { return text == "," || text == "-" || text == "-,"; }

// What a digit and decimal key can build: an optional minus sign, digits
// and one comma. No limit on digits is enforced, so such a text may name a
// number beyond double range.
bool IsTypedForm(const std::string& text) {
    std::size_t i = text.rfind('-', 0) == 0 ? 1 : 0;
    int commas = 0;
    int digits = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == ',') {
            ++commas;
        } else if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    return commas == 1 && digits > 0;
}

bool SameValue(const FieldValue& a, const FieldValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return *x == y && std::signbit(*x) == std::signbit(y);
    }
    return a == b;
}

void CheckFinite(const FieldValue& value, const char* what) {
    if (const auto* number = std::get_if<double>(&value)) FUZZ_CHECK(std::isfinite(*number), what);
}

void CheckInvariants(const CalculatorEngine& engine, const std::string& keys) {
    const std::string& readout = engine.ReadoutText();
    const auto where = [&] { return tapirel::fuzzing::Printable(keys) + " -> " + readout; };

    FUZZ_CHECK(engine.OperandCount() >= 0 && engine.OperandCount() <= 3, where());
    if (engine.EntryState() == Entry::Neg) {
        FUZZ_CHECK((engine.OperandCount() == 0 && readout == "-0,") || (engine.OperandCount() == 1 && readout == "-"),
                   where());
    }
    // A count of 2 between keys is the percent key's completed operand only.
    if (engine.OperandCount() == 2) FUZZ_CHECK(engine.PendingOp() == Op::Percent, where());

    // Whatever the readout shows, the next key can read it: a number, a
    // number being typed (possibly beyond range), or a partial entry.
    if (IsPartialEntry(readout)) {
        bool refused = false;
        try {
            (void)tapirel::TextToNumber(std::string_view(readout));
        } catch (const NumericTextError& error) {
            refused = error.kind() == NumericTextError::Kind::NotANumber;
        }
        FUZZ_CHECK(refused, where());
    } else {
        try {
            FUZZ_CHECK(std::isfinite(tapirel::TextToNumber(std::string_view(readout))), where());
        } catch (const NumericTextError& error) {
            FUZZ_CHECK(error.kind() == NumericTextError::Kind::OutOfRange && IsTypedForm(readout), where());
        }
    }

    CheckFinite(engine.Accumulator(), "Accumulator holds infinity or NaN");
    CheckFinite(engine.Operand(), "Operand holds infinity or NaN");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CalculatorEngine engine;
    std::vector<CalculatorEngine::Notification> raised;
    std::optional<std::string> readoutAtNotification;
    engine.SetNotificationHandler([&](CalculatorEngine::Notification notification) {
        raised.push_back(notification);
        readoutAtNotification = engine.ReadoutText();
    });
    engine.Load();

    std::string keys;
    for (std::size_t i = 0; i < size; ++i) {
        const KeyPress press = KeyOf(data[i]);
        keys.push_back(static_cast<char>(data[i]));
        const std::string readoutBefore = engine.ReadoutText();
        const FieldValue accumulatorBefore = engine.Accumulator();
        const Op pendingBefore = engine.PendingOp();
        raised.clear();
        readoutAtNotification.reset();

        switch (press.key) {
            case Key::Digit:
                engine.PressNumber(press.caption);
                break;
            case Key::Decimal:
                engine.PressDecimal();
                break;
            case Key::Operator:
                engine.PressOperator(press.caption);
                break;
            case Key::Percent:
                engine.PressPercent();
                break;
            case Key::Cancel:
                engine.PressCancel();
                break;
            case Key::CancelEntry:
                engine.PressCancelEntry();
                break;
            case Key::Load:
                engine.Load();
                break;
        }
        const auto where = [&] { return tapirel::fuzzing::Printable(keys) + " -> " + engine.ReadoutText(); };

        CheckInvariants(engine, keys);
        if (press.key == Key::Cancel || press.key == Key::CancelEntry || press.key == Key::Load) {
            FUZZ_CHECK(engine.ReadoutText() == "0,", where());
        }
        if (press.key == Key::Cancel) FUZZ_CHECK(SameValue(engine.Accumulator(), FieldValue{0.0}), where());

        FUZZ_CHECK(raised.size() <= 1, where());
        if (!raised.empty()) {
            // The window shows its message while the readout still shows the
            // key's starting point, and a refused computation stores nothing.
            FUZZ_CHECK(readoutAtNotification == readoutBefore, where());
            FUZZ_CHECK(SameValue(engine.Accumulator(), accumulatorBefore), where());
            if (raised.front() == CalculatorEngine::Notification::DivisionByZero) {
                FUZZ_CHECK(press.key == Key::Operator && pendingBefore == Op::Divide, where());
            }
            if (press.key == Key::Percent) FUZZ_CHECK(engine.ReadoutText() == readoutBefore, where());
        }
    }
    return 0;
}
