#pragma once

// A plain-text label that wraps at word boundaries and, where a word is longer than the line
// (a long bundle identifier), anywhere inside it: it never widens its window and never cuts
// text off.

#include <QLabel>

#include <map>
#include <memory>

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
    // Lays the text out at width; returns its height.
    int layOut(QTextLayout& layout, int width) const;

    void forgetMeasuresIfChanged() const;

    mutable QString measuredText_;
    mutable QFont measuredFont_;
    mutable std::map<int, int> heights_;  // width to height
    mutable int naturalWidth_ = -1;
    mutable std::unique_ptr<QTextLayout> painted_;
    mutable int paintedWidth_ = -1;
};

}  // namespace tessamir
