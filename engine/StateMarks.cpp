#include "engine/StateMarks.h"

namespace tessamir {

std::string_view stateSymbol(QLRegistrationState state) {
    switch (state) {
        case QLRegistrationState::enabled: return "+";
        case QLRegistrationState::ignored: return "-";
        case QLRegistrationState::unmarked: return "?";
    }
    return "?";
}

std::string_view stateBadge(QLRegistrationState state) {
    switch (state) {
        case QLRegistrationState::enabled: return "+";
        case QLRegistrationState::ignored: return "\u2212";
        case QLRegistrationState::unmarked: return "\u00B7";
    }
    return "\u00B7";
}

}  // namespace tessamir
