// The diagnosis's own work against the files and child processes it waits on.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/AppNames.h"
#include "engine/ContentTypes.h"
#include "engine/Diagnosis.h"
#include "platform/TypeCatalog.h"
#include "system/host/ActiveHandlerProbe.h"
#include "system/host/DiagnosisHostReal.h"
#include "system/host/PlugInKitExecutor.h"
#include "system/process/ProcessRunner.h"
#include "tests/support/Worlds.h"

namespace {

namespace fs = std::filesystem;
using namespace tessamir;
using Clock = std::chrono::steady_clock;

// A world of `apps` apps with `perApp` preview extensions each, built by the simulator.
class World {
public:
    World(int apps, int perApp)
        : built_(testing::manyExtensionsDescription({.apps = apps, .perApp = perApp, .ownTypes = true})) {
        if (!built_.ok()) std::fprintf(stderr, "world not built: %s\n", built_.buildResult().err.c_str());
    }
    bool ok() const { return built_.ok(); }
    SystemRoot root() const { return SystemRoot(built_.root()); }
    const std::string& rootDir() const { return built_.root(); }
    std::string file() const { return built_.path(testing::kManyExtensionsFile); }

private:
    testing::BuiltWorld built_;
};

World& world500() {
    static World world(250, 2);
    return world;
}

std::vector<QLExtensionRecord> records(const World& world) {
    RealPlugInKitExecutor pluginkit(world.root());
    auto listing = pluginkit.listPreviewExtensions();
    return listing ? parsePluginkitOutput(*listing) : std::vector<QLExtensionRecord>{};
}

// The floor: the existence check and the bytes of the same Info.plist files, nothing decoded.
std::size_t readSameInfoPlistBytes(const World& world, const std::vector<QLExtensionRecord>& inventory) {
    std::string buffer;
    std::size_t total = 0;
    for (const auto& record : inventory) {
        const std::string bundle = world.root().path(*record.path);
        std::string file = bundle + "/Contents/Info.plist";
        struct stat info;
        if (::stat(file.c_str(), &info) != 0) file = bundle + "/Info.plist";
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::fstat(fd, &info) == 0) {
            buffer.resize(static_cast<std::size_t>(info.st_size));
            total += static_cast<std::size_t>(::read(fd, buffer.data(), buffer.size()));
        }
        ::close(fd);
    }
    return total;
}

template <typename Work>
double millisecondsPerRun(int runs, const Work& work) {
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i) work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs;
}

void BM_BuildSupportedTypesTable500(benchmark::State& state) {
    World& world = world500();
    if (!world.ok()) return state.SkipWithError("world not built");
    const auto inventory = records(world);
    const auto bundles = realBundleFiles(world.root());
    for (auto _ : state) benchmark::DoNotOptimize(buildSupportedTypesTable(inventory, *bundles));
    state.counters["bundles"] = static_cast<double>(inventory.size());
    // Side by side, in the same conditions: the table against bare reads of the same files.
    const double table = millisecondsPerRun(20, [&] { benchmark::DoNotOptimize(buildSupportedTypesTable(inventory, *bundles)); });
    const double bare = millisecondsPerRun(20, [&] { benchmark::DoNotOptimize(readSameInfoPlistBytes(world, inventory)); });
    state.counters["x_of_bare_reads"] = table / bare;
}

// The apps' names a diagnosis reads beside the declarations (250 apps, 2 extensions each),
// and what they cost against the supported-types table of the same 500 bundles.
void BM_NameApps500(benchmark::State& state) {
    World& world = world500();
    if (!world.ok()) return state.SkipWithError("world not built");
    const auto inventory = records(world);
    const auto bundles = realBundleFiles(world.root());
    for (auto _ : state) {
        std::vector<QLExtensionRecord> named = inventory;
        nameApps(named, *bundles);
        benchmark::DoNotOptimize(named);
    }
    const double names = millisecondsPerRun(20, [&] {
        std::vector<QLExtensionRecord> named = inventory;
        nameApps(named, *bundles);
        benchmark::DoNotOptimize(named);
    });
    const double table = millisecondsPerRun(20, [&] { benchmark::DoNotOptimize(buildSupportedTypesTable(inventory, *bundles)); });
    state.counters["x_of_supported_types_table"] = names / table;
}

void BM_ReadSameInfoPlistBytes500(benchmark::State& state) {
    World& world = world500();
    if (!world.ok()) return state.SkipWithError("world not built");
    const auto inventory = records(world);
    for (auto _ : state) benchmark::DoNotOptimize(readSameInfoPlistBytes(world, inventory));
}

