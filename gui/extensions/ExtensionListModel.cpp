#include "gui/extensions/ExtensionListModel.h"

#include "gui/widgets/QtText.h"

namespace tessamir {

ExtensionListModel::ExtensionListModel(QObject* parent) : QAbstractListModel(parent) {}

void ExtensionListModel::setRecords(const std::vector<QLExtensionRecord>& records) {
    if (records.size() != records_.size()) {
        beginResetModel();
        records_ = records;
        endResetModel();
        return;
    }
    // A reload that changed a state or two: only the rows between the first and the last
    // change are copied and announced.
    std::size_t first = 0;
    while (first < records.size() && records[first] == records_[first]) ++first;
    if (first == records.size()) return;
    std::size_t last = records.size() - 1;
    while (last > first && records[last] == records_[last]) --last;
    std::copy(records.begin() + static_cast<std::ptrdiff_t>(first), records.begin() + static_cast<std::ptrdiff_t>(last) + 1,
              records_.begin() + static_cast<std::ptrdiff_t>(first));
    emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(last)));
}

int ExtensionListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ExtensionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    return visibleQtText(record(index.row()).bundleID);
}

}  // namespace tessamir
