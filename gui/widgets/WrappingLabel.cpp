#include "gui/widgets/WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <memory>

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

int WrappingLabel::layOut(QTextLayout& layout, int width) const {
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(text());
    layout.setFont(font());
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

// Layouts run again only when the text, the font or the width changes: a long verdict costs
// a shaping pass each time.
void WrappingLabel::forgetMeasuresIfChanged() const {
    if (text() == measuredText_ && font() == measuredFont_) return;
    measuredText_ = text();
    measuredFont_ = font();
    heights_.clear();
    naturalWidth_ = -1;
    painted_.reset();
}

int WrappingLabel::heightForWidth(int width) const {
    forgetMeasuresIfChanged();
    if (const auto known = heights_.find(width); known != heights_.end()) return known->second;
    QTextLayout layout;
    const QMargins m = contentsMargins();
    const int height = layOut(layout, width - m.left() - m.right()) + m.top() + m.bottom();
    if (heights_.size() > 8) heights_.clear();
    heights_.emplace(width, height);
    return height;
}

QSize WrappingLabel::sizeHint() const {
    forgetMeasuresIfChanged();
    if (naturalWidth_ < 0) naturalWidth_ = fontMetrics().horizontalAdvance(text()) + 1;
    const int width = std::min(naturalWidth_, kPreferredWidth);
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const { return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()}; }

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    forgetMeasuresIfChanged();
    const QRect area = contentsRect();
    if (!painted_ || paintedWidth_ != area.width()) {
        painted_ = std::make_unique<QTextLayout>();
        layOut(*painted_, area.width());
        paintedWidth_ = area.width();
    }
    painted_->draw(&painter, area.topLeft());
}

}  // namespace tessamir
