#pragma once

#include <string>
#include <string_view>

namespace tessamir {

// What the user reads around clearing a stale registration, shared by every front end.

// "Remove the registration of {bundle_id}?"
std::string unregisterConfirmationTitle(std::string_view bundleID);
// Names the copy's path, says that its app may register it again while the copy exists,
// and how to undo.
std::string unregisterConfirmationMessage(std::string_view bundleID, std::string_view path);
// "Removed the registration of {path}."
std::string unregisterDoneMessage(std::string_view path);
// "Couldn't remove the registration of {path}: "
std::string unregisterFailedPrefix(std::string_view path);
// A path the listing does not show.
std::string notRegisteredAtPathMessage(std::string_view path);
// The failure of a registration that must come first.
extern const std::string_view kNoPathToUnregister;
std::string notAbsoluteBundlePathMessage(std::string_view path);
// "{path} belongs to macOS and is not removed."
std::string belongsToMacOSMessage(std::string_view path);
// Before removing a registration in /Applications: it is the app's current copy.
std::string currentCopyWarning(std::string_view path);
// Why undo stopped: "the registration of {path} could not be added back: {reason}".
std::string addBackFailedMessage(std::string_view path, std::string_view reason);
// "Added back the registration of {path}."
std::string addedBackMessage(std::string_view path);
// The workspace did not open the copy's folder.
std::string showInFolderFailedMessage(std::string_view path);

}  // namespace tessamir
