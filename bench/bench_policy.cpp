// `tessamir policy check` on a Mac of 5,000 preview extensions with a policy of 500
// elections, beside the listing alone (`tessamir list` of the same world): the check plans
// from that one listing, so it should cost about what the listing costs. The world is built
// by the simulator, whose stand-in executables are hard links to one binary.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "system/process/ProcessRunner.h"
#include "tests/support/Worlds.h"

namespace {

using namespace tessamir;
using Clock = std::chrono::steady_clock;

struct PolicyWorld {
    testing::BuiltWorld built{testing::manyExtensionsDescription({.apps = 2500, .perApp = 2})};
    std::string policy = built.folder().path() + "/fleet.json";

    PolicyWorld() {
        if (!built.ok()) {
            std::fprintf(stderr, "world not built: %s\n", built.buildResult().err.c_str());
            return;
        }
        // Every tenth extension named, alternately used and ignored, and 50 not installed.
        nlohmann::json elections = nlohmann::json::object();
        for (int i = 0; i < 450; ++i)
            elections["com.vendor" + std::to_string(i * 5) + ".preview" + std::to_string(i % 2)] = i % 2 ? "ignore" : "use";
        for (int i = 0; i < 50; ++i) elections["org.absent" + std::to_string(i) + ".preview"] = "ignore";
        std::ofstream(policy) << nlohmann::json{{"tessamirPolicy", 1}, {"elections", elections},
                                                {"removeDerivedDataCopies", true}}
                                     .dump();
    }
};

PolicyWorld& world5000() {
    static PolicyWorld world;
    return world;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Runs alternate, the check first on even iterations, so that a busy moment of the machine
// falls on both; the medians are compared.
void BM_PolicyCheckBesideListing5000(benchmark::State& state) {
    PolicyWorld& world = world5000();
    if (!world.built.ok()) return state.SkipWithError("world not built");
    const auto timed = [](const std::vector<std::string>& args, bool& failed) {
        const auto start = Clock::now();
        auto ran = ProcessRunner::run(TESSAMIR_CLI, args);
        // check exits 3 when the Mac is not in line: a result, not a failure.
        failed |= !ran || (ran->exitStatus != 0 && ran->exitStatus != 3);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    const std::vector<std::string> check{"--system-root", world.built.root(), "policy", "check", world.policy};
    const std::vector<std::string> list{"--system-root", world.built.root(), "list"};
    std::vector<double> checks, lists;
    bool failed = false;
    for (auto _ : state) {
        const bool checkFirst = checks.size() % 2 == 0;
        if (checkFirst) checks.push_back(timed(check, failed));
        lists.push_back(timed(list, failed));
        if (!checkFirst) checks.push_back(timed(check, failed));
    }
    if (failed) return state.SkipWithError("policy check or list failed");
    const double checkMs = median(checks), listMs = median(lists);
    state.counters["check_ms"] = checkMs;
    state.counters["list_ms"] = listMs;
    state.counters["x_of_list"] = checkMs / listMs;
}

BENCHMARK(BM_PolicyCheckBesideListing5000)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
