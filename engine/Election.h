#pragma once

#include <optional>
#include <string_view>

#include "engine/Inventory.h"

namespace tessamir {

// What a change asks of the plug-in registry for one bundle identifier: use it, ignore it,
// or drop its election so the system decides by default.
enum class Election { use, ignore, byDefault };

// pluginkit's word for it (-e use|ignore|default), which the command line takes too.
std::string_view electionWord(Election election);
// The election named by its word; nothing for any other word.
std::optional<Election> electionFromWord(std::string_view word);

// The election that gives a registration back its state: enabled use, ignored ignore,
// unmarked byDefault (and superseded, which holds no election of its own).
Election electionRestoring(QLRegistrationState state);

// The election state a copy in this state shows for its identifier: its own, except that a
// superseded copy shows none (unmarked). What a snapshot records.
QLRegistrationState electionStateOf(QLRegistrationState state);

}  // namespace tessamir
