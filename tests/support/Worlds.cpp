#include "tests/support/Worlds.h"

#include <cstdlib>

namespace tessamir::testing {
namespace {

std::string fromEnvironment(const char* variable, const std::string& suffix, const char* fallback) {
    const char* value = std::getenv(variable);
    return value && *value ? value + suffix : fallback;
}

}  // namespace

std::string simBinary() {
    return fromEnvironment("TESSAMIR_BUILD_DIR", "/sim/tessamir-sim", TESSAMIR_SUPPORT_SIM);
}

std::string demoDescription() {
    return fromEnvironment("TESSAMIR_SOURCE_DIR", "/sim/worlds/demo", TESSAMIR_SUPPORT_DEMO_WORLD);
}

BuiltWorld::BuiltWorld(const std::string& descriptionText) : BuiltWorld(Source::Text, descriptionText) {}

BuiltWorld::BuiltWorld(Source source, const std::string& description) : root_(dir_.file("world")) {
    std::string file = description;
    if (source == Source::Text) {
        file = dir_.file("description.json");
        writeFile(file, description);
    }
    // A large world takes a while to write out on a busy machine.
    build_ = runProgram({simBinary(), "build", file, root_}, {.timeLimit = std::chrono::minutes(5)});
}

nlohmann::json manyExtensionsDescription(const ManyExtensions& shape) {
    nlohmann::json description = {{"apps", nlohmann::json::array()}};
    for (int a = 0; a < shape.apps; ++a) {
        const std::string vendor = "com.vendor" + std::to_string(a);
        nlohmann::json app = {{"path", "/Applications/Vendor" + std::to_string(a) + ".app"},
                              {"bundleID", vendor},
                              {"extensions", nlohmann::json::array()}};
        nlohmann::json types = shape.types;
        if (shape.ownTypes) {
            app["plistFormat"] = a % 2 ? "binary" : "xml";
            app["exportedTypes"] = {{{"identifier", vendor + ".doc"},
                                     {"conformsTo", {"public.plain-text"}},
                                     {"extensions", {"v" + std::to_string(a)}}}};
            types.insert(types.begin(), vendor + ".doc");
        }
        for (int e = 0; e < shape.perApp; ++e) {
            nlohmann::json extension = {{"name", "Preview" + std::to_string(e)},
                                        {"bundleID", vendor + ".preview" + std::to_string(e)},
                                        {"contentTypes", types}};
            if (shape.ownTypes) extension["plistFormat"] = (a * shape.perApp + e) % 2 ? "binary" : "xml";
            app["extensions"].push_back(extension);
        }
        description["apps"].push_back(app);
    }
    description["files"] = {{{"path", kManyExtensionsFile}, {"text", "hello\n"}}};
    return description;
}

}  // namespace tessamir::testing
