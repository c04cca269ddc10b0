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

}  // namespace tessamir
