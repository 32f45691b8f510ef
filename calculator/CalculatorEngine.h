#pragma once
// The calculator's key logic, with no window: every key is one call, and the
// window shows ReadoutText() after each.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/core/NumericText.h"

namespace tapirel {

class CalculatorEngine {
public:
    // Kind of the last input. Only Nums and Neg are ever tested; None, Ops and
    // CancelEntry behave alike and are kept apart for what they tell a reader.
    enum class EntryKind { None, Nums, Ops, Neg, CancelEntry };
    // The operator the next computing operator key applies; None is the " "
    // left by the load step.
    enum class Operator { None, Add, Subtract, Multiply, Divide, Equals, Percent };
    enum class Notification {
        DivisionByZero,  // "/" pending and the operand reads as zero
        Overflow,        // a result or an operand beyond double precision
    };
    using NotificationHandler = std::function<void(Notification)>;

    // The handler runs synchronously in the middle of PressOperator (or
    // PressPercent for Overflow), while ReadoutText() still shows what it
    // showed before the key; the operation goes on when it returns.
    void SetNotificationHandler(NotificationHandler handler) { notify_ = std::move(handler); }

    void Load();
    void PressNumber(std::string_view digit);  // "0" to "9"
    void PressDecimal();
    void PressOperator(std::string_view op);  // "+", "-", "X", "/" or "="
    void PressPercent();
    void PressCancel();
    void PressCancelEntry();

    const std::string& ReadoutText() const { return readoutText_; }
    const FieldValue& Accumulator() const { return accumulator_; }
    const FieldValue& Operand() const { return operand_; }
    const FieldValue& ReadoutAtPress() const { return readoutAtPress_; }
    bool CommaEntered() const { return commaEntered_; }
    std::int16_t OperandCount() const { return operandCount_; }
    EntryKind EntryState() const { return entryState_; }
    Operator PendingOp() const { return pendingOp_; }

    // The captions as the keys carry them ("NONE", "NUMS", ...; " ", "+", ...).
    static std::string_view EntryStateText(EntryKind kind);
    static std::string_view OperatorCaption(Operator op);
    // Throws std::invalid_argument for a caption no key carries.
    static Operator OperatorFromCaption(std::string_view caption);

private:
    void CountOperand();
    void Raise(Notification notification);
    // A readout or a stored text read as a number for a computation. A
    // partial entry with no digit (",", "-", "-,": a number begun with the
    // comma or a lone minus sign) reads as zero, as a pocket calculator reads
    // an empty entry; digits beyond double range throw NumericTextError.
    static double ReadAsNumber(const FieldValue& value);

    std::string readoutText_ = "0,";
    FieldValue accumulator_;
    FieldValue operand_;
    FieldValue readoutAtPress_;
    bool commaEntered_ = false;
    // Counts at 3 or more all mean "stalled": nothing computes until the load
    // step. The count therefore stops at 3, so endless operator presses in
    // the stalled state can never wrap a 16-bit counter back to a computing value.
    std::int16_t operandCount_ = 0;
    EntryKind entryState_ = EntryKind::None;
    Operator pendingOp_ = Operator::None;
    NotificationHandler notify_;
};

}  // namespace tapirel
