#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>
#include <vector>

#include "engine/Election.h"
#include "engine/Inventory.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace tessamir {

class ElidedLabel;

// One registration in the Extensions list: state glyph, bundle ID, version and path, and
// the Use, Default and Ignore buttons with their disabled rules. One accessible element
// named by the bundle ID. A row with a stale path also offers "Remove registration…" and
// "Show in Finder", in its context menu (mouse, the menu key or Shift+F10 on any of its
// buttons) and as accessible actions.
class ExtensionRow : public QWidget {
    Q_OBJECT
public:
    explicit ExtensionRow(QWidget* parent = nullptr);

    const QLExtensionRecord& record() const { return record_; }
    // supersededNote: the badge's note naming the copy in use, for a superseded copy. Such a
    // copy offers no election of its own: elections belong to its identifier's copy in use.
    // managed: the election the organisation's managed policy fixes for the identifier; the
    // row then shows kManagedCaption and its Use, Default and Ignore are off, the reason in
    // their tooltips and accessible descriptions.
    void setRecord(const QLExtensionRecord& record, const std::optional<std::string>& supersededNote = std::nullopt,
                   std::optional<Election> managed = std::nullopt);

    QLabel* glyph() const { return glyph_; }
    // The bundle ID, cut in the middle when the row is too narrow for it.
    ElidedLabel* bundleLabel() const { return bundle_; }
    QLabel* versionLabel() const { return version_; }
    ElidedLabel* pathLabel() const { return path_; }
    // "Managed by your organization", shown only on a managed row.
    QLabel* managedCaption() const { return managedCaption_; }
    QPushButton* useButton() const { return use_; }
    QPushButton* defaultButton() const { return default_; }
    QPushButton* ignoreButton() const { return ignore_; }
    // The row's keyboard stops in the order Tab visits them (enabled or not).
    std::vector<QWidget*> tabStops() const;

    // Whether the row offers the two actions of a stale registration.
    bool offersRegistrationActions() const;
    QMenu* contextMenu() const { return menu_; }
    QAction* removeRegistrationAction() const { return removeRegistration_; }
    QAction* showInFinderAction() const { return showInFinder_; }
    // Opens the context menu below the bundle ID (or at globalPos), when the row offers it.
    void openContextMenu(std::optional<QPoint> globalPos = std::nullopt);

signals:
    // The election of the pressed button and the record as the row showed it.
    void electionChosen(const tessamir::QLExtensionRecord& record, tessamir::Election election);
    void removeRegistrationChosen(const tessamir::QLExtensionRecord& record);
    void showInFinderChosen(const tessamir::QLExtensionRecord& record);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLExtensionRecord record_;
    std::optional<Election> managed_;
    bool shown_ = false;
    QLabel* managedCaption_;
    QLabel* glyph_;
    ElidedLabel* bundle_;
    QLabel* version_;
    ElidedLabel* path_;
    QPushButton* use_;
    QPushButton* default_;
    QPushButton* ignore_;
    QMenu* menu_;
    QAction* removeRegistration_;
    QAction* showInFinder_;
};

}  // namespace tessamir
