#pragma once

#include <string>

#include "engine/DiagnosisSources.h"

namespace tessamir::testing {

// Serves a recorded listing (or a failure).
class FakePlugInKit final : public ExtensionListing {
public:
    Expected<std::string> listing = std::string();

    Expected<std::string> listPreviewExtensions() override { return listing; }
};

}  // namespace tessamir::testing