// The same table built by Python's plistlib over the same bundles (bench/plistlib_supported_types.py),
// timed inside Python so that the interpreter's start does not count.
void BM_PythonPlistlibSupportedTypes500(benchmark::State& state) {
    World& world = world500();
    if (!world.ok()) return state.SkipWithError("world not built");
    double pythonMs = 0;
    for (auto _ : state) {
        auto ran = ProcessRunner::run("/usr/bin/env", {"python3", TESSAMIR_PLISTLIB_PEER, world.rootDir(), "10"});
        if (!ran || ran->exitStatus != 0) return state.SkipWithError("python3 with plistlib is not available");
        pythonMs = std::stod(ran->standardOutput);
        state.SetIterationTime(pythonMs / 1000.0);
    }
    const auto inventory = records(world);
    const auto bundles = realBundleFiles(world.root());
    const double table = millisecondsPerRun(20, [&] { benchmark::DoNotOptimize(buildSupportedTypesTable(inventory, *bundles)); });
    state.counters["product_ms"] = table;
    state.counters["product_speedup_x"] = pythonMs / table;
}

void BM_LoadTypeCatalog200Apps(benchmark::State& state) {
    static World world(200, 0);
    if (!world.ok()) return state.SkipWithError("world not built");
    for (auto _ : state) benchmark::DoNotOptimize(loadTypeCatalog(world.root()));
}

// Times what the diagnosis spends waiting on a source of child processes.
class TimedListing final : public ExtensionListing {
public:
    explicit TimedListing(SystemRoot root) : inner_(std::move(root)) {}
    Expected<std::string> listPreviewExtensions() override {
        const auto start = Clock::now();
        auto result = inner_.listPreviewExtensions();
        waited += Clock::now() - start;
        return result;
    }
    Clock::duration waited{};

private:
    RealPlugInKitExecutor inner_;
};

class TimedProbe final : public ActiveHandlerProbing {
public:
    TimedProbe(SystemRoot root, ProbeTimings timings) : inner_(std::move(root), timings) {}
    ActiveHandlerProbeResult probe(const std::string& file, const std::vector<QLExtensionRecord>& records,
                                   const Cancellation& cancellation) override {
        const auto start = Clock::now();
        auto result = inner_.probe(file, records, cancellation);
        waited += Clock::now() - start;
        return result;
    }
    Clock::duration waited{};

private:
    RealActiveHandlerProbe inner_;
};

// A whole diagnosis of a file claimed by all 500 extensions, with the probe's pauses set to
// zero: "own" is everything but pluginkit, qlmanage and ps.
void BM_Diagnose500WithoutPauses(benchmark::State& state) {
    World& world = world500();
    if (!world.ok()) return state.SkipWithError("world not built");
    const ProbeTimings noPauses{std::chrono::nanoseconds(0), std::chrono::nanoseconds(0), std::chrono::milliseconds(1),
                                std::chrono::milliseconds(500), std::chrono::milliseconds(500), std::chrono::seconds(1)};
    Clock::duration total{}, children{};
    for (auto _ : state) {
        auto listing = std::make_shared<TimedListing>(world.root());
        auto probe = std::make_shared<TimedProbe>(world.root(), noPauses);
        const auto start = Clock::now();
        auto report = diagnoseNow(world.file(), realDiagnosisHost(world.root(), listing, probe));
        total += Clock::now() - start;
        children += listing->waited + probe->waited;
        benchmark::DoNotOptimize(report);
    }
    const double n = static_cast<double>(state.iterations());
    const double ownMs = std::chrono::duration<double, std::milli>(total - children).count() / n;
    const double childMs = std::chrono::duration<double, std::milli>(children).count() / n;
    // The product pauses 0.8 s, and 0.4 s more when the first process read finds nothing.
    const double withPausesMs = ownMs + childMs + 800.0;
    state.counters["own_ms"] = ownMs;
    state.counters["children_ms"] = childMs;
    state.counters["own_share_of_real_%"] = 100.0 * ownMs / withPausesMs;
}

// The demo world, built once for the report benchmarks.
class DemoWorld {
public:
    bool ok() const { return built_.ok(); }
    const std::string& root() const { return built_.root(); }
    std::string notes() const { return testing::demoDocument(built_, "notes.md"); }

private:
    testing::BuiltWorld built_ = testing::BuiltWorld::demo();
};

DemoWorld& demoWorld() {
    static DemoWorld world;
    return world;
}

// `tessamir report notes.md` on the demo world, the whole program with the product's
// timings: beyond_pauses_ms is what it takes beyond the probe's 0.8 s settle (the serving
// extension is seen on the first read, so there is no second pause).
void BM_ReportDemoWorld(benchmark::State& state) {
    DemoWorld& world = demoWorld();
    if (!world.ok()) return state.SkipWithError("world not built");
    Clock::duration total{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto ran = ProcessRunner::run(TESSAMIR_CLI, {"--system-root", world.root(), "report", world.notes()});
        total += Clock::now() - start;
        if (!ran || ran->exitStatus != 0) return state.SkipWithError("report failed");
    }
    const double ms = std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
    state.counters["beyond_pauses_ms"] = ms - 800.0;
}

