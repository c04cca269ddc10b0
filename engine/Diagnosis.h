#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/DiagnosisReport.h"
#include "engine/DiagnosisSources.h"
#include "engine/HostFiles.h"
#include "platform/Cancellation.h"

namespace tessamir {

// What a diagnosis needs of the running system. realDiagnosisHost (system/) builds the
// real one for a system root.
struct DiagnosisHost {
    std::shared_ptr<ExtensionListing> listing;    // the registry's listing
    std::shared_ptr<ActiveHandlerProbing> probe;  // who serves a preview; none: no preview is opened
    std::shared_ptr<const BundleFiles> bundles;   // the extension bundles' Info.plist files
    std::shared_ptr<const FileTypes> types;       // the diagnosed file's type and supertypes
    std::shared_ptr<GeneratorListing> generators = nullptr;  // the older generators; none: not looked at
};

// One diagnosis on the calling thread: the inventory, and for a file its type tree,
// claimants, probe result and verdict. Never fails: every failure ends up in the report.
QLDiagnosisReport diagnoseNow(const std::optional<std::string>& file, const DiagnosisHost& host,
                              const Cancellation& cancellation = Cancellation());

}  // namespace tessamir
