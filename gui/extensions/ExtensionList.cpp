#include "gui/extensions/ExtensionList.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

#include "gui/extensions/ExtensionListModel.h"
#include "engine/text/StateMarks.h"
#include "gui/extensions/ExtensionRow.h"

namespace tessamir {

namespace {

constexpr int kInset = 4;        // between the list's frame and its rows
constexpr int kScrollStep = 20;  // an arrow or wheel step, as a scroll area's

std::vector<QWidget*> enabledStops(const ExtensionRow* row) {
    std::vector<QWidget*> stops;
    for (QWidget* stop : row->tabStops())
        if (stop->isEnabled() && (stop->focusPolicy() & Qt::TabFocus)) stops.push_back(stop);
    return stops;
}

}  // namespace

ExtensionList::ExtensionList(ExtensionListModel* model, QWidget* parent) : QAbstractScrollArea(parent), model_(model) {
    setFrameShape(QFrame::StyledPanel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);  // Tab goes straight to the rows' buttons
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(kScrollStep);
    const auto changed = [this] {
        updateScrollRange();
        placeRows();
    };
    connect(model_, &QAbstractItemModel::modelReset, this, changed);
    connect(model_, &QAbstractItemModel::dataChanged, this, changed);
    connect(model_, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
}

ExtensionRow* ExtensionList::makeRow() {
    auto* row = new ExtensionRow(viewport());
    row->hide();
    connect(row, &ExtensionRow::electionChosen, this, &ExtensionList::electionChosen);
    connect(row, &ExtensionRow::removeRegistrationChosen, this, &ExtensionList::removeRegistrationChosen);
    connect(row, &ExtensionRow::showInFinderChosen, this, &ExtensionList::showInFinderChosen);
    connect(row, &ExtensionRow::copyChosen, this, &ExtensionList::copyChosen);
    return row;
}

// Every row has one height, with or without a version or a path.
int ExtensionList::rowHeight() {
    if (rowHeight_ == 0) {
        if (slots_.empty()) slots_.push_back({makeRow()});
        rowHeight_ = std::max(1, slots_.front().widget->sizeHint().height());
    }
    return rowHeight_;
}

void ExtensionList::updateScrollRange() {
    const int content = 2 * kInset + model_->count() * rowHeight();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, content - viewport()->height()));
}

void ExtensionList::resizeEvent(QResizeEvent* event) {  // the viewport's
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    placeRows();
}

void ExtensionList::scrollContentsBy(int, int) { placeRows(); }

const ExtensionList::Slot* ExtensionList::slotOf(const QWidget* widget) const {
    while (widget && widget->parentWidget() != viewport()) widget = widget->parentWidget();
    for (const Slot& slot : slots_)
        if (widget && slot.widget == widget) return &slot;
    return nullptr;
}

int ExtensionList::rowOf(const ExtensionRow* widget) const {
    const Slot* slot = slotOf(widget);
    return slot ? slot->row : -1;
}

