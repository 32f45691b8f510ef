#pragma once
// The common frame of this program's windows: a client area of a fixed size
// in twips, under an optional menu bar, whose controls are placed from the
// window's layout table.
#include <QColor>
#include <QRect>
#include <QWidget>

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
    // Puts the client area's top-left corner at this screen position (twips).
    void placeClientAt(int leftTwips, int topTwips);

private:
    void relayout();

    QWidget* client_;
    QMenuBar* menuBar_ = nullptr;
    QSize clientSize_;
    bool fixedSize_;
};

}  // namespace tapirel
