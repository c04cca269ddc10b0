#include "engine/text/StateMarks.h"

namespace tessamir {

std::string_view stateSymbol(RegistrationState state) {
    switch (state) {
        case RegistrationState::enabled: return "+";
        case RegistrationState::ignored: return "-";
        case RegistrationState::unmarked: return "?";
    }
    return "?";
}

std::string_view stateBadge(RegistrationState state) {
    switch (state) {
        case RegistrationState::enabled: return "+";
        case RegistrationState::ignored: return "\u2212";
        case RegistrationState::unmarked: return "\u00B7";
    }
    return "\u00B7";
}

}  // namespace tessamir
