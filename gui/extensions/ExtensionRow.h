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

// One registration in the Extensions list: state glyph, the app's name (else the bundle ID),
// a detail line of the bundle ID (under an app's name), version and path, and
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
    void setRecord(const QLExtensionRecord& record, const std::optional<std::string>& supersededNote = std::nullopt);

    QLabel* glyph() const { return glyph_; }
    // The first line: the app's name, else the bundle ID; cut in the middle when the row is
    // too narrow for it.
    ElidedLabel* bundleLabel() const { return bundle_; }
    // The bundle ID in the detail line, under the app's name; hidden without one.
    ElidedLabel* identifierLabel() const { return identifier_; }
    QLabel* versionLabel() const { return version_; }
    ElidedLabel* pathLabel() const { return path_; }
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
    bool shown_ = false;
    QLabel* glyph_;
    ElidedLabel* bundle_;
    ElidedLabel* identifier_;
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
