#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessamir::simtest {

// The built tessamir-sim and the demo description in the source tree.
std::string simBinary();
std::string demoDescription();

// How a child ended and what it printed.
struct RunResult {
    int exitCode = -1;  // -1 when it died by a signal
    int signal = 0;     // the signal that ended it, else 0
    std::string out;
    std::string err;
};

// Runs exe with args (argv[0] = exe), standard input from /dev/null, both outputs captured.
// A child still running after a generous safety limit is killed, so a hang fails the test
// instead of blocking the suite.
RunResult run(const std::string& exe, const std::vector<std::string>& args,
              const std::vector<std::string>& extraEnvironment = {});

// Starts exe in the background, outputs to /dev/null unless stdoutFd is given.
pid_t spawn(const std::string& exe, const std::vector<std::string>& args, int stdoutFd = -1,
            const std::vector<std::string>& extraEnvironment = {});

// waitpid with a safety limit; kills the child when it is exceeded. Returns the raw status.
int waitFor(pid_t pid);

// Whether pid is still running (and not a zombie).
bool isRunning(pid_t pid);

// A fresh folder under base, removed with its contents at the end of the scope.
class TempDir {
public:
    explicit TempDir(const std::string& base = "/tmp");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// A world built from a description text in its own temporary folder.
class World {
public:
    explicit World(const std::string& descriptionJson);

    const std::string& root() const { return root_; }
    std::string path(const std::string& inWorld) const { return root_ + inWorld; }

    RunResult pluginkit(const std::vector<std::string>& args) const { return run(path("/usr/bin/pluginkit"), args); }
    RunResult qlmanage(const std::vector<std::string>& args) const { return run(path("/usr/bin/qlmanage"), args); }
    RunResult killall(const std::vector<std::string>& args) const { return run(path("/usr/bin/killall"), args); }

    // The tools log, one JSON value per line.
    std::vector<nlohmann::json> toolsLog() const;

    // The builder's result; the world exists only when it succeeded.
    const RunResult& buildResult() const { return build_; }

private:
    TempDir dir_;
    std::string root_;
    RunResult build_;
};

}  // namespace tessamir::simtest
