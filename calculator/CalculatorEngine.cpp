#include "calculator/CalculatorEngine.h"

#include <cmath>
#include <stdexcept>
#include <variant>

namespace tapirel {

namespace {
constexpr std::int16_t kStalledCount = 3;
}

std::string_view CalculatorEngine::EntryStateText(EntryKind kind) {
    switch (kind) {
        case EntryKind::None:
            return "NONE";
        case EntryKind::Nums:
            return "NUMS";
        case EntryKind::Ops:
            return "OPS";
        case EntryKind::Neg:
            return "NEG";
        case EntryKind::CancelEntry:
            return "CE";
    }
    return "NONE";
}

std::string_view CalculatorEngine::OperatorCaption(Operator op) {
    switch (op) {
        case Operator::None:
            return " ";
        case Operator::Add:
            return "+";
        case Operator::Subtract:
            return "-";
        case Operator::Multiply:
            return "X";
        case Operator::Divide:
            return "/";
        case Operator::Equals:
            return "=";
        case Operator::Percent:
            return "%";
    }
    return " ";
}

CalculatorEngine::Operator CalculatorEngine::OperatorFromCaption(std::string_view caption) {
    if (caption == "+") return Operator::Add;
    if (caption == "-") return Operator::Subtract;
    if (caption == "X") return Operator::Multiply;
    if (caption == "/") return Operator::Divide;
    if (caption == "=") return Operator::Equals;
    throw std::invalid_argument("no operator key has the caption \"" + std::string(caption) + "\"");
}

double CalculatorEngine::ReadAsNumber(const FieldValue& value) {
    try {
        return TextToNumber(value);
    } catch (const NumericTextError& error) {
        if (error.kind() == NumericTextError::Kind::NotANumber) return 0.0;
        throw;
    }
}

void CalculatorEngine::Raise(Notification notification) {
    if (notify_) notify_(notification);
}

void CalculatorEngine::CountOperand() {
    if (operandCount_ < kStalledCount) ++operandCount_;
}

void CalculatorEngine::Load() {
    commaEntered_ = false;
    operandCount_ = 0;
    entryState_ = EntryKind::None;
    pendingOp_ = Operator::None;
    readoutText_ = "0,";
}

void CalculatorEngine::PressNumber(std::string_view digit) {
    if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9') {
        throw std::invalid_argument("no digit key has the caption \"" + std::string(digit) + "\"");
    }
    if (entryState_ != EntryKind::Nums) {
        readoutText_ = ",";
        commaEntered_ = false;
    }
    if (commaEntered_) {
        readoutText_ += digit;
    } else {
        // Whole digits go in front of the comma, which always ends the text here.
        readoutText_.erase(readoutText_.find(','));
        readoutText_ += digit;
        readoutText_ += ',';
    }
    if (entryState_ == EntryKind::Neg) readoutText_.insert(0, "-");
    entryState_ = EntryKind::Nums;
}

void CalculatorEngine::PressDecimal() {
    if (entryState_ == EntryKind::Neg) {
        readoutText_ = "-,";
    } else if (entryState_ != EntryKind::Nums) {
        readoutText_ = ",";
    }
    commaEntered_ = true;
    entryState_ = EntryKind::Nums;
}

void CalculatorEngine::PressOperator(std::string_view caption) {
    const Operator op = OperatorFromCaption(caption);
    readoutAtPress_ = readoutText_;
    if (entryState_ == EntryKind::Nums) CountOperand();

    switch (operandCount_) {
        case 0:
            if (entryState_ != EntryKind::Neg && op == Operator::Subtract) {
                readoutText_.insert(0, "-");
                entryState_ = EntryKind::Neg;
            }
            break;
        case 1:
            accumulator_ = readoutText_;
            if (op == Operator::Subtract && entryState_ != EntryKind::Nums && pendingOp_ != Operator::Equals) {
                readoutText_ = "-";
                entryState_ = EntryKind::Neg;
            }
            break;
        case 2: {
            operand_ = readoutAtPress_;
            try {
                // Both operands are read before the operation looks at them,
                // so a typed number beyond double range is told before a zero
                // divisor: 400 digits / 0 = shows the overflow message alone.
                // That number could take part in no operation at all, with any
                // divisor, while the zero only stops this division; telling
                // the zero first would send the user to change a divisor only
                // to meet the overflow next. Either way nothing is stored.
                const double right = ReadAsNumber(operand_);
                const double left = pendingOp_ == Operator::Equals ? 0.0 : ReadAsNumber(accumulator_);
                double result = 0.0;
                bool store = true;
                switch (pendingOp_) {
                    case Operator::Add:
                        result = left + right;
                        break;
                    case Operator::Subtract:
                        result = left - right;
                        break;
                    case Operator::Multiply:
                    case Operator::Percent:
                        result = left * right;
                        break;
                    case Operator::Equals:
                        result = right;
                        break;
                    case Operator::Divide:
                        if (right == 0.0) {
                            Raise(Notification::DivisionByZero);
                            store = false;
                        } else {
                            result = left / right;
                        }
                        break;
                    case Operator::None:
                        // A count of 2 is only reached through an operator or
                        // the percent key, each of which sets the pending operator.
                        store = false;
                        break;
                }
                if (store && !std::isfinite(result)) {
                    Raise(Notification::Overflow);
                    store = false;
                }
                if (store) accumulator_ = result;
            } catch (const NumericTextError&) {
                // Typed digits beyond double range: refused like a result beyond it.
                Raise(Notification::Overflow);
            }
            // A refused computation shows Accumulator as it was; never stored yet
            // (the percent key pressed first), it reads, and shows, as 0.
            readoutText_ =
                NumberToText(std::holds_alternative<std::monostate>(accumulator_) ? FieldValue(0.0) : accumulator_);
            operandCount_ = 1;
            break;
        }
        default:
            break;  // stalled: nothing computes until the load step
    }

    if (entryState_ != EntryKind::Neg) {
        entryState_ = EntryKind::Ops;
        pendingOp_ = op;
    }
}

void CalculatorEngine::PressPercent() {
    double quotient = 0.0;
    try {
        quotient = ReadAsNumber(readoutText_) / 100.0;
    } catch (const NumericTextError&) {
        // Digits beyond double range have no percentage; the key then does
        // nothing at all, so the count is not advanced for an operand that
        // could never be computed.
        Raise(Notification::Overflow);
        return;
    }
    readoutText_ = NumberToText(quotient);
    entryState_ = EntryKind::Ops;
    pendingOp_ = Operator::Percent;
    CountOperand();
}

void CalculatorEngine::PressCancel() {
    readoutText_ = "0,";
    accumulator_ = 0.0;
    operand_ = 0.0;
    Load();
}

void CalculatorEngine::PressCancelEntry() {
    readoutText_ = "0,";
    commaEntered_ = false;
    entryState_ = EntryKind::CancelEntry;
}

}  // namespace tapirel
