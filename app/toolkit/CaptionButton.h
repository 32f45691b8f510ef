#pragma once
// A push button whose caption wraps onto a second line at a word boundary
// when it is too wide for the button, as the classic desktop buttons these
// windows were laid out for did; where even the wrapped caption does not fit,
// it is drawn in a smaller size of the button's font (see app/toolkit/CaptionFit.h).
// The caption itself (text()) and the button's font() are unchanged.
#include <QFont>
#include <QPushButton>

namespace tapirel {

class CaptionButton : public QPushButton {
    Q_OBJECT
public:
    explicit CaptionButton(const QString& caption, QWidget* parent = nullptr);

    // True when the caption does not fit on one line and is drawn wrapped.
    bool isWrapped() const;
    // The font the caption is drawn in: font(), or a smaller size of it.
    QFont captionFont() const;
    // The text flags the caption is laid out and drawn with.
    int captionFlags() const;
    // Where the caption is drawn.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tapirel
