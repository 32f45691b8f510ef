#pragma once
// A picture box: its picture drawn unscaled from the top-left corner and
// clipped to the box; a click anywhere in it counts.
#include <QLabel>

namespace tapirel {

class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Space or Enter on a focused picture box clicks it, so the pictures that
    // open windows can be used from the keyboard too.
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tapirel
