#include "sim/Generators.h"

#include <cerrno>

#include <nlohmann/json.hpp>

#include "sim/Errors.h"
#include "sim/FileIO.h"
#include "sim/WorldLayout.h"

namespace tessamir::sim {

std::string generatorsToJson(const std::vector<Generator>& generators) {
    using ojson = nlohmann::ordered_json;
    ojson list = ojson::array();
    for (const Generator& g : generators) {
        list.push_back({{"type", g.type},
                        {"path", g.path},
                        {"version", g.version ? ojson(*g.version) : ojson(nullptr)},
                        {"loaded", g.loaded}});
    }
    return ojson({{"generators", list}}).dump(2, ' ', false, ojson::error_handler_t::replace) + "\n";
}

Expected<std::vector<Generator>> generatorsFromJson(std::string_view text) {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("generators") || !doc["generators"].is_array())
        return simError("damaged generator list");
    std::vector<Generator> out;
    for (const nlohmann::json& item : doc["generators"]) {
        if (!item.is_object() || !item.contains("type") || !item["type"].is_string() || !item.contains("path") ||
            !item["path"].is_string() || !item.contains("loaded") || !item["loaded"].is_boolean() ||
            !item.contains("version") || !(item["version"].is_string() || item["version"].is_null()))
            return simError("damaged generator list entry");
        Generator g{item["type"].get<std::string>(), item["path"].get<std::string>(), std::nullopt,
                    item["loaded"].get<bool>()};
        if (item["version"].is_string()) g.version = item["version"].get<std::string>();
        out.push_back(std::move(g));
    }
    return out;
}

Expected<std::vector<Generator>> loadGenerators(const std::string& worldRoot) {
    const std::string path = worldRoot + layout::kGenerators;
    auto text = readFile(path);
    if (!text) {
        if (text.error().code == ENOENT) return std::vector<Generator>{};
        return text.error();
    }
    auto generators = generatorsFromJson(*text);
    if (!generators) return simError(path + ": " + generators.error().description);
    return generators;
}

std::string generatorListingText(const std::vector<Generator>& generators) {
    std::string out =
        "server: living for 191s (0 requests handled) - instant off: yes - arch: X86_64 - user id: 501\n"
        "memory used: 1 MB (1548288 bytes)\n"
        "plugins:\n";
    for (const Generator& g : generators) {
        out += "  " + g.type + " -> " + g.path + " (" + g.version.value_or("");
        if (g.loaded) out += g.version ? " - loaded" : "- loaded";
        out += ")\n";
    }
    return out;
}

}  // namespace tessamir::sim
