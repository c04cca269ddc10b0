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

void ExtensionListModel::setManaged(const std::vector<PolicyElection>& managed) {
    if (managed == managed_) return;
    managed_ = managed;
    managedByIdentifier_.clear();
    for (const PolicyElection& e : managed_) managedByIdentifier_.emplace(e.identifier, e.election);
    if (!records_.empty()) emit dataChanged(index(0), index(count() - 1));
}

std::optional<Election> ExtensionListModel::managedElection(int row) const {
    const auto found = managedByIdentifier_.find(record(row).bundleID);
    if (found == managedByIdentifier_.end()) return std::nullopt;
    return found->second;
}

int ExtensionListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ExtensionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    return visibleQtText(record(index.row()).bundleID);
}

}  // namespace tessamir
