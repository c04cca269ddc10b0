#pragma once

#include <string>

#include "engine/DiagnosisSources.h"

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

}  // namespace tessamir::testing
