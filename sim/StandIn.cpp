#include "sim/StandIn.h"

#include <cerrno>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "sim/Errors.h"
#include "sim/Faults.h"
#include "sim/FileIO.h"
#include "sim/WorldLayout.h"

namespace tessamir::sim {

Expected<void> appendToolLog(const std::string& worldRoot, std::string_view tool, const std::vector<std::string>& args) {
    if (auto made = makeDirectories(worldRoot + layout::kLogDir); !made) return made;
    const nlohmann::ordered_json line = {{"tool", std::string(tool)}, {"args", args}};
    // Arguments that are not UTF-8 are logged with U+FFFD in place of the bad bytes.
    return appendRecord(worldRoot + layout::kToolsLog,
                        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

std::optional<ToolResult> beginToolRun(const std::string& worldRoot, std::string_view tool,
                                       const std::vector<std::string>& args) {
    if (auto logged = appendToolLog(worldRoot, tool, args); !logged)
        return failure(tool, kStatusWriteFailed, "cannot record this run in the tools log: " + logged.error().description);
    auto faults = loadFaults(worldRoot);
    if (!faults) return failure(tool, kStatusWorldDamaged, "damaged fault table: " + faults.error().description);
    if (auto fault = findFault(*faults, tool, args))
        return ToolResult{fault->status, fault->stdoutText, fault->stderrText};
    return std::nullopt;
}

ToolResult failure(std::string_view tool, int status, const std::string& message) {
    return ToolResult{status, "", errorLine(tool, message)};
}

int emit(const ToolResult& result) {
    writeAll(STDOUT_FILENO, result.out);
    writeAll(STDERR_FILENO, result.err);
    return result.status;
}

}  // namespace tessamir::sim
