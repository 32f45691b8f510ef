#pragma once
// Captions drawn whole in the size the layout gives their control. The
// layout's sizes were measured with the fonts of the desktop the windows were
// designed on; a stand-in font, a larger default font or a style with wider
// margins can make a caption wider than its control. Rather than cut it, the
// caption wraps at word boundaries where its control allows, and only where
// it still does not fit is it drawn in a smaller size of the same font.
// The control's own font() stays the layout's.
#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

namespace tapirel {

// Below this a caption becomes hard to read. A caption that does not fit even
// at this size is drawn at it, centred on its box, which its ends may pass:
// no caption of the windows comes near it.
constexpr qreal kSmallestCaptionPointSize = 6.0;

// True when `text` drawn with `flags` in `font` lies within `box`.
bool CaptionFits(const QFont& font, const QRect& box, int flags, const QString& text);

// `font` when the caption fits in it, otherwise the largest smaller size, in
// steps of half a point, in which it fits (at least kSmallestCaptionPointSize).
QFont FittingCaptionFont(const QFont& font, const QRect& box, int flags, const QString& text);

// A label whose plain-text caption shrinks to fit its contents rectangle, as
// CaptionButton does for buttons.
class CaptionLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The font the caption is drawn in: font(), or a smaller size of it.
    QFont captionFont() const;
    // The text flags the caption is laid out and drawn with.
    int captionFlags() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tapirel
