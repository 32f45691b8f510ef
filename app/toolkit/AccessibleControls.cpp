#include "app/toolkit/AccessibleControls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "app/toolkit/CaptionButton.h"
#include "app/toolkit/CaptionFit.h"
#include "app/toolkit/FormControls.h"
#include "app/toolkit/FormWindow.h"
#include "app/toolkit/PictureBox.h"
#include "app/toolkit/WindowServices.h"

namespace tapirel {

namespace {

// A caption without its "&" mnemonic markers ("&&" stands for "&" itself).
QString StripMnemonics(const QString& caption) {
    QString name;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 >= caption.size()) break;
            ++i;
        }
        name += caption[i];
    }
    return name;
}

// A window: the main window is a frame, every window opened over another a
// dialog; a window open modally says so, as a screen reader tells the user
// that nothing else can be reached until it is closed.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::Role role() const override {
        return widget()->parentWidget() || widget()->isModal() ? QAccessible::Dialog : QAccessible::Window;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = widget()->isModal() && widget()->isVisible();
        if (const auto* form = qobject_cast<const FormWindow*>(widget())) state.busy = form->isBusy();
        return state;
    }

    void doAction(const QString& actionName) override {
        if (!TakesUserAction(widget())) return;
        QAccessibleWidget::doAction(actionName);
    }
};

// A push button. Its press is answered at once; the click follows from the
// event loop, and only if the button's window still takes the user's
// actions then: a window opened meanwhile blocks it, as it blocks the mouse.
class ButtonAccessible : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text which) const override {
        if (which == QAccessible::Name) {
            QString name = widget()->accessibleName();
            if (name.isEmpty()) name = StripMnemonics(button()->text());
            return name;
        }
        return QAccessibleWidget::text(which);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        if (const auto* push = qobject_cast<const QPushButton*>(button())) state.defaultButton = push->isDefault();
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled()) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& actionName) override {
        if (!TakesUserAction(widget())) return;
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        QAbstractButton* pressed = button();
        if (pressed->isDown()) return;  // already on its way
        pressed->setDown(true);
        QTimer::singleShot(kPressShownMs, pressed, [pressed] {
            pressed->setDown(false);
            if (TakesUserAction(pressed)) pressed->click();
        });
    }

    QStringList keyBindingsForAction(const QString& actionName) const override {
        if (actionName == pressAction()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// Qt describes a QLabel as static text, which screen readers skip over and
// cannot press: the pictures that open windows would be invisible to them.
// A picture box that opens something is a button with a press action; one
// that does nothing is a graphic.
class PictureBoxAccessible : public QAccessibleWidget {
public:
    explicit PictureBoxAccessible(PictureBox* box) : QAccessibleWidget(box, QAccessible::Button) {}

    QAccessible::Role role() const override { return opensSomething() ? QAccessible::Button : QAccessible::Graphic; }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (opensSomething()) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& actionName) override {
        if (!TakesUserAction(widget())) return;
        if (actionName == pressAction() && opensSomething()) {
            // The box's click asks again whether its window takes it.
            DeferOnce(box(), [box = box()] { box->click(); });
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString& actionName) const override {
        if (actionName == pressAction()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    PictureBox* box() const { return static_cast<PictureBox*>(widget()); }
    bool opensSomething() const { return box()->isClickable(); }
};

}  // namespace

void InstallAccessibleControls() {
    DescribeToAssistiveTechnology<FormWindow, WindowAccessible>();
    DescribeToAssistiveTechnology<CaptionButton, ButtonAccessible>();
    DescribeToAssistiveTechnology<PictureBox, PictureBoxAccessible>();
    DescribeToAssistiveTechnology<CaptionLabel, LabelAccessible>();
}

QString AccessibleTextReading::text(int startOffset, int endOffset) const {
    const QString whole = wholeText();
    startOffset = qBound(0, startOffset, int(whole.size()));
    endOffset = endOffset < 0 ? int(whole.size()) : qBound(startOffset, endOffset, int(whole.size()));
    return whole.mid(startOffset, endOffset - startOffset);
}

int AccessibleTextReading::characterCount() const { return int(wholeText().size()); }

QString AccessibleTextReading::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return {};
}

LabelAccessible::LabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

QLabel* LabelAccessible::label() const { return static_cast<QLabel*>(widget()); }

QString LabelAccessible::shownText() const { return label()->text(); }

void* LabelAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString LabelAccessible::text(QAccessible::Text which) const {
    if (which == QAccessible::Name) {
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? shownText().trimmed() : name;
    }
    return QAccessibleWidget::text(which);
}

QAccessible::State LabelAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
}

void LabelAccessible::doAction(const QString& actionName) {
    if (!TakesUserAction(widget())) return;
    QAccessibleWidget::doAction(actionName);
}

void LabelAccessible::selection(int, int* startOffset, int* endOffset) const { *startOffset = *endOffset = 0; }

void DeferOnce(QObject* owner, std::function<void()> work) {
    static const char* const kWaiting = "tapirelDeferredWorkWaiting";
    if (owner->property(kWaiting).toBool()) return;
    owner->setProperty(kWaiting, true);
    QTimer::singleShot(0, owner, [owner, work = std::move(work)] {
        owner->setProperty(kWaiting, false);
        work();
    });
}

void AnnounceTextChange(QWidget* control, const QString& before, const QString& after) {
    if (before == after) return;
    QAccessibleTextUpdateEvent event(control, 0, before, after);
    QAccessible::updateAccessibility(&event);
}

void ShowText(QLabel* label, const QString& text) {
    const QString before = label->text();
    label->setText(text);
    AnnounceTextChange(label, before, text);
}

}  // namespace tapirel
