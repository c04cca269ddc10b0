#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/DiagnosisReport.h"
#include "engine/DiagnosisSources.h"
#include "platform/Cancellation.h"
#include "platform/SystemRoot.h"

namespace tessamir {

// The file's type followed by its supertypes, from the type catalog of root; empty when
// the file cannot be examined.
std::vector<std::string> resolveTypeTree(const std::string& file, const SystemRoot& root);

// What a diagnosis needs of the running system.
struct DiagnosisHost {
    SystemRoot root;                                // where bundles and type declarations live
    std::shared_ptr<ExtensionListing> listing;      // the registry's listing
    std::shared_ptr<ActiveHandlerProbing> probe;    // who serves a preview
};

// One diagnosis on the calling thread: the inventory, and for a file its type tree,
// claimants, probe result and verdict. Never fails: every failure ends up in the report.
QLDiagnosisReport diagnoseNow(const std::optional<std::string>& file, const DiagnosisHost& host,
                              const Cancellation& cancellation = Cancellation());

// diagnoseNow on a thread of its own; the future always holds a report. Raising
// cancellation shortens the probe's pauses.
std::future<QLDiagnosisReport> diagnose(std::optional<std::string> file, DiagnosisHost host,
                                        std::shared_ptr<const Cancellation> cancellation = nullptr);

}  // namespace tessamir
