#include "sim/QlmanageTool.h"

#include "sim/Generators.h"
#include "sim/PreviewSession.h"
#include "sim/StandIn.h"

namespace tessamir::sim {
namespace {

constexpr const char* kTool = "qlmanage";

}  // namespace

int runQlmanage(const std::string& worldRoot, const std::vector<std::string>& args) {
    if (auto ended = beginToolRun(worldRoot, kTool, args)) return emit(*ended);
    if (args == std::vector<std::string>{"-r"}) return emit({0, "qlmanage: resetting quicklookd\n", ""});
    if (args == std::vector<std::string>{"-r", "cache"}) return emit({0, "qlmanage: call reset on cache\n", ""});
    if (args == std::vector<std::string>{"-m", "plugins"}) {
        auto generators = loadGenerators(worldRoot);
        if (!generators) return emit(failure(kTool, kStatusWorldDamaged, generators.error().description));
        return emit({0, generatorListingText(*generators), ""});
    }
    if (!args.empty() && args[0] == "-p") {
        const std::vector<std::string> files(args.begin() + 1, args.end());
        if (files.empty()) return emit(failure(kTool, kStatusUsage, "-p needs at least one file"));
        return runPreviewSession(worldRoot, files);
    }
    return emit(failure(kTool, kStatusUsage, "unsupported arguments (expected -r, -r cache or -p FILE...)"));
}

}  // namespace tessamir::sim
