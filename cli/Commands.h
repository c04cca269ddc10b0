#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "system/HostServices.h"

namespace tessamir::cli {

// Where a command talks to the user.
struct Console {
    std::ostream& out;
    std::ostream& err;
    std::istream* in = nullptr;  // answers to confirmations
    bool interactive = false;    // standard input is a terminal: confirmations may be asked
};

// The host a command works on (system/HostServices.h).
using tessamir::Services;

// Exit statuses.
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

// Runs one command with its own words; the global options are already applied.
int runCommand(const std::string& command, const std::vector<std::string>& words, Services& services,
               Console& console);

// The whole program: parses argv (without argv[0]), wires the real host, runs the command.
int runTessamir(const std::vector<std::string>& argv, Console& console);

}  // namespace tessamir::cli
