// The Repair screen's responsiveness: the longest pause between two turns of the GUI thread's
// event loop while a file is diagnosed on a 500-extension world, and while a Prefer with 20
// peers runs against stand-in tools that each take 200 ms, against the same window idle; and
// the time from process start to the first shown window, against a minimal Qt program.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "LoopWatch.h"
#include "gui/shell/MainWindow.h"
#include "gui/repair/RepairView.h"
#include "gui/shell/TessamirApp.h"
#include "system/process/ProcessRunner.h"
#include "tests/support/GatedTools.h"
#include "tests/support/Worlds.h"
#include "engine/DiagnosisTask.h"
#include "engine/Inventory.h"
#include "engine/RepairPlan.h"
#include "system/HostServices.h"

namespace {

namespace fs = std::filesystem;
using namespace tessamir;
using Clock = std::chrono::steady_clock;
using bench::LoopWatch;
using bench::runLoopUntil;

// A world built by the simulator from a description, in a temporary folder of its own.
class World {
public:
    explicit World(const nlohmann::json& description) : built_(description) {}
    bool ok() const { return built_.ok(); }
    const std::string& root() const { return built_.root(); }
    std::string file() const { return built_.path(testing::kManyExtensionsFile); }

    // Every run of the tools a repair runs (and of the listing) waits pause first.
    void slowTools(const std::string& pause) {
        tools_ = std::make_unique<testing::GatedTools>(built_.root());
        for (const char* tool : {"pluginkit", "killall", "qlmanage"}) tools_->slow(tool, pause);
    }

private:
    testing::BuiltWorld built_;
    std::unique_ptr<testing::GatedTools> tools_;
};

// 250 apps with two preview extensions each, every one claiming plain text.
World& world500() {
    static World world(testing::manyExtensionsDescription());
    return world;
}

void BM_GuiLoopLongestStallWhileDiagnosing500(benchmark::State& state) {
    World& world = world500();
    if (!world.ok()) return state.SkipWithError("world not built");
    TessamirApp app(hostServices(SystemRoot(world.root())));  // the product's probe timings
    MainWindow* window = app.newWindow();
    runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    RepairScreen& screen = window->repairView()->screen();
    double longest = 0, longestCpu = 0;
    std::size_t claimants = 0;
    for (auto _ : state) {
        LoopWatch watch;
        screen.takeFile(world.file());
        runLoopUntil([&] { return !screen.isDiagnosing(); }, std::chrono::seconds(60));
        // The turns right after the report arrived: the table is laid out and painted.
        runLoopUntil([] { return false; }, std::chrono::milliseconds(100));
        longest = std::max(longest, watch.longestMilliseconds());
        longestCpu = std::max(longestCpu, watch.longestCpuMilliseconds());
        claimants = screen.report() ? screen.report()->claimants.size() : 0;
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_stall_cpu_ms"] = longestCpu;
    state.counters["claimants"] = static_cast<double>(claimants);
}
BENCHMARK(BM_GuiLoopLongestStallWhileDiagnosing500)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the confirmation of the Prefer to the end of its change (the re-diagnosis it starts
// is measured above). A probe without a preview keeps the slow qlmanage out of the diagnosis.
class NoPreview final : public ActiveHandlerProbing {
public:
    ActiveHandlerProbeResult probe(const std::string&, const std::vector<QLExtensionRecord>&, const Cancellation&) override {
        return {{}, {}, true};
    }
};

void BM_GuiLoopLongestStallDuringPrefer20(benchmark::State& state) {
    // 21 extensions claiming plain text: a Prefer ignores 20 peers; every tool waits 200 ms.
    World world(testing::manyExtensionsDescription({.apps = 21, .perApp = 1, .types = {"public.plain-text"}}));
    if (!world.ok()) return state.SkipWithError("world not built");
    world.slowTools("0.2");
    Services services = hostServices(SystemRoot(world.root()));
    services.probe = std::make_shared<NoPreview>();
    TessamirApp app(services);
    MainWindow* window = app.newWindow();
    RepairScreen& screen = window->repairView()->screen();
    runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    double longest = 0;
    std::size_t peers = 0;
    for (auto _ : state) {
        screen.takeFile(world.file());
        runLoopUntil([&] { return !screen.isDiagnosing(); }, std::chrono::seconds(60));
        if (!screen.report() || screen.report()->claimants.empty()) return state.SkipWithError("no claimants");
        screen.selectClaimant(screen.report()->claimants.front().record.bundleID);
        peers = screen.peersOf(*screen.selectedClaimantID()).size();
        {
            LoopWatch watch;
            screen.confirmPrefer(*screen.selectedClaimant());
            runLoopUntil([&] { return !screen.isChanging(); }, std::chrono::seconds(120));
            longest = std::max(longest, watch.longestMilliseconds());
        }
        runLoopUntil([&] { return !screen.waitsForChange() && !screen.isDiagnosing(); }, std::chrono::seconds(60));
        screen.undoLastRepair();  // not measured: puts the world back for the next round
        runLoopUntil([&] { return !screen.isChanging() && !screen.waitsForChange(); }, std::chrono::seconds(120));
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["peers"] = static_cast<double>(peers);
}
BENCHMARK(BM_GuiLoopLongestStallDuringPrefer20)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GuiLoopLongestStallIdle(benchmark::State& state) {
    World& world = world500();
    if (!world.ok()) return state.SkipWithError("world not built");
    TessamirApp app(hostServices(SystemRoot(world.root())));
    app.newWindow();
    runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    double longest = 0, longestCpu = 0;
    for (auto _ : state) {
        LoopWatch watch;
        runLoopUntil([] { return false; }, std::chrono::milliseconds(1500));
        longest = std::max(longest, watch.longestMilliseconds());
        longestCpu = std::max(longestCpu, watch.longestCpuMilliseconds());
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_stall_cpu_ms"] = longestCpu;
}
BENCHMARK(BM_GuiLoopLongestStallIdle)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// From spawning the program to its exit right after its first window showed.
void startUntilShown(benchmark::State& state, const std::string& program, const std::vector<std::string>& args) {
    for (auto _ : state) {
        const auto ran = ProcessRunner::run(program, args);
        if (!ran || ran->exitStatus != 0) return state.SkipWithError("the program did not start");
    }
}

void BM_StartToFirstWindowTessamir(benchmark::State& state) {
    World& world = world500();
    if (!world.ok()) return state.SkipWithError("world not built");
    startUntilShown(state, TESSAMIR_APP, {"--quit-when-shown", "--system-root", world.root()});
}
BENCHMARK(BM_StartToFirstWindowTessamir)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartToFirstWindowMinimalQt(benchmark::State& state) { startUntilShown(state, MINIMAL_QT_WINDOW, {}); }
BENCHMARK(BM_StartToFirstWindowMinimalQt)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three programs side by side, alternating, so that a busy moment of the machine falls
// on each: the application against the minimal program with the same kinds of parts, and
// against the empty window.
double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_StartToFirstWindowBesideMinimalPrograms(benchmark::State& state) {
    World& world = world500();
    if (!world.ok()) return state.SkipWithError("world not built");
    const auto timed = [](const std::string& program, const std::vector<std::string>& args) {
        const auto start = Clock::now();
        const auto ran = ProcessRunner::run(program, args);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return ran && ran->exitStatus == 0 ? ms : -1.0;
    };
    std::vector<double> ours, parts, empty;
    for (auto _ : state) {
        ours.push_back(timed(TESSAMIR_APP, {"--quit-when-shown", "--system-root", world.root()}));
        parts.push_back(timed(MINIMAL_QT_PARTS, {}));
        empty.push_back(timed(MINIMAL_QT_WINDOW, {}));
        if (ours.back() < 0 || parts.back() < 0 || empty.back() < 0) return state.SkipWithError("a program did not start");
    }
    state.counters["tessamir_ms"] = medianOf(ours);
    state.counters["same_parts_ms"] = medianOf(parts);
    state.counters["empty_window_ms"] = medianOf(empty);
    state.counters["x_of_same_parts"] = medianOf(ours) / medianOf(parts);
}
BENCHMARK(BM_StartToFirstWindowBesideMinimalPrograms)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cancelAllDiagnoses(std::chrono::seconds(1));
    return 0;
}