void ExtensionList::placeRows() {
    const int count = model_->count();
    const int h = rowHeight();
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    const int first = std::clamp((top - kInset) / h, 0, count);
    const int last = std::clamp((top + height - kInset) / h + 1, first, count);

    // The focused row keeps the focus while it stays in sight; once it leaves, the list
    // holds it, so that no other record's button takes it behind the user's back.
    QWidget* focus = QApplication::focusWidget();
    const Slot* held = slotOf(focus);
    const int heldRow = held ? held->row : -1;
    int heldStop = -1;
    if (held) {
        const std::vector<QWidget*> stops = held->widget->tabStops();
        const auto at = std::find(stops.begin(), stops.end(), focus);
        if (at != stops.end()) heldStop = static_cast<int>(at - stops.begin());
    }
    if (held && (heldRow < first || heldRow >= last)) setFocus(Qt::OtherFocusReason);

    const std::size_t wanted = static_cast<std::size_t>(std::max(1, height / h + 2));
    if (slots_.size() != wanted) {
        while (slots_.size() < wanted) slots_.push_back({makeRow()});
        while (slots_.size() > wanted) {
            if (slots_.back().row == heldRow && heldRow >= 0) setFocus(Qt::OtherFocusReason);
            delete slots_.back().widget;
            slots_.pop_back();
        }
        for (Slot& slot : slots_) slot.row = -1;  // dealt again below
    }
    const auto slotFor = [this](int row) -> Slot& { return slots_[static_cast<std::size_t>(row) % slots_.size()]; };

    std::vector<bool> used(slots_.size(), false);
    const int width = viewport()->width() - 2 * kInset;
    for (int r = first; r < last; ++r) {
        Slot& slot = slotFor(r);
        used[static_cast<std::size_t>(r) % slots_.size()] = true;
        slot.row = r;
        slot.widget->setRecord(model_->record(r), supersededNote(model_->records(), model_->record(r)),
                               model_->managedElection(r));
        slot.widget->setGeometry(kInset, kInset + r * h - top, width, h);
        if (slot.widget->isHidden()) slot.widget->show();
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (used[i]) continue;
        slots_[i].row = -1;
        slots_[i].widget->hide();
    }
    // The shown rows' buttons in listing order, whatever slots hold them.
    QWidget* previous = nullptr;
    for (int r = first; r < last; ++r)
        for (QWidget* stop : slotFor(r).widget->tabStops()) {
            if (previous) setTabOrder(previous, stop);
            previous = stop;
        }
    if (heldRow >= first && heldRow < last && heldStop >= 0) {
        QWidget* again = slotFor(heldRow).widget->tabStops()[static_cast<std::size_t>(heldStop)];
        if (again != QApplication::focusWidget()) again->setFocus(Qt::OtherFocusReason);
    }
}

std::vector<ExtensionRow*> ExtensionList::shownRows() const {
    std::vector<const Slot*> shown;
    for (const Slot& slot : slots_)
        if (slot.row >= 0) shown.push_back(&slot);
    std::sort(shown.begin(), shown.end(), [](const Slot* a, const Slot* b) { return a->row < b->row; });
    std::vector<ExtensionRow*> rows;
    for (const Slot* slot : shown) rows.push_back(slot->widget);
    return rows;
}

ExtensionRow* ExtensionList::showRow(int row) {
    const int count = model_->count();
    if (row < 0 || row >= count) return nullptr;
    const int h = rowHeight();
    // The list's inset belongs to its first and last rows.
    const int from = row == 0 ? 0 : kInset + row * h;
    const int to = kInset + (row + 1) * h + (row == count - 1 ? kInset : 0);
    QScrollBar* bar = verticalScrollBar();
    if (from < bar->value()) bar->setValue(from);
    else if (to > bar->value() + viewport()->height()) bar->setValue(std::min(from, to - viewport()->height()));
    placeRows();
    for (const Slot& slot : slots_)
        if (slot.row == row) return slot.widget;
    return nullptr;
}

// A button scrolled partly out of sight and given the focus (by Shift+Tab from below the
// list, or a click on its visible part) brings its whole row into sight.
void ExtensionList::focusChanged(QWidget* now) {
    if (const Slot* slot = slotOf(now); slot && slot->row >= 0) showRow(slot->row);
}

// Tab and Shift+Tab step through the rows' enabled buttons in listing order; past the last
// button of the rows on screen the next row scrolls in. Past either end of the list the
// focus leaves it as usual.
bool ExtensionList::focusNextPrevChild(bool next) {
    QWidget* focus = QApplication::focusWidget();
    const Slot* from = slotOf(focus);
    if (!from || from->row < 0) return QAbstractScrollArea::focusNextPrevChild(next);
    const int fromRow = from->row;
    std::vector<QWidget*> stops = enabledStops(from->widget);
    const auto at = std::find(stops.begin(), stops.end(), focus);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    if (at != stops.end()) {
        if (next && at + 1 != stops.end()) {
            (*(at + 1))->setFocus(reason);
            return true;
        }
        if (!next && at != stops.begin()) {
            (*(at - 1))->setFocus(reason);
            return true;
        }
    }
    const int step = next ? 1 : -1;
    for (int r = fromRow + step; r >= 0 && r < model_->count(); r += step) {
        ExtensionRow* row = showRow(r);
        if (!row) break;
        stops = enabledStops(row);
        if (stops.empty()) continue;
        (next ? stops.front() : stops.back())->setFocus(reason);
        return true;
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

}  // namespace tessamir
