#pragma once

// How an election state is marked where a user reads it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Inventory.h"

namespace tessamir {

// Plain-text reports and listings: "+" used, "-" ignored, "?" no election, "=" superseded
// (the listing tool's own marks, readable in any terminal).
std::string_view stateSymbol(QLRegistrationState state);

// How a reader that can colour sets a mark or a path apart (a terminal: used green, ignored
// red, quiet dim, stale yellow); what the tone looks like is the reader's.
enum class MarkTone { used, ignored, quiet, stale };

// The tone of a state's mark: used, ignored, or quiet for no election and a superseded copy.
MarkTone stateTone(QLRegistrationState state);

// The window's badge: "+" used, "−" (U+2212) ignored, "·" (U+00B7) no election, "="
// superseded.
std::string_view stateBadge(QLRegistrationState state);

// What the badge says aloud: the state's raw string, "Superseded" for a superseded copy.
std::string_view stateSpokenWord(QLRegistrationState state);

// The tooltip of a superseded copy's badge, naming the copy of its identifier in use among
// records; nothing for a copy in any other state.
std::optional<std::string> supersededNote(const std::vector<QLExtensionRecord>& records, const QLExtensionRecord& record);

}  // namespace tessamir
