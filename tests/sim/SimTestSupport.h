#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/Worlds.h"

namespace tessamir::simtest {

using testing::demoDescription;
using testing::readFile;
using testing::simBinary;
using testing::TempDir;
using testing::writeFile;
using RunResult = testing::ProgramResult;

// Runs exe with args (argv[0] = exe), standard input from /dev/null, both outputs captured,
// killed after a generous safety limit.
inline RunResult run(const std::string& exe, const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::runProgram(argv, {std::nullopt, extraEnvironment});
}

// Starts exe in the background, outputs to /dev/null unless stdoutFd is given.
inline pid_t spawn(const std::string& exe, const std::vector<std::string>& args, int stdoutFd = -1,
                   const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::startProgram(argv, stdoutFd, extraEnvironment);
}

// waitpid with a safety limit; kills the child when it is exceeded. Returns the raw status.
inline int waitFor(pid_t pid) { return testing::waitForProgram(pid); }

// Whether pid is still running (and not a zombie).
bool isRunning(pid_t pid);

// A world built from a description text in its own temporary folder.
class World : public testing::BuiltWorld {
public:
    explicit World(const std::string& descriptionJson) : BuiltWorld(descriptionJson) {}

    RunResult pluginkit(const std::vector<std::string>& args) const { return run(path("/usr/bin/pluginkit"), args); }
    RunResult qlmanage(const std::vector<std::string>& args) const { return run(path("/usr/bin/qlmanage"), args); }
    RunResult killall(const std::vector<std::string>& args) const { return run(path("/usr/bin/killall"), args); }

    // The tools log, one JSON value per line.
    std::vector<nlohmann::json> toolsLog() const;
};

}  // namespace tessamir::simtest
