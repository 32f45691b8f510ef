#pragma once
// The common frame of this program's windows: a client area of a fixed size
// in twips, under an optional menu bar, whose controls are placed from the
// window's layout table.
#include <QColor>
#include <QRect>
#include <QWidget>

class QMenu;
class QMenuBar;

namespace tapirel {

constexpr int kTwipsPerPixel = 15;

// A layout rectangle in twips, from the client area's top-left, to pixels.
// Qt scales pixels on high-density screens.
constexpr int TwipsToPixels(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }
QRect TwipsRect(int left, int top, int width, int height);

class FormWindow : public QWidget {
    Q_OBJECT
public:
    // `fixedSize`: a single fixed border, no maximise box and no resizing.
    FormWindow(const QString& caption, int clientWidthTwips, int clientHeightTwips, const QColor& background,
               bool fixedSize = false, QWidget* parent = nullptr);

    // Controls are children of the client area, placed in its coordinates.
    QWidget* client() const { return client_; }
    // Created on first use, above the client area.
    QMenuBar* menuBar();
    // A menu on the menu bar. It opens only while the window takes the
    // user's actions: a screen reader's "show menu" on a window below a
    // modal one opens nothing, as a click there does nothing.
    QMenu* addMenu(const QString& caption, const char* name);
    // Puts the client area's top-left corner at this screen position (twips).
    void placeClientAt(int leftTwips, int topTwips);

    // A busy window waits for the system (a date change being authorised):
    // it shows the busy cursor, drops clicks and keys, refuses the
    // accessibility bus's actions (TakesUserAction) and cannot be closed by
    // the user until it is no longer busy. It still repaints.
    void setBusy(bool busy);
    bool isBusy() const { return busyFilter_ != nullptr; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void relayout();

    QWidget* client_;
    QMenuBar* menuBar_ = nullptr;
    QSize clientSize_;
    bool fixedSize_;
    QObject* busyFilter_ = nullptr;
};

}  // namespace tapirel
