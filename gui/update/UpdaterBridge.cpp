#include "gui/update/UpdaterBridge.h"

namespace tessamir {

UpdaterBridge::UpdaterBridge(std::shared_ptr<UserDefaults> defaults, QObject* parent)
    : UpdaterBridge(productUpdaterOptions(), std::move(defaults), parent) {}

UpdaterBridge::UpdaterBridge(UpdaterOptions options, std::shared_ptr<UserDefaults> defaults, QObject* parent)
    : QObject(parent), controller_(std::move(options), std::move(defaults)) {
    controller_.startUpdater();
}

void UpdaterBridge::checkForUpdates() { controller_.checkForUpdates(); }

}  // namespace tessamir
