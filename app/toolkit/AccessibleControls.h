#pragma once
// What assistive technology (a screen reader, through the desktop's
// accessibility bus) sees of this program's own controls, and what it may
// do with them.
//
// Two rules hold for every action it can ask for (press, set focus):
// - it acts only where a mouse click would: on a control of the topmost
//   window of the modal chain, never on a window below it, never on a busy
//   window (TakesUserAction);
// - it answers at once and does its work afterwards, from the event loop, as
//   Qt's own buttons do: a press that opens a modal window must not keep the
//   screen reader waiting until that window is closed.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QString>

#include <functional>

namespace tapirel {

// Installs the descriptions of the program's controls; called by every
// window as it is built, installs once.
void InstallAccessibleControls();

// Describes every widget of the class `Control` (that class itself, as Qt
// names it: Qt asks again for each base class) to assistive technology as a
// `Description` made from the widget. Installed once, however often it is
// called: each control calls it as it is built.
template <typename Control, typename Description>
void DescribeToAssistiveTechnology() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
            if (className != QLatin1String(Control::staticMetaObject.className())) return nullptr;
            auto* control = qobject_cast<Control*>(object);
            return control != nullptr ? new Description(control) : nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

// The part of the Text interface that every control of the program answers
// alike: its text, whole or in part, with no attributes and no places for
// its characters (where a character is drawn is the control's business: it
// may shrink, cut or scroll its text; a screen reader reads the text, not
// its places).
class AccessibleTextReading : public QAccessibleTextInterface {
public:
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int) const override { return {}; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

protected:
    // The text, whole.
    virtual QString wholeText() const = 0;
};

// A label read as text: its shown text through the Text interface (a screen
// reader reads a result there), its accessible name if it has one, or that
// text as its name otherwise.
class LabelAccessible : public QAccessibleWidget, public AccessibleTextReading {
public:
    explicit LabelAccessible(QLabel* label);

    void* interface_cast(QAccessible::InterfaceType type) override;
    using AccessibleTextReading::text;
    QString text(QAccessible::Text which) const override;
    QAccessible::State state() const override;
    void doAction(const QString& actionName) override;

    // The rest of the Text interface: read-only, nothing selected.
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void selection(int, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int offsetAtPoint(const QPoint&) const override { return -1; }

protected:
    // What the label says, whole: the readout keeps its whole number here
    // even when it draws only its end.
    virtual QString shownText() const;
    QString wholeText() const override { return shownText(); }
    QLabel* label() const;
};

// Runs `work` from the event loop, after the current call has returned,
// unless work deferred for `owner` is still waiting: two presses before the
// first has acted act once, as one click on a control that is already down
// does. Nothing runs if `owner` is destroyed first.
void DeferOnce(QObject* owner, std::function<void()> work);

// Tells assistive technology that `control` now shows `after` instead of
// `before`, so that a screen reader speaks the new text.
void AnnounceTextChange(QWidget* control, const QString& before, const QString& after);

// Sets a label's text and announces the change.
void ShowText(QLabel* label, const QString& text);

}  // namespace tapirel
