#pragma once

#include <string>

#include "engine/DiagnosisSources.h"
#include "platform/Expected.h"
#include "platform/SystemRoot.h"
#include "system/process/ProcessRunner.h"

namespace tessamir {

// Lists the Quick Look preview extensions with the root's usr/bin/pluginkit; blocks until
// the tool has exited. Elections go through RepairTools, with the other tools a repair runs.
// Holds only the root; instances are interchangeable and may be used from several threads
// at once.
class RealPlugInKitExecutor final : public ExtensionListing {
public:
    // The limits are the product's unless a test passes short ones.
    explicit RealPlugInKitExecutor(SystemRoot root, RunLimits listingLimits = {});

    // The raw listing text. Fails with the launch error, or on a non-zero exit with
    // {"PlugInKitClient", status, standard error text if not empty, else standard output text}.
    Expected<std::string> listPreviewExtensions() override;

private:
    SystemRoot root_;
    RunLimits listingLimits_;
};

}  // namespace tessamir
