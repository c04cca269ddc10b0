#pragma once

// The Extensions list's records as an item model: one row per registration, in listing
// order. A new inventory that keeps the count tells its views only which rows changed.

#include <QAbstractListModel>

#include <vector>

#include "engine/Inventory.h"

namespace tessamir {

class ExtensionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ExtensionListModel(QObject* parent = nullptr);

    void setRecords(const std::vector<QLExtensionRecord>& records);
    const QLExtensionRecord& record(int row) const { return records_[static_cast<std::size_t>(row)]; }
    int count() const { return static_cast<int>(records_.size()); }
    const std::vector<QLExtensionRecord>& records() const { return records_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The bundle ID as shown, for the display and accessible-text roles; a row's view reads
    // the whole record.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<QLExtensionRecord> records_;
};

}  // namespace tessamir
