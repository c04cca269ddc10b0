#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Expected.h"

namespace tessamir::sim {

// Exit statuses shared by the stand-in tools.
inline constexpr int kStatusUsage = 64;          // bad command line
inline constexpr int kStatusWorldDamaged = 70;  // registry, faults or world layout unusable
inline constexpr int kStatusWriteFailed = 74;   // the registry or the tools log could not be written

// What a stand-in run prints and returns.
struct ToolResult {
    int status = 0;
    std::string out;
    std::string err;
};

// Appends {"tool":TOOL,"args":[...]} and a line feed to W's tools log in one write.
Expected<void> appendToolLog(const std::string& worldRoot, std::string_view tool, const std::vector<std::string>& args);

// What every stand-in does first: record the run, then look for a matching fault. Returns
// the result that ends the run here (the fault's, or an error about the world), else nothing.
std::optional<ToolResult> beginToolRun(const std::string& worldRoot, std::string_view tool,
                                       const std::vector<std::string>& args);

// An error result "TOOL: MESSAGE\n".
ToolResult failure(std::string_view tool, int status, const std::string& message);

// Writes the result's texts to standard output and error; returns its status.
int emit(const ToolResult& result);

}  // namespace tessamir::sim
