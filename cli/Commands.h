#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Inventory.h"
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
    // Where standard output goes and what the environment says of colour ($NO_COLOR and
    // $TERM, null when unset), from which runTessamir sets colour by --color.
    bool outputIsTerminal = false;
    const char* noColor = nullptr;
    const char* term = nullptr;
    bool colour = false;  // the state marks and stale paths are coloured (never in JSON)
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

// Prints a product message with its description, ending in exactly one line feed.
void printFailure(Console& console, std::string_view prefix, const std::string& description);
// Prints the usage error of command; returns kUsage.
int usageError(Console& console, std::string_view command, const std::string& message);
// Prints a usage error composed already; returns kUsage.
int printedUsageError(Console& console, const std::string& text);
// The registrations listed now, with their apps' names; nothing when the listing fails,
// which is then printed.
std::optional<std::vector<QLExtensionRecord>> listedOrFailure(Services& services, Console& console);

// Runs one command with its own words; the global options are already applied.
int runCommand(const std::string& command, const std::vector<std::string>& words, Services& services,
               Console& console);

// The whole program: parses argv (without argv[0]), wires the real host, runs the command.
int runTessamir(const std::vector<std::string>& argv, Console& console);

}  // namespace tessamir::cli
