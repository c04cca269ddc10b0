#pragma once

// Settings…: a small window with the one setting, "Check for updates automatically every
// day". It shows and sets the update component's own setting, which reads and writes it on
// the store's worker, so it always agrees with the update window.

#include <QDialog>

class QCheckBox;

namespace tessamir {

class UpdateController;

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SettingsWindow(UpdateController& updates, QWidget* parent = nullptr);

    QCheckBox* automaticChecks() const { return automatic_; }

private:
    void render();

    UpdateController& updates_;
    QCheckBox* automatic_;
};

}  // namespace tessamir
