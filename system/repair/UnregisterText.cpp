#include "system/repair/UnregisterText.h"

namespace tessamir {

namespace {
std::string s(std::string_view text) { return std::string(text); }
}  // namespace

const std::string_view kNoPathToUnregister = "the registration has no bundle path to remove";

std::string unregisterConfirmationTitle(std::string_view bundleID) {
    return "Remove the registration of " + s(bundleID) + "?";
}

std::string unregisterConfirmationMessage(std::string_view bundleID, std::string_view path) {
    return "Quick Look will forget the copy of " + s(bundleID) + " at " + s(path) +
           ". Its app may register it again while the copy exists; delete the copy to be rid of it for good. "
           "This can be undone with Undo last repair.";
}

std::string unregisterDoneMessage(std::string_view path) { return "Removed the registration of " + s(path) + "."; }

std::string unregisterFailedPrefix(std::string_view path) {
    return "Couldn't remove the registration of " + s(path) + ": ";
}

std::string notRegisteredAtPathMessage(std::string_view path) {
    return "no registered Quick Look preview extension is at " + s(path) +
           " (\"tessamir list\" shows every registered path)";
}

std::string notAbsoluteBundlePathMessage(std::string_view path) {
    return "the registration's bundle path " + s(path) + " is not an absolute path";
}

std::string belongsToMacOSMessage(std::string_view path) { return s(path) + " belongs to macOS and is not removed."; }

std::string currentCopyWarning(std::string_view path) {
    return "Warning: " + s(path) +
           " is in /Applications, so it is the app's current copy, not a stale one. Without its registration the "
           "app's previews may stop until the app registers it again.";
}

std::string addBackFailedMessage(std::string_view path, std::string_view reason) {
    return "the registration of " + s(path) + " could not be added back: " + s(reason);
}

std::string addedBackMessage(std::string_view path) { return "Added back the registration of " + s(path) + "."; }

std::string showInFolderFailedMessage(std::string_view path) {
    return "Couldn't show " + s(path) + ": the desktop did not open the folder that holds it.";
}

}  // namespace tessamir
