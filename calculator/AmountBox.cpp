/*
 * Gives the converter's line edit its own accessible interface. Reads report the box's text,
 * cursor and selection as the line edit holds them. Every request to change them, or to perform an
 * action, passes through Takes, which refuses when the box is read-only or when TakesUserAction
 * turns the box down. The constructor registers this interface for AmountBox, so assistive
 * technology is handed this class instead of Qt's line edit one.
 */
#include "calculator/AmountBox.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "app/toolkit/AccessibleControls.h"
#include "app/toolkit/WindowServices.h"

namespace tapirel {

namespace {

// Read as Qt reads a line edit (its text, cursor and selection); every
// change asked for goes through TakesUserAction first.
class AmountBoxAccessible : public QAccessibleWidget,
                            public AccessibleTextReading,
                            public QAccessibleEditableTextInterface {
public:
    explicit AmountBoxAccessible(AmountBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    // Hands out this object for the text and editable text interfaces, which the class itself
    // implements; any other interface type is left to the widget base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text which) const override {
        if (which == QAccessible::Value) return box()->text();
        return QAccessibleWidget::text(which);
    }

    // Only the Value text is the box's content. A refused change leaves the box untouched and
    // gives the caller no sign of it.
    void setText(QAccessible::Text which, const QString& text) override {
        if (which != QAccessible::Value) {
            QAccessibleWidget::setText(which, text);
            return;
        }
        if (Takes()) box()->setText(text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !box()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    void doAction(const QString& actionName) override {
        if (Takes()) QAccessibleWidget::doAction(actionName);
    }

    // Text: what AccessibleTextReading does not answer, the cursor and the
    // selection, as the line edit has them.
    using AccessibleTextReading::text;
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override {
        if (Takes()) box()->setCursorPosition(position);
    }
    // Both offsets are zeroed first, so any index other than 0, or no selection, reports 0 to 0.
    // With "12" selected at the start of "12,5", this gives 0 to 2.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !box()->hasSelectedText()) return;
        *startOffset = box()->selectionStart();
        *endOffset = *startOffset + int(box()->selectedText().size());
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override {
        if (Takes()) box()->deselect();
    }
    void setSelection(int, int startOffset, int endOffset) override {
        // The line edit takes a start and a length, so offsets 1 to 3 become start 1, length 2.
        // addSelection comes here too, as the box holds one selection.
        if (Takes()) box()->setSelection(startOffset, endOffset - startOffset);
    }
    int offsetAtPoint(const QPoint& point) const override {
        return box()->cursorPositionAt(box()->mapFromGlobal(point));
    }

    // Editable text.
    void deleteText(int startOffset, int endOffset) override {
        // Each edit rebuilds the whole text and sets it: deleting 2 to 4 from "12,5" leaves "12".
        if (Takes()) box()->setText(box()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override {
        if (Takes()) box()->setText(box()->text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        if (Takes()) box()->setText(box()->text().replace(startOffset, endOffset - startOffset, text));
    }

protected:
    QString wholeText() const override { return box()->text(); }

private:
    AmountBox* box() const { return static_cast<AmountBox*>(widget()); }
    bool Takes() const { return !box()->isReadOnly() && TakesUserAction(box()); }
};

}  // namespace

AmountBox::AmountBox(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    DescribeToAssistiveTechnology<AmountBox, AmountBoxAccessible>();
}

}  // namespace tapirel
