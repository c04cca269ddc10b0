#pragma once

// A plain-text label that wraps at word boundaries and, where a word is longer than the line
// (a long bundle identifier), anywhere inside it: it never widens its window and never cuts
// text off.

#include <QLabel>

#include <map>
#include <memory>
#include <vector>

#include <QTextLayout>

namespace tessamir {

class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString& text = {}, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The text broken into lines of width; returns its layout. The last few widths' layouts
    // are kept, so that the paint after a measure does not lay the text out again.
    const QTextLayout& layOut(int width) const;

    void forgetMeasuresIfChanged() const;
    int preferredWidth() const;

    mutable QString measuredText_;
    mutable QFont measuredFont_;
    mutable Qt::Alignment measuredAlignment_;
    mutable std::map<int, int> heights_;  // width to height
    mutable int preferredWidth_ = -1;  // the size hint's width
    struct Laid {
        int width;
        int height;
        std::unique_ptr<QTextLayout> layout;
    };
    mutable std::vector<Laid> laid_;  // the most recent last
};

}  // namespace tessamir
