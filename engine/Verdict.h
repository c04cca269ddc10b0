#pragma once

#include <string>
#include <vector>

#include "engine/Claimants.h"

namespace tessamir {

// The one-paragraph explanation of who previews the file: sentences joined by one blank.
// servingBundleIDs are the probe's identifiers in its order (empty when no probe ran).
std::string composeVerdict(const std::vector<QLClaimant>& claimants,
                           const std::vector<std::string>& servingBundleIDs);

}  // namespace tessamir
