#pragma once

#include <QWidget>

#include "engine/Inventory.h"

class QLabel;
class QPushButton;

namespace tessamir {

class ElidedLabel;

// One registration in the Extensions list: state glyph, bundle ID, version and path, and
// the Use, Default and Ignore buttons with their disabled rules. One accessible element
// named by the bundle ID.
class ExtensionRow : public QWidget {
    Q_OBJECT
public:
    explicit ExtensionRow(QWidget* parent = nullptr);

    const QLExtensionRecord& record() const { return record_; }
    void setRecord(const QLExtensionRecord& record);

    QLabel* glyph() const { return glyph_; }
    // The bundle ID, cut in the middle when the row is too narrow for it.
    ElidedLabel* bundleLabel() const { return bundle_; }
    QLabel* versionLabel() const { return version_; }
    ElidedLabel* pathLabel() const { return path_; }
    QPushButton* useButton() const { return use_; }
    QPushButton* defaultButton() const { return default_; }
    QPushButton* ignoreButton() const { return ignore_; }

signals:
    // The election word of the pressed button ("use", "default" or "ignore") and the record
    // as the row showed it.
    void electionChosen(const tessamir::QLExtensionRecord& record, const std::string& electionWord);

private:
    QLExtensionRecord record_;
    bool shown_ = false;
    QLabel* glyph_;
    ElidedLabel* bundle_;
    QLabel* version_;
    ElidedLabel* path_;
    QPushButton* use_;
    QPushButton* default_;
    QPushButton* ignore_;
};

}  // namespace tessamir
