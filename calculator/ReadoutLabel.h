#pragma once
// The calculator's readout. The engine puts no limit on the digits typed, so
// a text may be wider than the label: it is then drawn in a smaller size of
// the readout's font, down to kSmallestPointSize, and only a text still too
// wide after that is cut on the left behind "…", keeping the digits last
// typed and the end of a result in view. The whole text always stays in the
// accessible text (and description), and in the tooltip whenever it is not
// all shown.
#include <QFont>
#include <QLabel>

namespace tapirel {

class ReadoutLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr qreal kSmallestPointSize = 7.0;

    explicit ReadoutLabel(QWidget* parent = nullptr);

    // The size the readout is designed with and returns to for short texts.
    void setDesignFont(const QFont& font);
    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }
    // True while the label shows less than the whole text.
    bool isElided() const { return text() != fullText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QFont designFont_;
    QString fullText_;
};

}  // namespace tapirel
