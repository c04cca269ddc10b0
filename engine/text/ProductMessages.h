#pragma once

#include <string>
#include <string_view>

namespace tessamir {

// The prefixes of the product's failure messages; the failure's description follows them.
inline constexpr std::string_view kApplyRepairFailedPrefix = "Couldn't apply repair: ";
inline constexpr std::string_view kUndoRepairFailedPrefix = "Couldn't undo repair: ";
inline constexpr std::string_view kInventoryFailedPrefix = "Couldn't read the Quick Look extension inventory: ";
// A note, not a failure: without the generators the rest still stands.
inline constexpr std::string_view kGeneratorsFailedPrefix = "Couldn't list the older Quick Look generators: ";

// "Couldn't update {bundle_id}: "
std::string updateFailedPrefix(std::string_view bundleID);

}  // namespace tessamir
