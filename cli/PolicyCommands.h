#pragma once

#include <string>
#include <vector>

#include "cli/Commands.h"

namespace tessamir::cli {

// Exit status of policy check when the Mac is not in line with the policy.
inline constexpr int kNotCompliant = 3;

// policy check|export|profile|agent ...: the subcommand is the first word.
int policyCommand(const std::vector<std::string>& words, Services& services, Console& console);

}  // namespace tessamir::cli
