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
#include <QAccessibleWidget>
#include <QLabel>
#include <QString>

#include <functional>

namespace tapirel {

// Installs the descriptions of the program's controls; called by every
// window as it is built, installs once.
void InstallAccessibleControls();

// A label read as text: its shown text through the Text interface (a screen
// reader reads a result there), its accessible name if it has one, or that
// text as its name otherwise.
class LabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LabelAccessible(QLabel* label);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text which) const override;
    QAccessible::State state() const override;
    void doAction(const QString& actionName) override;

    // The Text interface: the whole text, read-only, nothing selected.
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void selection(int, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

protected:
    // What the label says, whole: the readout keeps its whole number here
    // even when it draws only its end.
    virtual QString shownText() const;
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
