#include "gui/widgets/WrappingLabel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tessamir {

namespace {
constexpr int kPreferredWidth = 420;
}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {
constexpr std::size_t kKeptLayouts = 3;
constexpr QChar kWordJoiner(0x2060);
}  // namespace

QString joinedPathStarts(const QString& text) {
    QString joined;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        joined += c;
        const bool startsWord = i == 0 || !text.at(i - 1).isLetterOrNumber();
        if (c == QLatin1Char('/') && startsWord && i + 1 < text.size() && text.at(i + 1).isLetterOrNumber())
            joined += kWordJoiner;
    }
    return joined;
}

const QTextLayout& WrappingLabel::layOut(int width) const {
    width = std::max(1, width);
    for (auto it = laid_.begin(); it != laid_.end(); ++it) {
        if (it->width != width) continue;
        std::rotate(it, it + 1, laid_.end());
        return *laid_.back().layout;
    }
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    auto layout = std::make_unique<QTextLayout>(joinedPathStarts(text()), font());
    layout->setTextOption(option);
    qreal height = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout->endLayout();
    if (laid_.size() >= kKeptLayouts) laid_.erase(laid_.begin());
    laid_.push_back({width, static_cast<int>(std::ceil(height)), std::move(layout)});
    if (!text().isEmpty()) ++layoutsMade_;
    return *laid_.back().layout;
}

QStringList WrappingLabel::linesAt(int width) const {
    forgetMeasuresIfChanged();
    const QTextLayout& layout = layOut(width);
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i)
        lines << layout.text().mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength());
    return lines;
}

// Measures are taken again only when the text, the font or the alignment changes: a long
// verdict costs a shaping pass for each width it is laid out at.
void WrappingLabel::forgetMeasuresIfChanged() const {
    if (text() == measuredText_ && font() == measuredFont_ && alignment() == measuredAlignment_) return;
    measuredText_ = text();
    measuredFont_ = font();
    measuredAlignment_ = alignment();
    heights_.clear();
    preferredWidth_ = -1;
    laid_.clear();
}

int WrappingLabel::heightForWidth(int width) const {
    forgetMeasuresIfChanged();
    if (const auto known = heights_.find(width); known != heights_.end()) return known->second;
    const QMargins m = contentsMargins();
    layOut(width - m.left() - m.right());
    const int height = laid_.back().height + m.top() + m.bottom();
    if (heights_.size() > 8) heights_.clear();
    heights_.emplace(width, height);
    return height;
}

// The text's width on one line, at most the preferred width. A long text is not measured
// whole: once its beginning is well wider than the preferred width, so is all of it.
int WrappingLabel::preferredWidth() const {
    const QFontMetrics metrics = fontMetrics();
    const QString& whole = text();
    constexpr qsizetype kBeginning = 256;
    if (whole.size() > kBeginning) {
        const qsizetype cut = whole.at(kBeginning - 1).isHighSurrogate() ? kBeginning - 1 : kBeginning;
        if (metrics.horizontalAdvance(whole.left(cut)) >= kPreferredWidth + metrics.height()) return kPreferredWidth;
    }
    return std::min(metrics.horizontalAdvance(whole) + 1, kPreferredWidth);
}

// Once a layout has given the label a width, it prefers that width: the layout measures
// the height at its preferred width and again at the width it gives, and the paint draws
// it, so a long text is shaped once, not for a preferred width it never has and again.
QSize WrappingLabel::sizeHint() const {
    forgetMeasuresIfChanged();
    if (preferredWidth_ < 0) preferredWidth_ = preferredWidth();
    const int given = testAttribute(Qt::WA_Resized) ? width() : 0;
    const int width = given > 0 ? given : preferredWidth_;
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const { return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()}; }

// Only the lines that cross the area to repaint are drawn: a verdict taller than its scroll
// area is mostly out of sight.
void WrappingLabel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    forgetMeasuresIfChanged();
    const QRect area = contentsRect();
    const QTextLayout& layout = layOut(area.width());
    const QRectF dirty = QRectF(event->rect()).translated(-area.topLeft());
    const int count = layout.lineCount();
    // Lines stand one under the other: the first to draw is found by halving.
    int first = 0, last = count;
    while (first < last) {
        const int mid = (first + last) / 2;
        const QTextLine line = layout.lineAt(mid);
        if (line.y() + line.height() < dirty.top()) first = mid + 1;
        else last = mid;
    }
    for (int i = first; i < count; ++i) {
        const QTextLine line = layout.lineAt(i);
        if (line.y() > dirty.bottom()) break;
        line.draw(&painter, area.topLeft());
    }
}

}  // namespace tessamir
