/*
 * Builds the standard controls of a window from a layout table and wires keyboard behaviour. Each
 * maker creates the control as a child of parent, names it and places it at an exact geometry, so
 * the layout alone decides where everything lies. ClickShowingPressed acts first and shows the
 * press afterwards, guarding against the click destroying its own button.
 */
#include "app/toolkit/FormControls.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include "app/toolkit/CaptionButton.h"
#include "app/toolkit/CaptionFit.h"
#include "app/toolkit/PictureBox.h"

namespace tapirel {

QLabel* MakeFilledLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place,
                        const QColor& ground, LabelText form, const QColor& text) {
    auto* label = new CaptionLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // AsTyped forces plain text on one line; Wrapped keeps automatic format detection and turns
    // wrapping on.
    if (form == LabelText::AsTyped) {
        label->setTextFormat(Qt::PlainText);
    } else {
        label->setWordWrap(true);
    }
    // Without auto-fill the Window colour of the palette is never painted behind the label.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, ground);
    palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
    return label;
}

CaptionButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, const QRect& place) {
    auto* button = new CaptionButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    return button;
}

PictureBox* MakePictureBox(QWidget* parent, const char* name, const QString& accessibleName, const QRect& place,
                           const QString& picture) {
    auto* box = new PictureBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(accessibleName);
    box->setGeometry(place);
    box->setPicture(picture);
    // Strong focus lets both Tab and a click give the box the focus.
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

void SetFocusOrder(const QList<QWidget*>& controls) {
    // Chains neighbours: for a, b, c this sets a before b, then b before c.
    for (qsizetype i = 1; i < controls.size(); ++i) QWidget::setTabOrder(controls[i - 1], controls[i]);
    if (!controls.isEmpty()) controls.first()->setFocus();
}

void ClickShowingPressed(QAbstractButton* button) {
    if (button == nullptr || !button->isEnabled()) return;
    // The click may delete the button; the guard shows whether it still exists before it is
    // touched again.
    const QPointer<QAbstractButton> guard(button);
    // The click may open a message box and wait in it, or end the program.
    button->click();
    if (!guard) return;
    button->setDown(true);
    // Parented to the button, the timer is dropped if the button is destroyed before it fires.
    QTimer::singleShot(kPressShownMs, button, [button] { button->setDown(false); });
}

}  // namespace tapirel
