#include "Tessamir/WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>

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

int WrappingLabel::heightForWidth(int width) const {
    if (width == measuredWidth_ && text() == measuredText_ && font() == measuredFont_) return measuredHeight_;
    QTextLayout layout;
    const QMargins m = contentsMargins();
    measuredHeight_ = layOut(layout, width - m.left() - m.right()) + m.top() + m.bottom();
    measuredWidth_ = width;
    measuredText_ = text();
    measuredFont_ = font();
    return measuredHeight_;
}

QSize WrappingLabel::sizeHint() const {
    const int natural = fontMetrics().horizontalAdvance(text()) + 1;
    const int width = std::min(natural, kPreferredWidth);
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const { return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()}; }

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    QTextLayout layout;
    const QRect area = contentsRect();
    layOut(layout, area.width());
    layout.draw(&painter, area.topLeft());
}

}  // namespace tessamir
