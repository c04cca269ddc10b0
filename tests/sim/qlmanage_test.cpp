#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/sim/SimTestSupport.h"

namespace {

using namespace tessamir::simtest;

constexpr const char* kDescription = R"({
  "apps": [
    {"path": "/Applications/Alpha.app", "bundleID": "com.example.alpha", "extensions": [
      {"name": "AlphaPreview", "bundleID": "com.example.alpha.preview", "executable": "AlphaPreview"}]}
  ]
})";

constexpr const char* kExtension = "/Applications/Alpha.app/Contents/PlugIns/AlphaPreview.appex/Contents/MacOS/AlphaPreview";

// Reads from fd until `expected` bytes arrived or the safety limit passed.
std::string readAtLeast(int fd, std::size_t expected) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (out.size() < expected && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

bool endsWithin30s(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (isRunning(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class Qlmanage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(world.buildResult().exitCode, 0) << world.buildResult().err; }
    World world{kDescription};
};

TEST_F(Qlmanage, ResetCommandsPrintTheirLine) {
    const RunResult reset = world.qlmanage({"-r"});
    EXPECT_EQ(reset.exitCode, 0);
    EXPECT_EQ(reset.out, "qlmanage: resetting quicklookd\n");
    EXPECT_EQ(reset.err, "");
    const RunResult cache = world.qlmanage({"-r", "cache"});
    EXPECT_EQ(cache.exitCode, 0);
    EXPECT_EQ(cache.out, "qlmanage: call reset on cache\n");
    EXPECT_EQ(cache.err, "");
}

TEST_F(Qlmanage, UnsupportedArgumentsAreUsageErrors) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "qlmanage: unsupported arguments (expected -r, -r cache or -p FILE...)\n"},
        {{"-x"}, "qlmanage: unsupported arguments (expected -r, -r cache or -p FILE...)\n"},
        {{"-r", "everything"}, "qlmanage: unsupported arguments (expected -r, -r cache or -p FILE...)\n"},
        {{"-p"}, "qlmanage: -p needs at least one file\n"},
    };
    for (const auto& [args, err] : cases) {
        const RunResult r = world.qlmanage(args);
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Qlmanage, PreviewAnnouncesItsFilesAndRunsUntilSignalled) {
    const std::string expected = "Testing Quick Look preview with files:\n\t/tmp/notes.md\n\t/tmp/with blank; and \"quotes\".txt\n";
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        const pid_t pid = spawn(world.path("/usr/bin/qlmanage"),
                                {"-p", "/tmp/notes.md", "/tmp/with blank; and \"quotes\".txt"}, out[1]);
        close(out[1]);
        EXPECT_EQ(readAtLeast(out[0], expected.size()), expected);
        EXPECT_TRUE(isRunning(pid));
        kill(pid, sig);
        const int status = waitFor(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
        close(out[0]);
    }
    EXPECT_EQ(world.toolsLog().back(),
              nlohmann::json({{"tool", "qlmanage"}, {"args", {"-p", "/tmp/notes.md", "/tmp/with blank; and \"quotes\".txt"}}}));
}

TEST_F(Qlmanage, ExtensionProcessSleepsUntilTerminated) {
    const pid_t pid = spawn(world.path(kExtension), {});
    EXPECT_TRUE(isRunning(pid));
    kill(pid, SIGTERM);
    const int status = waitFor(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST_F(Qlmanage, ExtensionProcessWhoseHostIsGoneEndsAtOnce) {
    const RunResult r = run(world.path(kExtension), {}, {"TESSAMIR_SIM_HOST_PID=1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.signal, 0);
}

TEST_F(Qlmanage, ExtensionProcessDiesWithItsHost) {
    // A shell hosts the extension (naming itself as the host), prints the extension's process
    // id and stays its parent as `sleep`. Killing the host must take the extension along,
    // whether the host dies before or after the extension armed its parent-death signal.
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t host = spawn("/bin/sh", {"-c", "TESSAMIR_SIM_HOST_PID=$$ \"$0\" & echo $!; exec sleep 60",
                                         world.path(kExtension)}, out[1]);
    close(out[1]);
    std::string line;
    while (line.find('\n') == std::string::npos) {
        const std::string got = readAtLeast(out[0], 1);
        if (got.empty()) break;
        line += got;
    }
    close(out[0]);
    ASSERT_NE(line.find('\n'), std::string::npos);
    const pid_t extension = static_cast<pid_t>(std::stol(line));
    ASSERT_GT(extension, 1);

    kill(host, SIGKILL);
    waitFor(host);
    EXPECT_TRUE(endsWithin30s(extension));
    if (isRunning(extension)) kill(extension, SIGKILL);
}

}  // namespace
