#include "calculator/ReadoutLabel.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QFontMetrics>

#include <limits>
#include <optional>

#include "app/core/NumericText.h"
#include "app/toolkit/AccessibleControls.h"

namespace tapirel {

namespace {

// The readout's number, where its text is one ("15," reads 15); the
// notification texts are not.
std::optional<double> ReadoutNumber(const QString& text) {
    try {
        return TextToNumber(std::string_view(text.toStdString()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The readout to a screen reader: its whole text, not the end it may draw
// alone, through the Text interface; and its number through the Value
// interface while it shows one, so that a reader can speak it as a value.
class ReadoutAccessible : public LabelAccessible, public QAccessibleValueInterface {
public:
    explicit ReadoutAccessible(ReadoutLabel* readout) : LabelAccessible(readout) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return ReadoutNumber(shownText()) ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
        }
        return LabelAccessible::interface_cast(type);
    }

    QVariant currentValue() const override {
        const auto number = ReadoutNumber(shownText());
        return number ? QVariant(*number) : QVariant();
    }
    // The readout shows what the keys make of it; it cannot be set from outside.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return std::numeric_limits<double>::max(); }
    QVariant minimumValue() const override { return std::numeric_limits<double>::lowest(); }
    QVariant minimumStepSize() const override { return 0.0; }

protected:
    QString shownText() const override { return static_cast<ReadoutLabel*>(widget())->fullText(); }
};

}  // namespace

ReadoutLabel::ReadoutLabel(QWidget* parent) : QLabel(parent), designFont_(font()) {
    DescribeToAssistiveTechnology<ReadoutLabel, ReadoutAccessible>();
}

void ReadoutLabel::setDesignFont(const QFont& font) {
    designFont_ = font;
    refresh();
}

void ReadoutLabel::setFullText(const QString& text) {
    const QString before = fullText_;
    fullText_ = text;
    setAccessibleDescription(text);
    refresh();
    // A screen reader speaks the new readout after each key.
    AnnounceTextChange(this, before, text);
    if (const auto number = ReadoutNumber(text); number && before != text) {
        QAccessibleValueChangeEvent event(this, *number);
        QAccessible::updateAccessibility(&event);
    }
}

void ReadoutLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refresh();
}

void ReadoutLabel::refresh() {
    // A pixel of air on each side, so the last digit never touches the border.
    const int available = contentsRect().width() - 2 * margin() - 2;
    QFont font = designFont_;
    for (qreal size = designFont_.pointSizeF(); size >= kSmallestPointSize; size -= 0.5) {
        font.setPointSizeF(size);
        if (QFontMetrics(font).horizontalAdvance(fullText_) <= available) break;
    }
    setFont(font);
    const QString shown = QFontMetrics(font).elidedText(fullText_, Qt::ElideLeft, available);
    setText(shown);
    setToolTip(shown == fullText_ ? QString() : fullText_);
}

}  // namespace tapirel
