#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessamir {

// What the user reads before a repair that ignores extensions, shared by every front end.

// "Prefer {bundle_id}?"
std::string preferConfirmationTitle(std::string_view chosenBundleID);
// "This will set {bundle_id} to Use, and ignore the following extension(s) for Quick Look previews:"
std::string preferConfirmationExplanation(std::string_view chosenBundleID);
// Shown in place of the peers when there are none.
extern const std::string_view kNoPeersToIgnore;
// The all-or-nothing warning under the peers.
extern const std::string_view kIgnoreIsAllOrNothing;

// "Ignore {bundle_id}?"; without a record the identifier is empty.
std::string ignoreConfirmationTitle(std::optional<std::string_view> bundleID);
// What ignoring the extension does, followed by a blank line and its side-effect note
// when it has one; without a record it speaks of "this extension".
std::string ignoreConfirmationMessage(std::optional<std::string_view> bundleID);

}  // namespace tessamir
