// tessamir-sim: the simulated macOS host in one program. Under its own name it builds and
// refreshes worlds; hard-linked into a world it acts as the tool whose name it bears, and
// inside an .appex bundle as the extension process.
#include <string>
#include <vector>

#include "sim/Errors.h"
#include "sim/ExtensionProcess.h"
#include "sim/FileIO.h"
#include "sim/KillallTool.h"
#include "sim/Paths.h"
#include "sim/PluginkitTool.h"
#include "sim/QlmanageTool.h"
#include "sim/StandIn.h"
#include "sim/WorldBuilder.h"
#include "sim/WorldDescription.h"

namespace {

using namespace tessamir::sim;
using tessamir::writeAll;

constexpr const char* kUsage =
    "usage: tessamir-sim build DESCRIPTION DIR   build a world (DESCRIPTION: a folder with world.json, or a .json file)\n"
    "       tessamir-sim refresh-tools DIR       point the world's tools and extensions at this binary again\n";

int fail(const std::string& message, int status = 1) {
    printError("tessamir-sim", message);
    return status;
}

int runBuilder(const std::vector<std::string>& args, const std::string& self) {
    if (args.size() == 3 && args[0] == "build") {
        auto description = loadWorldDescription(args[1]);
        if (!description) return fail(description.error().description);
        if (auto built = buildWorld(*description, args[2], self); !built) return fail(built.error().description);
        return 0;
    }
    if (args.size() == 2 && args[0] == "refresh-tools") {
        if (auto refreshed = refreshTools(args[1], self); !refreshed) return fail(refreshed.error().description);
        return 0;
    }
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        writeAll(1, kUsage);
        return 0;
    }
    writeAll(2, kUsage);
    return kStatusUsage;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto self = selfExecutable();
    if (!self) return fail(self.error().description, kStatusWorldDamaged);
    if (self->find(".appex/") != std::string::npos) runExtensionProcess();

    const std::string name = baseName(*self);
    if (name != "pluginkit" && name != "qlmanage" && name != "killall") return runBuilder(args, *self);

    const auto world = worldRootOfTool(*self);
    if (!world) return emit(failure(name, kStatusWorldDamaged, world.error().description));
    if (name == "pluginkit") return emit(runPluginkit(*world, args));
    if (name == "killall") return emit(runKillall(*world, args));
    return runQlmanage(*world, args);
}
