#pragma once
// A picture box: its picture drawn unscaled from the top-left corner and
// clipped to the box; a click anywhere in it counts.
//
// A picture box that opens something (one whose clicked() is connected) is a
// button to screen readers, with a press action; one that does nothing is a
// graphic. Either way it shows a focus frame while it has the focus.
#include <QLabel>
#include <QString>

namespace tapirel {

class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture);
    // The resource picture `path`, drawn from its @2x file on a screen scaled
    // by more than 1 and read again when the box moves to another screen.
    void setPicture(const QString& path);

    // What a click does; a screen reader's press action comes here too. A
    // window that does not take the user's actions (one blocked behind a
    // modal window, a busy one) ignores it, as it ignores the mouse.
    void click();
    // Whether a click does anything: a box whose clicked() nothing listens
    // to is a plain picture.
    bool isClickable() const;

Q_SIGNALS:
    void clicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Space or Enter on a focused picture box clicks it, so the pictures that
    // open windows can be used from the keyboard too.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadPicture();

    QString path_;
    qreal loadedRatio_ = 0;
};

}  // namespace tapirel
