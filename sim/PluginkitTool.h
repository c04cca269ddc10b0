#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Expected.h"
#include "sim/Listing.h"
#include "sim/StandIn.h"

namespace tessamir::sim {

// A pluginkit command line: either match mode (-m) or an election change (-e WORD -i ID).
struct PluginkitCommand {
    bool match = false;
    std::optional<std::string> election;  // "use", "ignore" or "default"
    ListingOptions listing;               // -p, -i, -D, -v (-A is accepted and changes nothing)
};

// Parses pluginkit's arguments; flags may be clustered ("-mDAv"), an option's value is the
// rest of its cluster or the next argument, whatever it starts with. The error is one line
// of text without the "pluginkit: " prefix.
Expected<PluginkitCommand> parsePluginkitArguments(const std::vector<std::string>& args);

// The whole stand-in: log, faults, then the listing or the election change.
ToolResult runPluginkit(const std::string& worldRoot, const std::vector<std::string>& args);

}  // namespace tessamir::sim
