#include "gui/widgets/RowStack.h"

#include <QResizeEvent>

namespace tessamir {

RowStack::RowStack(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int RowStack::rowHeight() const {
    if (rowHeight_ == 0 && !rows_.empty()) rowHeight_ = rows_.front()->sizeHint().height();
    return rowHeight_;
}

void RowStack::place(std::size_t index) {
    const int h = rowHeight();
    rows_[index]->setGeometry(0, static_cast<int>(index) * h, width(), h);
}

void RowStack::append(QWidget* row) {
    row->setParent(this);
    rows_.push_back(row);
    place(rows_.size() - 1);
    row->show();
    updateGeometry();
}

void RowStack::truncate(std::size_t count) {
    while (rows_.size() > count) {
        delete rows_.back();
        rows_.pop_back();
    }
    updateGeometry();
}

QSize RowStack::sizeHint() const {
    const int width = rows_.empty() ? 0 : rows_.front()->minimumSizeHint().width();
    return {width, static_cast<int>(rows_.size()) * rowHeight()};
}

QSize RowStack::minimumSizeHint() const { return sizeHint(); }

void RowStack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() == event->oldSize().width()) return;
    for (std::size_t i = 0; i < rows_.size(); ++i) place(i);
}

}  // namespace tessamir
