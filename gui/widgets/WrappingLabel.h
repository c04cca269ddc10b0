#pragma once

// A plain-text label that wraps at word boundaries and, where a word is longer than the line
// (a long bundle identifier), anywhere inside it: it never widens its window and never cuts
// text off.

#include <QLabel>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

#include <QTextLayout>

namespace tessamir {

// text with every slash that begins a path ("/Applications") joined to the name after it
// by U+2060 WORD JOINER: a line then never ends with the slash alone, and screen readers,
// which pass over the joiner, read the path as written.
QString joinedPathStarts(const QString& text);

// Its text() stays as given (what assistive technology reads); the lines drawn join the
// start of each path to its first name (joinedPathStarts).
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString& text = {}, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // How many times a text has been broken into lines: a long verdict costs a shaping pass
    // each time (for tests).
    int layoutsMade() const { return layoutsMade_; }
    // The lines drawn at a width of the label's contents, as text.
    QStringList linesAt(int width) const;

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
    mutable int preferredWidth_ = -1;  // the size hint's width before a layout gives it one
    struct Laid {
        int width;
        int height;
        std::unique_ptr<QTextLayout> layout;
    };
    mutable std::vector<Laid> laid_;  // the most recent last
    mutable int layoutsMade_ = 0;
};

}  // namespace tessamir
