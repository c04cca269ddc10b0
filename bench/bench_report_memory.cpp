// Peak memory of `tessamir report` against the size of the listing it is handed: a stand-in
// pluginkit prints a large listing of realistic lines, and the real program's peak resident
// size is read from the kernel when it ends.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/ScriptFake.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A root whose pluginkit prints `mebibytes` of listing lines, none of whose bundles exist.
class LargeListingRoot {
public:
    explicit LargeListingRoot(std::size_t mebibytes) {
        fs::create_directories(dir_ + "/usr/bin");
        std::ofstream listing(dir_ + "/listing.txt", std::ios::binary);
        const char* marks[] = {"+    ", "-    ", "     ", "=    "};
        std::string line;
        for (std::size_t i = 0; bytes_ < mebibytes << 20; ++i) {
            line = marks[i % 4];
            line += "com.example.vendor" + std::to_string(i) + ".QuickLookPreview(" + std::to_string(i % 7) + ".2.1)";
            line += "\t5D4C1D0A-0000-4000-8000-" + std::to_string(100000000000 + i);
            line += "\t2026-03-01 10:00:00 +0000\t/Applications/Vendor" + std::to_string(i) +
                    ".app/Contents/PlugIns/Preview.appex\n";
            listing << line;
            bytes_ += line.size();
        }
        tessamir::testing::writeScript(dir_ + "/usr/bin/pluginkit", "exec cat '" + dir_ + "/listing.txt'\n");
        std::ofstream(dir_ + "/notes.txt") << "x\n";
    }
    const std::string& dir() const { return dir_; }
    std::size_t bytes() const { return bytes_; }

private:
    const tessamir::testing::TempDir folder_;
    const std::string dir_ = folder_.path();
    std::size_t bytes_ = 0;
};

// The program's peak resident size in bytes (its output is dropped); 0 when it failed.
std::size_t peakResidentBytes(const std::vector<std::string>& args) {
    const tessamir::testing::ProgramResult ran = tessamir::testing::runProgram(args);
    if (ran.exitCode != 0) return 0;
    return static_cast<std::size_t>(ran.peakResidentKiB) * 1024;
}

void measure(benchmark::State& state, bool withFile) {
    const LargeListingRoot root(static_cast<std::size_t>(state.range(0)));
    std::size_t peak = 0;
    for (auto _ : state) {
        std::vector<std::string> args = {TESSAMIR_CLI, "--system-root", root.dir(), "report"};
        if (withFile) args.push_back(root.dir() + "/notes.txt");
        peak = peakResidentBytes(args);
        if (peak == 0) return state.SkipWithError("tessamir report failed");
    }
    state.counters["listing_MiB"] = static_cast<double>(root.bytes()) / (1 << 20);
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["peak_x_of_listing"] = static_cast<double>(peak) / static_cast<double>(root.bytes());
}

void BM_ReportPeakMemory(benchmark::State& state) { measure(state, false); }
void BM_ReportOfAFilePeakMemory(benchmark::State& state) { measure(state, true); }

BENCHMARK(BM_ReportPeakMemory)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReportOfAFilePeakMemory)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
