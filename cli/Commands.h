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
    // Set by a front end whose process ends with the command (never by tests): called with
    // the exit status once a command's output is written, it finishes and checks the output
    // and may end the process there, without tearing down what the process is about to lose.
    void (*finish)(int status) = nullptr;
};

// How a command that holds much (a report, an inventory) ends: through console.finish when
// set, which need not return; otherwise, or when it returns, status.
int finishCommand(Console& console, int status);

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
