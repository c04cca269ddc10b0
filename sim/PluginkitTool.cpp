#include "sim/PluginkitTool.h"

#include <algorithm>

#include "sim/BundleRegistration.h"
#include "sim/Errors.h"
#include "sim/FileIO.h"
#include "sim/Paths.h"
#include "sim/WorldLayout.h"

namespace tessamir::sim {
namespace {

constexpr const char* kTool = "pluginkit";

Error usage(const std::string& message) { return simError(message, kStatusUsage); }

ToolResult changeElection(const std::string& worldRoot, const PluginkitCommand& command) {
    auto lock = FileLock::acquire(worldRoot + layout::kRegistryLock);
    if (!lock) return failure(kTool, kStatusWorldDamaged, lock.error().description);
    auto registry = loadRegistry(worldRoot);
    if (!registry) return failure(kTool, kStatusWorldDamaged, registry.error().description);

    const std::string& id = *command.listing.identifier;
    if (!winningCopy(*registry, id, command.listing.extensionPoint))
        return failure(kTool, 1, "no plug-in registered with identifier '" + id + "'");

    if (*command.election == "default") {
        registry->elections.erase(id);
    } else {
        registry->elections[id] = *electionFromWord(*command.election);
    }
    if (auto saved = saveRegistry(worldRoot, *registry); !saved)
        return failure(kTool, kStatusWriteFailed, "cannot save the plug-in registry: " + saved.error().description);
    return {};
}

// All paths or none: the registry is saved only when every path could be changed. An
// election belongs to the identifier and outlives its copies, so a path added back shows
// the election it had.
ToolResult changeRegistrations(const std::string& worldRoot, const PluginkitCommand& command) {
    auto lock = FileLock::acquire(worldRoot + layout::kRegistryLock);
    if (!lock) return failure(kTool, kStatusWorldDamaged, lock.error().description);
    auto registry = loadRegistry(worldRoot);
    if (!registry) return failure(kTool, kStatusWorldDamaged, registry.error().description);

    std::vector<Registration>& registrations = registry->registrations;
    for (const std::string& path : command.paths) {
        if (!isCanonicalAbsolutePath(path)) return failure(kTool, 1, "not an absolute bundle path: '" + path + "'");
        const auto atPath = [&](const Registration& r) { return r.path == path; };
        const bool registered = std::any_of(registrations.begin(), registrations.end(), atPath);
        if (command.pathChange == PathChange::remove) {
            if (!registered) return failure(kTool, 1, "no plug-in registered at '" + path + "'");
            std::erase_if(registrations, atPath);
        } else if (!registered) {
            auto added = registrationOfBundle(worldRoot, path, registrationTimeNow());
            if (!added) return failure(kTool, 1, added.error().description);
            registrations.push_back(std::move(*added));
        }
    }
    if (auto saved = saveRegistry(worldRoot, *registry); !saved)
        return failure(kTool, kStatusWriteFailed, "cannot save the plug-in registry: " + saved.error().description);
    return {};
}

ToolResult listMatches(const std::string& worldRoot, const PluginkitCommand& command) {
    auto registry = loadRegistry(worldRoot);
    if (!registry) return failure(kTool, kStatusWorldDamaged, registry.error().description);
    return ToolResult{0, formatListing(*registry, command.listing), ""};
}

}  // namespace

Expected<PluginkitCommand> parsePluginkitArguments(const std::vector<std::string>& args) {
    PluginkitCommand command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            if (command.pathChange == PathChange::none) return usage("unexpected argument '" + arg + "'");
            command.paths.push_back(arg);
            continue;
        }
        for (std::size_t j = 1; j < arg.size(); ++j) {
            const char flag = arg[j];
            switch (flag) {
            case 'm': command.match = true; continue;
            case 'D': command.listing.everyCopy = true; continue;
            case 'A': continue;
            case 'v': command.listing.verbose = true; continue;
            case 'a': case 'r': {
                const PathChange change = flag == 'a' ? PathChange::add : PathChange::remove;
                if (command.pathChange != PathChange::none && command.pathChange != change)
                    return usage("-a cannot be combined with -r");
                command.pathChange = change;
                continue;
            }
            case 'p': case 'i': case 'e': break;
            default: return usage(std::string("unknown option -") + flag);
            }
            std::string value;
            if (j + 1 < arg.size()) {
                value = arg.substr(j + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return usage(std::string("option -") + flag + " needs an argument");
            }
            std::optional<std::string>& slot = flag == 'p'   ? command.listing.extensionPoint
                                               : flag == 'i' ? command.listing.identifier
                                                             : command.election;
            if (slot) return usage(std::string("option -") + flag + " given twice");
            slot = std::move(value);
            break;
        }
    }
    if (command.pathChange != PathChange::none) {
        const std::string flag = command.pathChange == PathChange::add ? "-a" : "-r";
        if (command.match) return usage(flag + " cannot be combined with -m");
        if (command.election) return usage(flag + " cannot be combined with -e");
        if (command.paths.empty()) return usage(flag + " needs at least one PATH");
    } else if (command.election) {
        const std::string& word = *command.election;
        if (word != "use" && word != "ignore" && word != "default")
            return usage("unknown election '" + word + "' (expected use, ignore or default)");
        if (command.match) return usage("-e cannot be combined with -m");
        if (!command.listing.identifier) return usage("-e needs -i IDENTIFIER");
    } else if (!command.match) {
        return usage("nothing to do (give -m to list plug-ins or -e to change an election)");
    }
    return command;
}

ToolResult runPluginkit(const std::string& worldRoot, const std::vector<std::string>& args) {
    if (auto ended = beginToolRun(worldRoot, kTool, args)) return *ended;
    auto command = parsePluginkitArguments(args);
    if (!command) return failure(kTool, kStatusUsage, command.error().description);
    if (command->pathChange != PathChange::none) return changeRegistrations(worldRoot, *command);
    return command->election ? changeElection(worldRoot, *command) : listMatches(worldRoot, *command);
}

}  // namespace tessamir::sim
