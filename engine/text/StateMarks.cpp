#include "engine/text/StateMarks.h"

namespace tessamir {

std::string_view stateSymbol(QLRegistrationState state) {
    switch (state) {
        case QLRegistrationState::enabled: return "+";
        case QLRegistrationState::ignored: return "-";
        case QLRegistrationState::unmarked: return "?";
        case QLRegistrationState::superseded: return "=";
    }
    return "?";
}

MarkTone stateTone(QLRegistrationState state) {
    switch (state) {
        case QLRegistrationState::enabled: return MarkTone::used;
        case QLRegistrationState::ignored: return MarkTone::ignored;
        case QLRegistrationState::unmarked:
        case QLRegistrationState::superseded: return MarkTone::quiet;
    }
    return MarkTone::quiet;
}

std::string_view stateBadge(QLRegistrationState state) {
    switch (state) {
        case QLRegistrationState::enabled: return "+";
        case QLRegistrationState::ignored: return "\u2212";
        case QLRegistrationState::unmarked: return "\u00B7";
        case QLRegistrationState::superseded: return "=";
    }
    return "\u00B7";
}

std::string_view stateSpokenWord(QLRegistrationState state) {
    return state == QLRegistrationState::superseded ? "Superseded" : rawString(state);
}

std::optional<std::string> supersededNote(const std::vector<QLExtensionRecord>& records, const QLExtensionRecord& record) {
    if (record.state != QLRegistrationState::superseded) return std::nullopt;
    const QLExtensionRecord* inUse = copyInUse(records, record);
    if (!inUse) return "Superseded: no copy of " + record.bundleID + " is listed as in use.";
    if (!inUse->path) return "Superseded by the copy of " + record.bundleID + " in use.";
    return "Superseded by the copy in use at " + *inUse->path + ".";
}

}  // namespace tessamir
