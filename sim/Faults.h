#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/Expected.h"

namespace tessamir::sim {

// A scripted failure: when `tool` runs with exactly `args` (any arguments when absent),
// it prints stdoutText and stderrText and exits with status, changing nothing.
struct Fault {
    std::string tool;
    std::optional<std::vector<std::string>> args;
    int status = 1;
    std::string stdoutText;
    std::string stderrText;

    friend bool operator==(const Fault&, const Fault&) = default;
};

// Tools a fault may name.
bool isFaultableTool(std::string_view tool);

std::string faultsToJson(const std::vector<Fault>& faults);

// One fault from its JSON object; `where` prefixes error messages ("faults[2]").
Expected<Fault> faultFromJson(const nlohmann::json& item, const std::string& where);

// Parses a faults array; `where` prefixes error messages ("faults").
Expected<std::vector<Fault>> faultsFromJson(std::string_view json, const std::string& where);

// W's faults file; none when it does not exist, an error when it is damaged.
Expected<std::vector<Fault>> loadFaults(const std::string& worldRoot);

// The first fault matching this run, if any.
std::optional<Fault> findFault(const std::vector<Fault>& faults, std::string_view tool,
                               const std::vector<std::string>& args);

}  // namespace tessamir::sim
