#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Expected.h"
#include "sim/Listing.h"
#include "sim/StandIn.h"

namespace tessamir::sim {

// What -a and -r do to the bundle paths that follow them.
enum class PathChange { none, add, remove };

// A pluginkit command line: match mode (-m), an election change (-e WORD -i ID), or adding
// or removing the registrations of bundle paths (-a PATH... / -r PATH...).
struct PluginkitCommand {
    bool match = false;
    std::optional<std::string> election;  // "use", "ignore" or "default"
    ListingOptions listing;               // -p, -i, -D, -v (-A is accepted and changes nothing)
    PathChange pathChange = PathChange::none;
    std::vector<std::string> paths;       // the bundles of -a or -r, as seen from the world root
};

// Parses pluginkit's arguments; flags may be clustered ("-mDAv"), an option's value is the
// rest of its cluster or the next argument, whatever it starts with. The error is one line
// of text without the "pluginkit: " prefix. Words that are not options are paths, and are
// accepted only after -a or -r.
Expected<PluginkitCommand> parsePluginkitArguments(const std::vector<std::string>& args);

// The whole stand-in: log, faults, then the listing, the election change or the paths' change.
ToolResult runPluginkit(const std::string& worldRoot, const std::vector<std::string>& args);

}  // namespace tessamir::sim
