#pragma once
// A push button whose caption wraps onto a second line at a word boundary
// when it is too wide for the button, as the classic desktop buttons these
// windows were laid out for did. The caption itself (text()) is unchanged.
#include <QPushButton>

namespace tapirel {

class CaptionButton : public QPushButton {
    Q_OBJECT
public:
    explicit CaptionButton(const QString& caption, QWidget* parent = nullptr);

    // True when the caption does not fit on one line and is drawn wrapped.
    bool isWrapped() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tapirel
