#pragma once

#include <QObject>

#include <memory>

#include "gui/update/UpdateController.h"

namespace tessamir {

// The application's one link to its update component: creates the controller, starts it at
// once, and routes "Check for Updates…" to it from every window.
class UpdaterBridge : public QObject {
    Q_OBJECT
public:
    explicit UpdaterBridge(std::shared_ptr<UserDefaults> defaults, QObject* parent = nullptr);
    UpdaterBridge(UpdaterOptions options, std::shared_ptr<UserDefaults> defaults, QObject* parent = nullptr);

    UpdateController& controller() { return controller_; }

public slots:
    void checkForUpdates();

private:
    UpdateController controller_;
};

}  // namespace tessamir
