#pragma once

// A plain-text label that wraps at word boundaries and, where a word is longer than the line
// (a long bundle identifier), anywhere inside it: it never widens its window and never cuts
// text off.

#include <QLabel>

class QTextLayout;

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

    mutable QString measuredText_;
    mutable QFont measuredFont_;
    mutable int measuredWidth_ = -1;
    mutable int measuredHeight_ = 0;
};

}  // namespace tessamir
