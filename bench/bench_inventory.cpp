// Parsing a large pluginkit listing against a bare scan of the same bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/Inventory.h"

namespace {

std::string makeListing(int lines) {
    std::string text;
    const char* marks[] = {"+    ", "-    ", "     ", "=    "};
    for (int i = 0; i < lines; ++i) {
        text += marks[i % 4];
        text += "com.example.vendor" + std::to_string(i) + ".QuickLookPreview(" + std::to_string(i % 7) + ".2.1)";
        text += "\t5D4C1D0A-0000-4000-8000-" + std::to_string(100000000000 + i);
        text += "\t2026-03-01 10:00:00 +0000\t/Applications/Vendor" + std::to_string(i) +
                ".app/Contents/PlugIns/Preview.appex\n";
    }
    return text;
}

const std::string& listing() {
    static const std::string text = makeListing(10000);
    return text;
}

void BM_ParsePluginkitOutput(benchmark::State& state) {
    const std::string& text = listing();
    for (auto _ : state) benchmark::DoNotOptimize(tessamir::parsePluginkitOutput(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The floor: find every line and touch it, nothing more.
void BM_BareLineScan(benchmark::State& state) {
    const std::string& text = listing();
    for (auto _ : state) {
        std::size_t lines = 0, bytes = 0, pos = 0;
        while (pos < text.size()) {
            std::size_t nl = text.find('\n', pos);
            if (nl == std::string::npos) nl = text.size();
            bytes += nl - pos;
            ++lines;
            pos = nl + 1;
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_ParsePluginkitOutput)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLineScan)->Unit(benchmark::kMicrosecond);

}  // namespace
