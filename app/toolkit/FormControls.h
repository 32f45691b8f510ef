#pragma once
// The controls every window builds from its layout table, written once: the
// palette of fixed colours, labels on a ground of their own, push buttons,
// and picture boxes.
//
// A control with a fixed ground always gets a fixed text colour too: the
// desktop's theme may be dark, and its pale text on the layout's bright
// ground would be unreadable.
#include <QColor>
#include <QRect>
#include <QString>

#include <QList>

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;

namespace tapirel {

class CaptionButton;
class PictureBox;

// The layout tables' colours (red, green, blue).
namespace colours {
inline const QColor kRed{255, 0, 0};
inline const QColor kGreen{0, 255, 0};
inline const QColor kYellow{255, 255, 0};
inline const QColor kWhite{255, 255, 255};
inline const QColor kBlack{0, 0, 0};
// The classic light grey of the desktop the windows were designed on: the
// pictures' ground, and the About window's label ground.
inline const QColor kClassicGrey{212, 208, 200};
inline const QColor kLineGrey{128, 128, 128};
}  // namespace colours

enum class LabelText {
    Wrapped,  // wraps at word boundaries
    AsTyped,  // plain text on one line: leading blanks stay where they are
};

// An opaque label: its own `ground`, `text` colour, left and top aligned; a
// caption too large for `place` is drawn smaller rather than cut (CaptionLabel).
QLabel* MakeFilledLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place,
                        const QColor& ground, LabelText form = LabelText::Wrapped,
                        const QColor& text = colours::kBlack);

// A push button at `place`; its caption wraps, then shrinks, rather than
// being cut where it is too wide for the layout's size.
CaptionButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, const QRect& place);

// A picture box showing the resource `picture`, reachable from the keyboard;
// the box reads it itself, so it takes the @2x drawing on a scaled screen
// and follows its window to a screen of another scale.
PictureBox* MakePictureBox(QWidget* parent, const char* name, const QString& accessibleName, const QRect& place,
                           const QString& picture);

// The window's focus order, first to last; the first control has the focus
// when the window opens.
void SetFocusOrder(const QList<QWidget*>& controls);

// How long a button pressed otherwise than by the mouse shows pressed, as
// Qt's own animated click.
inline constexpr int kPressShownMs = 100;

// A button pressed from the keyboard: its click acts at once, through the
// same handler as a mouse click (a fast typist, or a paste of many keys,
// never waits on an animation), and the button shows pressed for a moment
// so that the user sees which key acted.
void ClickShowingPressed(QAbstractButton* button);

}  // namespace tapirel
