#pragma once

#include <memory>
#include <string>

#include "engine/DiagnosisSources.h"
#include "platform/UserDefaults.h"
#include "system/HostServices.h"
#include "system/repair/RepairTools.h"

namespace tessamir::testing {

// Serves a recorded listing (or a failure).
class FakePlugInKit final : public ExtensionListing {
public:
    Expected<std::string> listing = std::string();
    int listings = 0;  // how often the listing was asked for

    Expected<std::string> listPreviewExtensions() override {
        ++listings;
        return listing;
    }
};

// The host's services with a fake registry, the given tools and defaults, and no probe and no
// workspace: a command reads the bundles and types under the root.
inline Services withFakes(Services services, std::shared_ptr<ExtensionListing> listing,
                          std::shared_ptr<RepairTools> tools, std::shared_ptr<UserDefaults> defaults) {
    services.pluginkit = std::move(listing);
    services.probe = nullptr;
    services.repairTools = std::move(tools);
    services.defaults = std::move(defaults);
    services.workspace = nullptr;
    return services;
}

}  // namespace tessamir::testing
