#include "gui/repair/ClaimantTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>

#include "engine/text/ExplainText.h"
#include "engine/text/ExtensionName.h"
#include "engine/text/RowActions.h"
#include "engine/text/StateMarks.h"
#include "gui/widgets/Style.h"
#include "gui/widgets/QtText.h"
#include "engine/Inventory.h"

namespace tessamir {
namespace {

constexpr int kWarningGap = 2;

}  // namespace

QString stalePathWarning() { return qtText(kStalePathWarning); }

QString alsoPreviewsText(const QLClaimant& claimant) {
    QStringList others;
    for (const std::string& type : claimant.allClaimedUTIs) {
        bool matched = false;
        for (const std::string& m : claimant.matchedUTIs) matched = matched || m == type;
        if (!matched) others << visibleQtText(type);
    }
    return others.isEmpty() ? QStringLiteral("—") : others.join(QStringLiteral(", "));
}

QString versionText(const QLExtensionRecord& record) {
    return record.version ? visibleQtText(*record.version) : QStringLiteral("—");
}

void ClaimantModel::setClaimants(std::vector<QLClaimant> claimants, std::vector<std::string> typeTree,
                                 std::vector<std::size_t> typeLevels, std::vector<QLExtensionRecord> records) {
    beginResetModel();
    claimants_ = std::move(claimants);
    typeTree_ = std::move(typeTree);
    typeLevels_ = std::move(typeLevels);
    records_ = std::move(records);
    explained_.clear();
    explained_.reserve(claimants_.size());
    std::vector<QLExtensionRecord> shown;
    shown.reserve(claimants_.size());
    for (const QLClaimant& claimant : claimants_) shown.push_back(claimant.record);
    const std::set<std::string> copies = identifiersWithCopies(shown);
    for (const QLClaimant& claimant : claimants_) {
        Explained& why = explained_.emplace_back();
        why.identifier = visibleQtText(identifierCaption(claimant.record, copies.count(claimant.record.bundleID) > 0));
        if (const std::optional<std::string> note = supersededNote(records_, claimant.record))
            why.superseded = visibleQtText(*note);
        const std::optional<ClaimMatch> match = claimMatch(claimant, typeTree_, typeLevels_);
        if (!match) continue;
        why.paragraph = visibleQtText(claimParagraph(claimant, *match, typeTree_));
        why.caption = visibleQtText(broadClaimCaption(*match));
    }
    endResetModel();
}

int ClaimantModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(claimants_.size());
}

int ClaimantModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant ClaimantModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const QLClaimant& claimant = claimants_[static_cast<std::size_t>(index.row())];
    const QLExtensionRecord& record = claimant.record;
    const QPalette palette = QApplication::palette();
    switch (index.column()) {
    case badgeColumn:
        if (role == Qt::DisplayRole) return style::stateGlyph(record.state);
        if (role == Qt::AccessibleTextRole) return style::stateWord(record.state);
        if (role == Qt::ToolTipRole) {
            const QString& note = explained_[static_cast<std::size_t>(index.row())].superseded;
            return note.isEmpty() ? style::stateWord(record.state) : note;
        }
        if (role == Qt::AccessibleDescriptionRole) {
            const QString& note = explained_[static_cast<std::size_t>(index.row())].superseded;
            return note.isEmpty() ? QVariant() : QVariant(note);
        }
        if (role == Qt::ForegroundRole) return style::stateColor(record.state, palette);
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        if (role == Qt::FontRole) return style::font(style::TextStyle::body, QFont::Bold);
        break;
    case extensionColumn:
        // Read by the bundle ID, the handle of scripts and screen readers; shown by the app's name.
        if (role == Qt::AccessibleTextRole) return visibleQtText(record.bundleID);
        if (role == Qt::DisplayRole) return visibleQtText(record.appName ? *record.appName : record.bundleID);
    {
        const Explained& why = explained_[static_cast<std::size_t>(index.row())];
        if (role == kIdentifierRole) return why.identifier.isEmpty() ? QVariant() : QVariant(why.identifier);
        if (role == kWarningRole) return hasStalePath(record) ? QVariant(stalePathWarning()) : QVariant();
        if (role == kBroadClaimRole) return why.caption.isEmpty() ? QVariant() : QVariant(why.caption);
        if (role == Qt::AccessibleDescriptionRole) {
            QStringList parts;
            if (record.appName) parts << visibleQtText(*record.appName) + QLatin1Char('.');
            if (!why.paragraph.isEmpty()) parts << why.paragraph;
            if (hasStalePath(record)) parts << stalePathWarning();
            return parts.isEmpty() ? QVariant() : QVariant(parts.join(QLatin1Char(' ')));
        }
        if (role == Qt::ToolTipRole) {
            QStringList lines;
            if (record.appName) lines << visibleQtText(*record.appName);
            if (!why.paragraph.isEmpty()) lines << why.paragraph;
            if (record.path) lines << visibleQtText(*record.path);
            return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
        }
        break;
    }
    case versionColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return versionText(record);
        break;
    case alsoPreviewsColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return alsoPreviewsText(claimant);
        if (role == Qt::FontRole) return style::font(style::TextStyle::caption);
        if (role == Qt::ForegroundRole) return style::secondary(palette);
        break;
    default: break;
    }
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant ClaimantModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case badgeColumn: return QString();
    case extensionColumn: return QStringLiteral("Extension");
    case versionColumn: return QStringLiteral("Version");
    case alsoPreviewsColumn: return QStringLiteral("Also previews");
    default: return {};
    }
}

void ExtensionCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QStringList captions;  // the stale-path warning, then the broad claim
    for (const int role : {ClaimantModel::kWarningRole, ClaimantModel::kBroadClaimRole})
        if (const QVariant caption = index.data(role); caption.isValid()) captions << caption.toString();
    const QVariant identifier = index.data(ClaimantModel::kIdentifierRole);
    if (captions.isEmpty() && !identifier.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The background and selection as usual, then the two lines by hand.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &background, widget)
                               .adjusted(style->pixelMetric(QStyle::PM_FocusFrameHMargin, &background, widget) + 1, 0, 0, 0);
    background.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const QFontMetrics idMetrics(option.font);
    const QFont captionFont = style::font(style::TextStyle::caption);
    const QFontMetrics captionMetrics(captionFont);
    const QFont warningFont = style::font(style::TextStyle::smallestCaption);
    const QFontMetrics warningMetrics(warningFont);
    const int total = idMetrics.height() + (identifier.isValid() ? captionMetrics.height() : 0) +
                      static_cast<int>(captions.size()) * (kWarningGap + warningMetrics.height());
    const int top = textRect.top() + (textRect.height() - total) / 2;

    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->setFont(option.font);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRect(textRect.left(), top, textRect.width(), idMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      idMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
    int lineTop = top + idMetrics.height();
    if (identifier.isValid()) {
        painter->setFont(captionFont);
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : style::secondary(option.palette));
        painter->drawText(QRect(textRect.left(), lineTop, textRect.width(), captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          captionMetrics.elidedText(identifier.toString(), Qt::ElideMiddle, textRect.width()));
        lineTop += captionMetrics.height();
    }
    painter->setFont(warningFont);
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : style::warning(option.palette));
    for (const QString& caption : captions) {
        lineTop += kWarningGap;
        painter->drawText(QRect(textRect.left(), lineTop, textRect.width(), warningMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          warningMetrics.elidedText(caption, Qt::ElideRight, textRect.width()));
        lineTop += warningMetrics.height();
    }
    painter->restore();
}

