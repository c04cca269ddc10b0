#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/DiagnosisSources.h"
#include "platform/SystemRoot.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "system/PlugInKitExecutor.h"

namespace tessamir::cli {

// Where a command talks to the user.
struct Console {
    std::ostream& out;
    std::ostream& err;
    std::istream* in = nullptr;  // answers to confirmations
    bool interactive = false;    // standard input is a terminal: confirmations may be asked
};

// The host a command works on.
struct Services {
    SystemRoot root;
    std::shared_ptr<PlugInKitExecuting> pluginkit;
    std::shared_ptr<ActiveHandlerProbing> probe;
    std::shared_ptr<UserDefaults> defaults;  // where the last repair is kept for undo
    std::shared_ptr<Workspace> workspace;    // opens the system's settings
};

// The real host under root.
Services hostServices(const SystemRoot& root);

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
