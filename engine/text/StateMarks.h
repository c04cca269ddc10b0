#pragma once

// How an election state is marked where a user reads it.

#include <string_view>

#include "engine/Inventory.h"

namespace tessamir {

// Plain-text reports and listings: "+" used, "-" ignored, "?" no election (the listing
// tool's own marks, readable in any terminal).
std::string_view stateSymbol(RegistrationState state);

// The window's badge: "+" used, "−" (U+2212) ignored, "·" (U+00B7) no election.
std::string_view stateBadge(RegistrationState state);

}  // namespace tessamir
