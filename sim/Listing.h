#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/Registry.h"

namespace tessamir::sim {

struct ListingOptions {
    std::optional<std::string> extensionPoint;  // -p
    std::optional<std::string> identifier;      // -i
    bool everyCopy = false;                     // -D
    bool verbose = false;                       // -v
};

// pluginkit's match-mode output: one line per listed registration, in registration order.
// Without everyCopy only the winning copy of each identifier, the copy in use, is listed (the
// one registered last by its timestamp, ties to the later registration); with it every copy
// is, the superseded ones marked "=".
std::string formatListing(const Registry& registry, const ListingOptions& options);

// Index of the winning copy among the registrations with this identifier (and, when given,
// this extension point), or nothing when there is none.
std::optional<std::size_t> winningCopy(const Registry& registry, const std::string& bundleID,
                                       const std::optional<std::string>& extensionPoint);

// For every registration, whether it is the winning copy of its identifier (among those of
// extensionPoint, when given; the others are never winners). One pass over the registry.
std::vector<bool> winningCopies(const Registry& registry, const std::optional<std::string>& extensionPoint);

}  // namespace tessamir::sim
