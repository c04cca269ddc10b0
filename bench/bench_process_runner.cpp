// The process runner next to the least a program can do to start a tool and collect its
// output, to show what the runner's pipes, poll loop and bookkeeping cost.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "system/process/ProcessRunner.h"

extern char** environ;

namespace {

constexpr const char* kTrue = "/bin/true";
constexpr const char* kHead = "/usr/bin/head";
constexpr std::size_t kCaptureBytes = 64u << 20;
const std::string kCaptureCount = std::to_string(kCaptureBytes);

void runnerTrue(benchmark::State& state) {
    for (auto _ : state) {
        auto ran = tessamir::ProcessRunner::run(kTrue, {});
        if (!ran || ran->exitStatus != 0) state.SkipWithError("run failed");
        benchmark::DoNotOptimize(ran);
    }
}

void bareSpawnTrue(benchmark::State& state) {
    char* argv[] = {const_cast<char*>(kTrue), nullptr};
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, kTrue, nullptr, nullptr, argv, environ) != 0) state.SkipWithError("spawn failed");
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        benchmark::DoNotOptimize(status);
    }
}

void runnerCapture64MiB(benchmark::State& state) {
    for (auto _ : state) {
        auto ran = tessamir::ProcessRunner::run(kHead, {"-c", kCaptureCount, "/dev/zero"});
        if (!ran || ran->standardOutput.size() != kCaptureBytes) state.SkipWithError("capture failed");
        benchmark::DoNotOptimize(ran);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCaptureBytes));
}

void barePipeCapture64MiB(benchmark::State& state) {
    std::string count = kCaptureCount;
    char* argv[] = {const_cast<char*>(kHead), const_cast<char*>("-c"), count.data(),
                    const_cast<char*>("/dev/zero"), nullptr};
    for (auto _ : state) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) state.SkipWithError("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        pid_t pid;
        if (posix_spawn(&pid, kHead, &actions, nullptr, argv, environ) != 0) state.SkipWithError("spawn failed");
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string out;
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        if (out.size() != kCaptureBytes) state.SkipWithError("capture failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCaptureBytes));
}

}  // namespace

// Wall time: the work happens in the child, which the calling thread's CPU time misses.
BENCHMARK(bareSpawnTrue)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(runnerTrue)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(barePipeCapture64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(runnerCapture64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);