// The baseline beside it: what the report cannot do without, the listing and one process
// list read, each a tool run of its own.
void BM_ReportFloorListingAndProcessList(benchmark::State& state) {
    DemoWorld& world = demoWorld();
    if (!world.ok()) return state.SkipWithError("world not built");
    const SystemRoot root(world.root());
    RealPlugInKitExecutor pluginkit(root);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pluginkit.listPreviewExtensions());
        benchmark::DoNotOptimize(ProcessRunner::run(root.ps(), {"auxww"}));
    }
}

// The preview tool's start and stop as the probe does it, with no settle: start, kill the
// group, wait on the tool.
void BM_ProbeWithoutPausesDemoWorld(benchmark::State& state) {
    DemoWorld& world = demoWorld();
    if (!world.ok()) return state.SkipWithError("world not built");
    ProbeTimings noPauses;
    noPauses.settle = std::chrono::nanoseconds(0);
    noPauses.secondReadPause = std::chrono::nanoseconds(0);
    RealActiveHandlerProbe probe(SystemRoot(world.root()), noPauses);
    const std::vector<QLExtensionRecord> none;
    for (auto _ : state) benchmark::DoNotOptimize(probe.probe(world.notes(), none, Cancellation()));
}

World& world1000() {
    static World world(500, 2);
    return world;
}

// One CLI command on the world of 1,000 claimants (every extension declares
// public.plain-text, the file's own type), without the probe: the whole program.
void cliOn1000(benchmark::State& state, const char* command) {
    World& world = world1000();
    if (!world.ok()) return state.SkipWithError("world not built");
    for (auto _ : state) {
        auto ran = ProcessRunner::run(TESSAMIR_CLI, {"--system-root", world.rootDir(), command, "--no-probe", world.file()});
        if (!ran || ran->exitStatus != 0) return state.SkipWithError("the command failed");
        benchmark::DoNotOptimize(ran->standardOutput.size());
    }
}

// explain beside its baseline, report of the same world.
void BM_Report1000ClaimantsNoProbe(benchmark::State& state) { cliOn1000(state, "report"); }
void BM_Explain1000ClaimantsNoProbe(benchmark::State& state) { cliOn1000(state, "explain"); }

BENCHMARK(BM_Report1000ClaimantsNoProbe)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Explain1000ClaimantsNoProbe)->Unit(benchmark::kMillisecond)->Iterations(20);

// `tessamir report` on a world of `extensions` preview extensions (two per app, every one
// claiming the file), beside its floor: a shell script that runs the same listing, sleeps the
// probe's settle and reads the process list once. Runs alternate, report first on even
// iterations, so that a busy moment of the machine falls on both; the medians are compared.
World& worldOf(int extensions) {
    static World w50(25, 2), w5000(2500, 2);
    if (extensions == 50) return w50;
    if (extensions == 5000) return w5000;
    return world500();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

template <typename Work>
double millisecondsOf(const Work& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr const char* kFloorScript =
    "\"$1/usr/bin/pluginkit\" -m -D -p com.apple.quicklook.preview -A -v >/dev/null\n"
    "sleep 0.8\n"
    "\"$1/bin/ps\" auxww >/dev/null\n";

void BM_ReportBesideFloor(benchmark::State& state) {
    const int extensions = static_cast<int>(state.range(0));
    World& world = worldOf(extensions);
    if (!world.ok()) return state.SkipWithError("world not built");
    const auto report = [&] {
        auto ran = ProcessRunner::run(TESSAMIR_CLI, {"--system-root", world.rootDir(), "report", world.file()});
        return ran && ran->exitStatus == 0;
    };
    const auto floor = [&] {
        auto ran = ProcessRunner::run("/bin/sh", {"-c", kFloorScript, "floor", world.rootDir()});
        return ran && ran->exitStatus == 0;
    };
    std::vector<double> reports, floors;
    bool failed = false;
    for (auto _ : state) {
        const bool reportFirst = reports.size() % 2 == 0;
        if (reportFirst) reports.push_back(millisecondsOf([&] { failed |= !report(); }));
        floors.push_back(millisecondsOf([&] { failed |= !floor(); }));
        if (!reportFirst) reports.push_back(millisecondsOf([&] { failed |= !report(); }));
    }
    if (failed) return state.SkipWithError("report or floor failed");
    const double reportMs = median(reports), floorMs = median(floors);
    state.counters["report_ms"] = reportMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["x_of_floor"] = reportMs / floorMs;
}

BENCHMARK(BM_ReportDemoWorld)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReportFloorListingAndProcessList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeWithoutPausesDemoWorld)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BuildSupportedTypesTable500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSameInfoPlistBytes500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameApps500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonPlistlibSupportedTypes500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LoadTypeCatalog200Apps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportBesideFloor)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();
BENCHMARK(BM_Diagnose500WithoutPauses)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
