#include "engine/text/StateMarks.h"

namespace tessamir {

std::string_view stateSymbol(RegistrationState state) {
    switch (state) {
        case RegistrationState::enabled: return "+";
        case RegistrationState::ignored: return "-";
        case RegistrationState::unmarked: return "?";
        case RegistrationState::superseded: return "=";
    }
    return "?";
}

std::string_view stateBadge(RegistrationState state) {
    switch (state) {
        case RegistrationState::enabled: return "+";
        case RegistrationState::ignored: return "\u2212";
        case RegistrationState::unmarked: return "\u00B7";
        case RegistrationState::superseded: return "=";
    }
    return "\u00B7";
}

std::string_view stateSpokenWord(RegistrationState state) {
    return state == RegistrationState::superseded ? "Superseded" : rawString(state);
}

std::optional<std::string> supersededNote(const std::vector<ExtensionRecord>& records, const ExtensionRecord& record) {
    if (record.state != RegistrationState::superseded) return std::nullopt;
    const ExtensionRecord* inUse = copyInUse(records, record);
    if (!inUse) return "Superseded: no copy of " + record.bundleID + " is listed as in use.";
    if (!inUse->path) return "Superseded by the copy of " + record.bundleID + " in use.";
    return "Superseded by the copy in use at " + *inUse->path + ".";
}

}  // namespace tessamir
