#pragma once

// The Extensions list's records as an item model: one row per registration, in listing
// order. A new inventory that keeps the count tells its views only which rows changed.

#include <QAbstractListModel>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Election.h"
#include "engine/Inventory.h"
#include "engine/policy/Policy.h"

namespace tessamir {

class ExtensionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ExtensionListModel(QObject* parent = nullptr);

    void setRecords(const std::vector<QLExtensionRecord>& records);
    // The elections the organisation fixes; a change tells the views every row changed.
    void setManaged(const std::vector<PolicyElection>& managed);
    // The election the organisation fixes for the row's identifier, if any.
    std::optional<Election> managedElection(int row) const;
    const QLExtensionRecord& record(int row) const { return records_[static_cast<std::size_t>(row)]; }
    int count() const { return static_cast<int>(records_.size()); }
    const std::vector<QLExtensionRecord>& records() const { return records_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The bundle ID as shown, for the display and accessible-text roles; a row's view reads
    // the whole record.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<QLExtensionRecord> records_;
    std::vector<PolicyElection> managed_;
    std::unordered_map<std::string, Election> managedByIdentifier_;
};

}  // namespace tessamir
