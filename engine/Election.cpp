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

Election electionRestoring(QLRegistrationState state) {
    switch (state) {
        case QLRegistrationState::enabled: return Election::use;
        case QLRegistrationState::ignored: return Election::ignore;
        case QLRegistrationState::unmarked:
        case QLRegistrationState::superseded: return Election::byDefault;
    }
    return Election::byDefault;
}

QLRegistrationState electionStateOf(QLRegistrationState state) {
    return state == QLRegistrationState::superseded ? QLRegistrationState::unmarked : state;
}

}  // namespace tessamir
