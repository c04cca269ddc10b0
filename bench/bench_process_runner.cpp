// The process runner next to the least a program can do to start a tool and collect its
// output, to show what the runner's pipes, poll loop and bookkeeping cost.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One stream of exactly the product's cap (256 MiB; argument 0), or one that never ends
// (argument 1), stopped past it: what the process's peak resident memory grows by while it is
// read. Run alone (--benchmark_filter), since the peak is the process's.
void runnerCaptureAtTheCap(benchmark::State& state) {
    const std::size_t cap = tessamir::kToolOutputCap;
    const bool endless = state.range(0) == 1;
    const long before = peakResidentKiB();
    std::size_t held = 0;
    for (auto _ : state) {
        auto ran = endless ? tessamir::ProcessRunner::run("/bin/cat", {"/dev/zero"}, tessamir::RunLimits{.outputCap = cap})
                           : tessamir::ProcessRunner::run(kHead, {"-c", std::to_string(cap), "/dev/zero"},
                                                          tessamir::RunLimits{.outputCap = cap});
        if (endless ? ran.hasValue() : (!ran || ran->standardOutput.size() != cap)) state.SkipWithError("capture failed");
        if (ran) held = ran->standardOutput.capacity();
        benchmark::DoNotOptimize(ran);
    }
    if (!endless) state.counters["held_MiB"] = static_cast<double>(held) / (1 << 20);
    state.counters["cap_MiB"] = static_cast<double>(cap >> 20);
    state.counters["peak_growth_MiB"] = static_cast<double>(peakResidentKiB() - before) / 1024.0;
}

// The product's resident memory: a tool's start must not grow with it.
class Ballast {
public:
    explicit Ballast(std::size_t megabytes) : bytes_(megabytes << 20) {
        std::memset(bytes_.data(), 1, bytes_.size());  // resident, not merely reserved
        benchmark::DoNotOptimize(bytes_.data());
    }

private:
    std::vector<char> bytes_;
};

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double microsecondsOf(void (*work)()) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void runTrueOnce() {
    auto ran = tessamir::ProcessRunner::run(kTrue, {});
    benchmark::DoNotOptimize(ran);
}

void posixSpawnTrueOnce() {
    char* argv[] = {const_cast<char*>(kTrue), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, kTrue, nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
}

// run(/bin/true) beside a bare posix_spawn of it, with the product holding range(0) MB more:
// alternately, each first on every other iteration, so a busy moment falls on both; the
// medians are compared.
void BM_RunTrueBesidePosixSpawn(benchmark::State& state) {
    Ballast ballast(static_cast<std::size_t>(state.range(0)));
    std::vector<double> runs, spawns;
    for (auto _ : state) {
        const bool runFirst = runs.size() % 2 == 0;
        if (runFirst) runs.push_back(microsecondsOf(runTrueOnce));
        spawns.push_back(microsecondsOf(posixSpawnTrueOnce));
        if (!runFirst) runs.push_back(microsecondsOf(runTrueOnce));
    }
    state.counters["resident_mb"] = residentMegabytes();
    state.counters["run_us"] = median(runs);
    state.counters["posix_spawn_us"] = median(spawns);
    state.counters["x_of_posix_spawn"] = median(runs) / median(spawns);
}

}  // namespace

// Wall time: the work happens in the child, which the calling thread's CPU time misses.
BENCHMARK(bareSpawnTrue)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(runnerTrue)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(barePipeCapture64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(runnerCapture64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(runnerCaptureAtTheCap)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunTrueBesidePosixSpawn)->Arg(0)->Arg(20)->Arg(130)->Iterations(1500)->UseRealTime()->Unit(benchmark::kMillisecond);
