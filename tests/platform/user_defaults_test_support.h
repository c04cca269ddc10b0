#pragma once

// Shared by the tests of the defaults store and of what is stored in it: a fresh folder,
// file bytes, and the helper program (user_defaults_tool.cpp) that saves into the same
// domain file from a second process.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace tessamir::testing {

using DefaultsTempDir = TempDir;  // the name these tests use

inline std::string readBytes(const std::string& path) { return readFile(path); }

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Names of the save's temporary files beside the domain file (FILE.tmp-XXXXXX).
inline std::vector<std::string> temporariesBeside(const std::string& file) {
    const std::filesystem::path domain(file);
    const std::string prefix = domain.filename().string() + ".tmp-";
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(domain.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) found.push_back(name);
    }
    return found;
}

namespace user_defaults_tool {

// spin FILE KEY SIZE: saves KEY as SIZE bytes, all equal to the round number modulo 251,
// round after round until killed, writing one byte to standard output after each save.
inline constexpr const char* kSpin = "spin";
inline constexpr unsigned kSpinModulus = 251;

// rounds FILE KEY N [DATA_KEY DATA]: N times sets KEY to the string "KEY:i" and reads it
// back (exit 4 when it reads anything else, as a lost update would show), and when given
// also saves DATA's bytes as <data> under DATA_KEY. Exit 0 when all went well.
inline constexpr const char* kRounds = "rounds";

inline std::string roundValue(const std::string& key, int round) { return key + ":" + std::to_string(round); }

inline std::string path() {
#ifdef TESSAMIR_USER_DEFAULTS_TOOL
    return TESSAMIR_USER_DEFAULTS_TOOL;
#else
    const char* build = std::getenv("TESSAMIR_BUILD_DIR");
    return std::string(build ? build : ".") + "/tests/platform/tessamir_user_defaults_tool";
#endif
}

// A running helper, killed and reaped when the handle goes before it was waited for.
class Process {
public:
    // Starts the helper with args; with captureStdout its standard output is a pipe whose
    // read end is stdoutFd().
    explicit Process(const std::vector<std::string>& args, bool captureStdout = false) {
        int fds[2] = {-1, -1};
        if (captureStdout && ::pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
        std::vector<std::string> argv{path()};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = startProgram(argv, fds[1]);
        if (fds[1] >= 0) ::close(fds[1]);
        stdoutFd_ = fds[0];
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (stdoutFd_ >= 0) ::close(stdoutFd_);
    }

    bool started() const { return pid_ > 0; }
    int stdoutFd() const { return stdoutFd_; }

    void kill(int signal) const {
        if (pid_ > 0) ::kill(pid_, signal);
    }

    // Reaps the helper; its wait status (-1 when it was not running).
    int wait() {
        const int status = waitForProgram(pid_);
        pid_ = -1;
        return status;
    }

    // Reaps the helper; true when it exited with status 0.
    bool succeeded() {
        const int status = wait();
        return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
};

}  // namespace user_defaults_tool
}  // namespace tessamir::testing
