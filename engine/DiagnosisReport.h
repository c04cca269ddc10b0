#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/ActiveHandlerProbeResult.h"
#include "engine/Claimants.h"
#include "engine/Generators.h"
#include "engine/HostFiles.h"
#include "engine/Inventory.h"

namespace tessamir {

// The result of one diagnosis, created whole and then only read. Every failure of the
// diagnosis ends up in here rather than being raised.
struct QLDiagnosisReport {
    // The diagnosed file's path exactly as passed in; absent for a diagnosis without a file.
    std::optional<std::string> fileURL;
    // The parsed inventory in listing order; empty when the listing failed.
    std::vector<QLExtensionRecord> records;
    // Sorted claimants of the file's type tree; empty without a file.
    std::vector<QLClaimant> claimants;
    // The file's own type first, then its supertypes; empty without a file.
    std::vector<std::string> typeTree;
    // Per typeTree entry, its level: the conformance steps from the file's own type along the
    // shortest chain (0 for the type itself, 1 for a direct parent).
    std::vector<std::size_t> typeLevels;
    // The declarations of the file's extension that lost to its own type, in catalog order.
    std::vector<OtherDeclaration> otherDeclarations;
    std::string verdict;
    // Absent without a file.
    std::optional<ActiveHandlerProbeResult> activeHandler;
    // The listing's standard output exactly as received; empty when the listing failed.
    std::string rawPluginkit;
    // Description of the listing's failure; absent when it succeeded.
    std::optional<std::string> fetchError;
    // The older generators whose type is in typeTree, most specific first; empty when they
    // were not asked for or could not be listed.
    std::vector<QLGeneratorMatch> generators;
    // Why the generators could not be listed; absent when they were, or were not asked for.
    std::optional<std::string> generatorsError;
};

}  // namespace tessamir
