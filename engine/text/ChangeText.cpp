#include "engine/text/ChangeText.h"

namespace tessamir {

std::string electionStepText(Election election, std::string_view bundleID, std::size_t number, std::size_t count) {
    std::string line;
    switch (election) {
        case Election::use: line = "Using " + std::string(bundleID); break;
        case Election::ignore: line = "Ignoring " + std::string(bundleID); break;
        case Election::byDefault: line = "Setting " + std::string(bundleID) + " back to its default"; break;
    }
    if (count > 1) line += " (" + std::to_string(number) + " of " + std::to_string(count) + ")";
    return line + "…";
}

std::string removalStepText(std::string_view path) {
    return "Removing the registration of " + std::string(path) + "\u2026";
}

std::string alreadySoText(Election election, std::string_view bundleID) {
    const std::string id(bundleID);
    switch (election) {
        case Election::use: return id + " is already used; nothing to change.";
        case Election::ignore: return id + " is already ignored; nothing to change.";
        case Election::byDefault: break;
    }
    return id + " already has no election; nothing to change.";
}

std::string alreadyPreferredText(std::string_view bundleID) {
    return std::string(bundleID) + " is already the only one used among this file's claimants; nothing to change.";
}

std::string_view withoutUndoButtonSentence(std::string_view text) {
    if (text.ends_with(kUndoneWithTheUndoButton)) text.remove_suffix(kUndoneWithTheUndoButton.size());
    return text;
}

}  // namespace tessamir
