#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "engine/Election.h"
#include "engine/Inventory.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace tessamir {

class ElidedLabel;

// One registration in the Extensions list: state glyph, the app's name (else the bundle
// ID), a detail line of the bundle ID (under an app's name), version and path (with
// the stale-path warning of a copy outside /Applications), and the Use, Default and Ignore
// buttons with their disabled rules. One accessible element named by the bundle ID. Its
// context menu (mouse, the menu key or Shift+F10 on any of its buttons) offers "Show in
// Finder", "Copy Bundle Identifier", "Copy Path" and, for a stale copy that is not the
// system's own, "Remove Registration…"; the same are its accessible actions.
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
    // The first line: the app's name, else the bundle ID; cut in the middle when the row is
    // too narrow for it.
    ElidedLabel* bundleLabel() const { return bundle_; }
    // The bundle ID in the detail line, under the app's name; hidden without one.
    ElidedLabel* identifierLabel() const { return identifier_; }
    QLabel* versionLabel() const { return version_; }
    ElidedLabel* pathLabel() const { return path_; }
    // "Stale path — reinstall to /Applications?", shown while the path is stale.
    QLabel* staleLabel() const { return stale_; }
    // "Managed by your organization", shown only on a managed row.
    QLabel* managedCaption() const { return managedCaption_; }
    QPushButton* useButton() const { return use_; }
    QPushButton* defaultButton() const { return default_; }
    QPushButton* ignoreButton() const { return ignore_; }
    // The row's keyboard stops in the order Tab visits them (enabled or not).
    std::vector<QWidget*> tabStops() const;

    // Whether the row offers to remove its registration: a stale copy, not the system's own.
    bool offersRegistrationActions() const;
    QMenu* contextMenu() const { return menu_; }
    QAction* showInFinderAction() const { return showInFinder_; }
    QAction* copyBundleIdentifierAction() const { return copyBundleIdentifier_; }
    QAction* copyPathAction() const { return copyPath_; }
    QAction* removeRegistrationAction() const { return removeRegistration_; }
    // The menu's items this row offers, in the menu's order (a pathless copy has nothing to
    // show or copy; only a removable copy offers its removal).
    std::vector<QAction*> offeredActions() const;
    // Opens the context menu below the bundle ID (or at globalPos).
    void openContextMenu(std::optional<QPoint> globalPos = std::nullopt);

signals:
    // The election of the pressed button and the record as the row showed it.
    void electionChosen(const tessamir::QLExtensionRecord& record, tessamir::Election election);
    void removeRegistrationChosen(const tessamir::QLExtensionRecord& record);
    void showInFinderChosen(const tessamir::QLExtensionRecord& record);
    // The exact bundle identifier or path, for the clipboard.
    void copyChosen(const std::string& text);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void recolour();

    QLExtensionRecord record_;
    std::optional<Election> managed_;
    bool shown_ = false;
    QLabel* managedCaption_;
    QLabel* glyph_;
    ElidedLabel* bundle_;
    ElidedLabel* identifier_;
    QLabel* version_;
    ElidedLabel* path_;
    QLabel* stale_;
    QPushButton* use_;
    QPushButton* default_;
    QPushButton* ignore_;
    QMenu* menu_;
    QAction* showInFinder_;
    QAction* copyBundleIdentifier_;
    QAction* copyPath_;
    QAction* removeRegistration_;
};

}  // namespace tessamir
