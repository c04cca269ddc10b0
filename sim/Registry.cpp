#include "sim/Registry.h"

#include <nlohmann/json.hpp>

#include "sim/Errors.h"
#include "sim/FileIO.h"
#include "sim/WorldLayout.h"

namespace tessamir::sim {
namespace {

using nlohmann::json;

}  // namespace

std::string_view electionWord(Election election) {
    return election == Election::use ? "use" : "ignore";
}

std::optional<Election> electionFromWord(std::string_view word) {
    if (word == "use") return Election::use;
    if (word == "ignore") return Election::ignore;
    return std::nullopt;
}

std::string registryToJson(const Registry& registry) {
    using ojson = nlohmann::ordered_json;
    ojson regs = ojson::array();
    for (const Registration& r : registry.registrations) {
        regs.push_back({{"bundleID", r.bundleID},
                        {"version", r.version},
                        {"path", r.path},
                        {"extensionPoint", r.extensionPoint},
                        {"uuid", r.uuid},
                        {"registeredAt", r.registeredAt}});
    }
    ojson elections = ojson::object();
    for (const auto& [id, election] : registry.elections) elections[id] = electionWord(election);
    const ojson doc = {{"registrations", regs}, {"elections", elections}};
    return doc.dump(2, ' ', false, ojson::error_handler_t::replace) + "\n";
}

Expected<Registry> registryFromJson(std::string_view text) {
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return simError("not valid JSON");
    if (!doc.is_object() || !doc.contains("registrations") || !doc["registrations"].is_array())
        return simError("no \"registrations\" array");
    Registry registry;
    std::size_t index = 0;
    for (const json& item : doc["registrations"]) {
        const std::string where = "registrations[" + std::to_string(index++) + "]";
        if (!item.is_object()) return simError(where + " is not an object");
        Registration r;
        const std::pair<const char*, std::string*> fields[] = {
            {"bundleID", &r.bundleID},     {"version", &r.version}, {"path", &r.path},
            {"extensionPoint", &r.extensionPoint}, {"uuid", &r.uuid}, {"registeredAt", &r.registeredAt}};
        for (const auto& [key, target] : fields) {
            const auto it = item.find(key);
            if (it == item.end() || !it->is_string()) return simError(where + "." + key + " is missing or not a string");
            *target = it->get<std::string>();
        }
        registry.registrations.push_back(std::move(r));
    }
    if (doc.contains("elections")) {
        const json& elections = doc["elections"];
        if (!elections.is_object()) return simError("\"elections\" is not an object");
        for (const auto& [id, value] : elections.items()) {
            const auto election = value.is_string() ? electionFromWord(value.get<std::string>()) : std::nullopt;
            if (!election) return simError("election of " + id + " is not \"use\" or \"ignore\"");
            registry.elections[id] = *election;
        }
    }
    return registry;
}

Expected<Registry> loadRegistry(const std::string& worldRoot) {
    const std::string path = worldRoot + layout::kRegistry;
    auto text = readFile(path);
    if (!text) return simError("cannot read the plug-in registry: " + text.error().description, text.error().code);
    auto registry = registryFromJson(*text);
    if (!registry) return simError("damaged plug-in registry " + path + ": " + registry.error().description);
    return registry;
}

Expected<void> saveRegistry(const std::string& worldRoot, const Registry& registry) {
    return writeFileAtomic(worldRoot + layout::kRegistry, registryToJson(registry));
}

}  // namespace tessamir::sim
