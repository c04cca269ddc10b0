#pragma once

// Helpers for tests that run real child processes.

#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/ScriptFake.h"
#include "tests/support/TempDir.h"
#include "tests/system/FakeTool.h"

namespace tessamir::testing {

inline std::string fakeToolPath() {
#ifdef TESSAMIR_FAKE_TOOL
    return TESSAMIR_FAKE_TOOL;
#else
    const char* build = std::getenv("TESSAMIR_BUILD_DIR");
    return std::string(build ? build : ".") + "/tests/system/tessamir_fake_tool";
#endif
}

// The fake tool's settings for one test: every variable is cleared when it starts and
// when it ends, so tests do not leak behaviour into each other.
class FakeToolEnvironment {
public:
    FakeToolEnvironment() { clear(); }
    ~FakeToolEnvironment() { clear(); }
    FakeToolEnvironment(const FakeToolEnvironment&) = delete;
    FakeToolEnvironment& operator=(const FakeToolEnvironment&) = delete;

    void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

private:
    static void clear() {
        for (const char* name : fake_tool::kAllVariables) ::unsetenv(name);
    }
};


// The argv the fake tool recorded; {"<unreadable record>"} when the record is damaged.
inline std::vector<std::string> readArgvRecord(const std::string& path) {
    const std::string record = readFile(path);
    std::vector<std::string> argv;
    std::size_t pos = 0;
    while (pos < record.size()) {
        const std::size_t colon = record.find(':', pos);
        if (colon == std::string::npos) return {"<unreadable record>"};
        const std::size_t length = std::stoul(record.substr(pos, colon - pos));
        if (colon + 1 + length >= record.size() || record[colon + 1 + length] != '\n') return {"<unreadable record>"};
        argv.push_back(record.substr(colon + 1, length));
        pos = colon + 2 + length;
    }
    return argv;
}

inline std::string pattern(unsigned char seed, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = fake_tool::patternByte(seed, i);
    return bytes;
}

inline std::size_t openFdCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// True when no process has the identifier pid any more, or only a zombie that nobody has
// reaped yet (it runs no code).
// A file of /proc read with plain read(2): a stream reading the file of a process that ends
// meanwhile throws. Empty when it cannot be read.
inline std::string readProcFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

inline bool processGone(pid_t pid) {
    const std::string line = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    if (line.empty()) return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Polls processGone for at most limit.
inline bool goneWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!processGone(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The process identifier a script wrote to file, once it is there (0 after 10 s without).
inline pid_t awaitPidFile(const std::string& file) {
    for (int i = 0; i < 5000; ++i) {
        const std::string text = readFile(file);
        if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

// The live processes (zombies left out) whose program, as their first argument names it,
// lies inside folder: the tools and extension processes of a world. folder is used as
// processes see it, absolute and without links.
inline std::vector<pid_t> processesUnder(const std::string& folder) {
    std::error_code failed;
    const std::string prefix = std::filesystem::weakly_canonical(folder, failed).string() + "/";
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string command = readProcFile(entry.path().string() + "/cmdline");
        const std::string program = command.substr(0, command.find('\0'));
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (program.starts_with(prefix) && !processGone(pid)) found.push_back(pid);
    }
    return found;
}

// Polls until no process lies inside folder, for at most limit; true when none is left.
inline bool noProcessUnderWithin(const std::string& folder, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!processesUnder(folder).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// True when this process has no child at all, running or unreaped (looked at without
// reaping anything).
inline bool hasNoChildren() {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

}  // namespace tessamir::testing
