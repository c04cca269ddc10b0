#pragma once

// Helpers for tests that run real child processes.

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// True when this process has no child at all, running or unreaped (looked at without
// reaping anything).
inline bool hasNoChildren() {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

}  // namespace tessamir::testing