QSize ExtensionCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.data(ClaimantModel::kIdentifierRole).isValid())
        size.setHeight(size.height() + QFontMetrics(style::font(style::TextStyle::caption)).height());
    const QFontMetrics warningMetrics(style::font(style::TextStyle::smallestCaption));
    for (const int role : {ClaimantModel::kWarningRole, ClaimantModel::kBroadClaimRole})
        if (index.data(role).isValid()) size.setHeight(size.height() + kWarningGap + warningMetrics.height());
    return size;
}

ClaimantTable::ClaimantTable(QWidget* parent) : QTableView(parent), model_(new ClaimantModel(this)) {
    setObjectName(QStringLiteral("ClaimantTable"));
    setAccessibleName(QStringLiteral("Claimants"));
    setModel(model_);
    setItemDelegateForColumn(ClaimantModel::extensionColumn, new ExtensionCellDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Rows are sized once per report, not measured cell by cell on every layout: a table of
    // hundreds of claimants would hold up the event loop.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(ClaimantModel::badgeColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(ClaimantModel::extensionColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ClaimantModel::versionColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(ClaimantModel::alsoPreviewsColumn, QHeaderView::Stretch);
    header->setMinimumSectionSize(kBadgeWidth);
    header->resizeSection(ClaimantModel::badgeColumn, kBadgeWidth);
    header->resizeSection(ClaimantModel::versionColumn, kVersionWidth);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!updating_) emit selectionChangedByUser(selectedID());
    });
}

QSize ClaimantTable::sizeHint() const { return {QTableView::sizeHint().width(), kMinimumHeight}; }

void ClaimantTable::showClaimants(std::vector<QLClaimant> claimants, const std::optional<std::string>& selectedID,
                                  std::vector<std::string> typeTree, std::vector<std::size_t> typeLevels,
                                  std::vector<QLExtensionRecord> records) {
    updating_ = true;
    if (claimants != model_->claimants() || typeTree != model_->typeTree() || typeLevels != model_->typeLevels() ||
        records != model_->records()) {
        model_->setClaimants(std::move(claimants), std::move(typeTree), std::move(typeLevels), std::move(records));
        sizeRows();
    }
    selectID(selectedID);
    updating_ = false;
}

void ClaimantTable::sizeRows() {
    const int plain = std::max(fontMetrics().height(), QFontMetrics(style::font(style::TextStyle::caption)).height()) + 8;
    const int captionLine = kWarningGap + QFontMetrics(style::font(style::TextStyle::smallestCaption)).height();
    const int identifierLine = QFontMetrics(style::font(style::TextStyle::caption)).height();
    QHeaderView* rows = verticalHeader();
    rows->setDefaultSectionSize(plain);
    const auto& all = model_->claimants();
    for (std::size_t row = 0; row < all.size(); ++row) {
        const QModelIndex cell = model_->index(static_cast<int>(row), ClaimantModel::extensionColumn);
        const int captions = int(hasStalePath(all[row].record)) + int(cell.data(ClaimantModel::kBroadClaimRole).isValid());
        const bool identifier = cell.data(ClaimantModel::kIdentifierRole).isValid();
        if (captions > 0 || identifier)
            rows->resizeSection(static_cast<int>(row), plain + captions * captionLine + (identifier ? identifierLine : 0));
    }
}

std::optional<std::string> ClaimantTable::selectedID() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return model_->claimants()[static_cast<std::size_t>(rows.front().row())].record.bundleID;
}

void ClaimantTable::selectID(const std::optional<std::string>& bundleID) {
    if (selectedID() == bundleID) return;
    const bool wasUpdating = updating_;
    updating_ = true;
    selectionModel()->clearSelection();
    if (bundleID) {
        const auto& all = model_->claimants();
        for (std::size_t row = 0; row < all.size(); ++row) {
            if (all[row].record.bundleID != *bundleID) continue;
            const QModelIndex index = model_->index(static_cast<int>(row), 0);
            selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            break;
        }
    }
    updating_ = wasUpdating;
}

}  // namespace tessamir
