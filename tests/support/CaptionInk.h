#pragma once
// Where a control's caption lands in pixels, measured from what the control
// draws rather than from the font size and text flags it chose.
//
// The caption is not simply read off the control's own rendering: Qt clips
// text that does not fit the rectangle it is drawn in, so a caption too
// large or not wrapped comes out cut at the rectangle's edges, with no ink
// past them to see. Instead the control is rendered onto a paint device that
// keeps only the text it is asked to draw, and draws that text, in the font
// and at the place the control gave it, with no clip, onto an image larger
// than the control. Every pixel of the caption's ink is then there to see,
// and must lie within the rectangle the control's style or label gives the
// caption.
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QRect>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTransform>
#include <QWidget>

#include <algorithm>

namespace tapirel::testing {

// Where `control` may put its caption, in its own coordinates: a push
// button's contents as its style lays them out (inside the frame, and inside
// the default indicator of a dialog's buttons), a label's contents rectangle
// less its margin.
inline QRect CaptionArea(QWidget* control) {
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.features = QStyleOptionButton::None;
        if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
        if (button->menu()) option.features |= QStyleOptionButton::HasMenu;
        if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    QRect area = control->contentsRect();
    if (auto* label = qobject_cast<QLabel*>(control)) {
        const int margin = label->margin();
        area.adjust(margin, margin, -margin, -margin);
    }
    return area;
}

struct CaptionInk {
    QRect area;       // the caption's rectangle, in the control's coordinates
    QRect bounds;     // the smallest rectangle holding every ink pixel, likewise
    int pixels = 0;   // ink pixels
    int outside = 0;  // ink pixels outside `area`
    int lines = 0;    // runs of rows with ink, with rows without between them
};

namespace detail {

// Draws each text item it is handed onto `canvas`, in black, as the painter's
// transform places it, ignoring the clip; everything else is dropped.
class TextOnlyEngine : public QPaintEngine {
public:
    explicit TextOnlyEngine(QImage& canvas) : QPaintEngine(AllFeatures), canvas_(canvas) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState& changed) override {
        if (changed.state() & DirtyTransform) transform_ = changed.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& position, const QTextItem& item) override {
        QPainter painter(&canvas_);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setTransform(transform_);
        // Every property as the item has it: a property it leaves unset
        // would otherwise come from the canvas's default font.
        QFont font = item.font();
        font.setResolveMask(QFont::AllPropertiesResolved);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(position, item.text());
    }

private:
    QImage& canvas_;
    QTransform transform_;
};

class TextOnlyDevice : public QPaintDevice {
public:
    explicit TextOnlyDevice(QImage& canvas) : canvas_(canvas), engine_(canvas) {}

    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    // The canvas's size and resolution, so fonts come out at the size they have on it.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return canvas_.width();
            case PdmHeight:
                return canvas_.height();
            case PdmWidthMM:
                return canvas_.widthMM();
            case PdmHeightMM:
                return canvas_.heightMM();
            case PdmNumColors:
                return canvas_.colorCount();
            case PdmDepth:
                return canvas_.depth();
            case PdmDpiX:
                return canvas_.logicalDpiX();
            case PdmDpiY:
                return canvas_.logicalDpiY();
            case PdmPhysicalDpiX:
                return canvas_.physicalDpiX();
            case PdmPhysicalDpiY:
                return canvas_.physicalDpiY();
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QImage& canvas_;
    mutable TextOnlyEngine engine_;
};

}  // namespace detail

// Measures the ink of the caption of a push button or a label.
inline CaptionInk MeasureCaptionInk(QWidget* control) {
    // Room around the control for a caption that runs past it: more than
    // any caption of the windows could, even drawn at the control's own font
    // size without wrapping.
    const int border = 2 * std::max(control->width(), control->height()) + 64;
    QImage canvas(control->size() + QSize(2 * border, 2 * border), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    // The control's resolution: a font's point size comes out in as many
    // pixels on the canvas as on the screen.
    constexpr double kInchesPerMetre = 1 / 0.0254;
    canvas.setDotsPerMeterX(qRound(control->logicalDpiX() * kInchesPerMetre));
    canvas.setDotsPerMeterY(qRound(control->logicalDpiY() * kInchesPerMetre));
    {
        detail::TextOnlyDevice device(canvas);
        QPainter painter(&device);
        control->render(&painter, QPoint(border, border), QRegion(), QWidget::DrawChildren);
    }

    CaptionInk ink;
    ink.area = CaptionArea(control);
    const QRect area = ink.area.translated(border, border);
    // Edge smoothing tints pixels beside a glyph by a few percent, which no
    // one sees as part of the text: a pixel is ink when at least a quarter
    // covered.
    constexpr int kLeastCover = 64;
    int minX = canvas.width();
    int minY = canvas.height();
    int maxX = -1;
    int maxY = -1;
    int lastInkRow = -2;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        bool rowHasInk = false;
        for (int x = 0; x < canvas.width(); ++x) {
            if (qAlpha(row[x]) < kLeastCover) continue;
            rowHasInk = true;
            ++ink.pixels;
            if (!area.contains(x, y)) ++ink.outside;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        if (rowHasInk) {
            if (lastInkRow != y - 1) ++ink.lines;
            lastInkRow = y;
        }
    }
    if (ink.pixels > 0) ink.bounds = QRect(QPoint(minX, minY), QPoint(maxX, maxY)).translated(-border, -border);
    return ink;
}

}  // namespace tapirel::testing
