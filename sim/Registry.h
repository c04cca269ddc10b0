#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Expected.h"

namespace tessamir::sim {

// One extension bundle known to the simulated plug-in registry.
struct Registration {
    std::string bundleID;
    std::string version;         // CFBundleShortVersionString
    std::string path;            // the bundle, as seen from the world root
    std::string extensionPoint;  // NSExtensionPointIdentifier
    std::string uuid;
    std::string registeredAt;    // "YYYY-MM-DD HH:MM:SS +0000"

    friend bool operator==(const Registration&, const Registration&) = default;
};

enum class Election { use, ignore };

std::string_view electionWord(Election election);
std::optional<Election> electionFromWord(std::string_view word);

// pluginkit's database: registrations in registration order, elections by identifier.
struct Registry {
    std::vector<Registration> registrations;
    std::map<std::string, Election> elections;

    friend bool operator==(const Registry&, const Registry&) = default;
};

// The registry as JSON text, and back. Parsing checks every field's kind.
std::string registryToJson(const Registry& registry);
Expected<Registry> registryFromJson(std::string_view json);

// Reads W's registry; a missing or damaged file is an error naming it.
Expected<Registry> loadRegistry(const std::string& worldRoot);

// Replaces W's registry atomically. Callers changing elections hold the registry lock.
Expected<void> saveRegistry(const std::string& worldRoot, const Registry& registry);

}  // namespace tessamir::sim
