#pragma once

#include <optional>
#include <string>

#include "sim/Registry.h"

namespace tessamir::sim {

struct ListingOptions {
    std::optional<std::string> extensionPoint;  // -p
    std::optional<std::string> identifier;      // -i
    bool everyCopy = false;                     // -D
    bool verbose = false;                       // -v
};

// pluginkit's match-mode output: one line per listed registration, in registration order.
// Without everyCopy only the copy in use of each identifier is listed (the one registered
// last by its timestamp, ties to the later registration); with it every copy is, the
// superseded ones marked "=".
std::string formatListing(const Registry& registry, const ListingOptions& options);

// Index of the copy in use among the registrations with this identifier (and, when given,
// this extension point), or nothing when there is none.
std::optional<std::size_t> copyInUse(const Registry& registry, const std::string& bundleID,
                                       const std::optional<std::string>& extensionPoint);

}  // namespace tessamir::sim
