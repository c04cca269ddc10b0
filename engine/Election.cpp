#include "engine/Election.h"

namespace tessamir {

std::string_view electionWord(Election election) {
    switch (election) {
        case Election::use: return "use";
        case Election::ignore: return "ignore";
        case Election::byDefault: return "default";
    }
    return "default";
}

std::optional<Election> electionFromWord(std::string_view word) {
    for (const Election election : {Election::use, Election::ignore, Election::byDefault})
        if (electionWord(election) == word) return election;
    return std::nullopt;
}

Election electionRestoring(RegistrationState state) {
    switch (state) {
        case RegistrationState::enabled: return Election::use;
        case RegistrationState::ignored: return Election::ignore;
        case RegistrationState::unmarked:
        case RegistrationState::superseded: return Election::byDefault;
    }
    return Election::byDefault;
}

RegistrationState electionStateOf(RegistrationState state) {
    return state == RegistrationState::superseded ? RegistrationState::unmarked : state;
}

}  // namespace tessamir
