#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Expected.h"

namespace tessamir::sim {

// An older .qlgenerator plug-in of the world, one type it previews.
struct Generator {
    std::string type;
    std::string path;                     // the plug-in folder, as seen from the world root
    std::optional<std::string> version;
    bool loaded = false;
    friend bool operator==(const Generator&, const Generator&) = default;
};

// The world's generators as JSON text (the world keeps them beside the registry), and back.
std::string generatorsToJson(const std::vector<Generator>& generators);
Expected<std::vector<Generator>> generatorsFromJson(std::string_view json);

// The world's generators; none when it keeps no list (a world built without them).
Expected<std::vector<Generator>> loadGenerators(const std::string& worldRoot);

// What "qlmanage -m plugins" prints: the server's header lines, "plugins:", then one line
// "  TYPE -> PATH (VERSION)" per generator, "(VERSION - loaded)" once it is loaded.
std::string generatorListingText(const std::vector<Generator>& generators);

}  // namespace tessamir::sim
