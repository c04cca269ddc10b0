#pragma once

// The table of the extensions that claim the diagnosed file: state badge, bundle ID with the
// stale-path warning under it, version, and the other types each one previews.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

#include "engine/Claimants.h"
#include "engine/Inventory.h"

namespace tessamir {

class ClaimantModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { badgeColumn, extensionColumn, versionColumn, alsoPreviewsColumn, columnCount_ };
    // The stale-path warning of an Extension cell, or an invalid QVariant.
    static constexpr int kWarningRole = Qt::UserRole + 1;
    // The broad-claim caption of an Extension cell ("Broad claim: public.data"), or invalid.
    static constexpr int kBroadClaimRole = Qt::UserRole + 2;
    // Under the app's name, the bundle ID (and a copy's version and path), or invalid.
    static constexpr int kIdentifierRole = Qt::UserRole + 3;

    using QAbstractTableModel::QAbstractTableModel;
    // typeTree: the file's, for each claim's explanation (none without it), with the level of
    // each of its types (without them, positions count). records: the inventory, where a
    // superseded copy's badge finds the copy in use it names.
    void setClaimants(std::vector<QLClaimant> claimants, std::vector<std::string> typeTree = {},
                      std::vector<std::size_t> typeLevels = {}, std::vector<QLExtensionRecord> records = {});
    const std::vector<QLClaimant>& claimants() const { return claimants_; }
    const std::vector<std::string>& typeTree() const { return typeTree_; }
    const std::vector<std::size_t>& typeLevels() const { return typeLevels_; }
    const std::vector<QLExtensionRecord>& records() const { return records_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Explained {
        QString paragraph;  // why the claimant claims the file; empty without a tree
        QString caption;    // the broad-claim caption; empty for another claim
        QString superseded; // the badge's note naming the copy in use; empty unless superseded
        QString identifier; // the caption under the first line; empty when it says all
    };
    std::vector<QLClaimant> claimants_;
    std::vector<std::string> typeTree_;
    std::vector<std::size_t> typeLevels_;
    std::vector<QLExtensionRecord> records_;
    std::vector<Explained> explained_;
};

// "Stale path — reinstall to /Applications?"
QString stalePathWarning();
// The declared types that are not among the matched ones, joined with ", "; "—" when none.
QString alsoPreviewsText(const QLClaimant& claimant);
// The version, or "—".
QString versionText(const QLExtensionRecord& record);

// Draws the Extension cell: the app's name (else the bundle ID), under it the bundle ID in the
// caption font, and 2 points under that the orange stale-path warning and the broad-claim caption.
class ExtensionCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ClaimantTable : public QTableView {
    Q_OBJECT
public:
    static constexpr int kBadgeWidth = 20;
    static constexpr int kVersionWidth = 70;
    static constexpr int kMinimumHeight = 140;

    explicit ClaimantTable(QWidget* parent = nullptr);
    ClaimantModel* claimantModel() const { return model_; }

    // No taller than its minimum by preference: the verdict above it gets the height it needs
    // first, and the table takes whatever is left.
    QSize sizeHint() const override;

    // Shows claimants of the file with this type tree (and its levels) and selects the first
    // row with selectedID (none when absent or gone). records: the inventory (see setClaimants).
    void showClaimants(std::vector<QLClaimant> claimants, const std::optional<std::string>& selectedID,
                       std::vector<std::string> typeTree = {}, std::vector<std::size_t> typeLevels = {},
                       std::vector<QLExtensionRecord> records = {});
    // The bundle ID of the selected row.
    std::optional<std::string> selectedID() const;
    void selectID(const std::optional<std::string>& bundleID);

signals:
    void selectionChangedByUser(std::optional<std::string> bundleID);

private:
    void sizeRows();

    ClaimantModel* model_;
    bool updating_ = false;
};

}  // namespace tessamir
