// Parsing a large pluginkit listing against a bare scan of the same bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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

// What owning the records costs alone: the same records made from their pieces, with no
// parsing (two heap strings each, made and freed).
void BM_MakeTheSameRecordsOnly(benchmark::State& state) {
    const std::vector<tessamir::QLExtensionRecord> parsed = tessamir::parsePluginkitOutput(listing());
    for (auto _ : state) {
        std::vector<tessamir::QLExtensionRecord> made;
        made.reserve(parsed.size());
        for (const tessamir::QLExtensionRecord& r : parsed) {
            tessamir::QLExtensionRecord& record = made.emplace_back();
            record.bundleID.assign(r.bundleID.data(), r.bundleID.size());
            record.state = r.state;
            record.version.emplace(r.version->data(), r.version->size());
            record.path.emplace(r.path->data(), r.path->size());
        }
        benchmark::DoNotOptimize(made);
    }
}

BENCHMARK(BM_ParsePluginkitOutput)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLineScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeTheSameRecordsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
