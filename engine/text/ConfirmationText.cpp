#include "engine/text/ConfirmationText.h"

#include "engine/SideEffectNotes.h"

namespace tessamir {

const std::string_view kNoPeersToIgnore = "No other claimants need to be ignored.";
const std::string_view kIgnoreIsAllOrNothing =
    "Ignoring an extension is all-or-nothing \u2014 it applies to every file type that extension handles, not just "
    "this one. This can be undone with Undo last repair.";

std::string preferConfirmationTitle(std::string_view chosenBundleID) {
    return "Prefer " + std::string(chosenBundleID) + "?";
}

std::string preferConfirmationExplanation(std::string_view chosenBundleID) {
    return "This will set " + std::string(chosenBundleID) +
           " to Use, and ignore the following extension(s) for Quick Look previews:";
}

std::string ignoreConfirmationTitle(std::optional<std::string_view> bundleID) {
    return "Ignore " + std::string(bundleID.value_or("")) + "?";
}

std::string ignoreConfirmationMessage(std::optional<std::string_view> bundleID) {
    std::string message = "Quick Look previews will no longer use " +
                          std::string(bundleID.value_or("this extension")) + " for any file type it supports.";
    if (bundleID) {
        if (auto note = sideEffectNote(*bundleID)) message += "\n\n" + *note;
    }
    return message;
}

}  // namespace tessamir
