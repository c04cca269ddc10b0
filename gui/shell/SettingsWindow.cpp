#include "gui/shell/SettingsWindow.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "engine/text/AboutText.h"
#include "gui/update/UpdateController.h"
#include "update/UpdateText.h"

namespace tessamir {

SettingsWindow::SettingsWindow(UpdateController& updates, QWidget* parent) : QDialog(parent), updates_(updates) {
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(QString::fromUtf8(abouttext::kSettingsTitle.data(), abouttext::kSettingsTitle.size()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    automatic_ = new QCheckBox(QString::fromUtf8(updatetext::kAutomaticChecks), this);
    automatic_->setAccessibleName(automatic_->text());
    layout->addWidget(automatic_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(automatic_, &QCheckBox::toggled, this, [this](bool on) { updates_.setAutomaticChecks(on); });
    connect(&updates_, &UpdateController::changed, this, &SettingsWindow::render);
    render();
}

void SettingsWindow::render() {
    const QSignalBlocker quiet(automatic_);
    automatic_->setChecked(updates_.automaticChecks());
}

}  // namespace tessamir
