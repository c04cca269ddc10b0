// The simulated pluginkit's listing as the tool makes it: the registry read from its JSON,
// then every copy listed. It must stay linear, so that tests and benches can use large worlds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "sim/Listing.h"
#include "sim/Registry.h"

namespace {

using namespace tessamir::sim;

// n registrations, two per app, with one superseded copy and one election in every hundred.
std::string registryText(int n) {
    Registry registry;
    for (int i = 0; i < n; ++i) {
        const std::string app = "Vendor" + std::to_string(i / 2);
        const std::string id = "com.vendor" + std::to_string(i / 2) + ".preview" + std::to_string(i % 2);
        registry.registrations.push_back({id, "1.0", "/Applications/" + app + ".app/Contents/PlugIns/P.appex",
                                          "com.apple.quicklook.preview", "D236E9AB-7265-5AF7-99E2-0E6287F3F645",
                                          "2024-05-14 09:41:07 +0000"});
        if (i % 100 == 0) {
            Registration older = registry.registrations.back();
            older.version = "0.9";
            registry.registrations.push_back(older);
        }
        if (i % 100 == 50) registry.elections[id] = Election::ignore;
    }
    return registryToJson(registry);
}

void BM_SimPluginkitListing(benchmark::State& state) {
    const std::string text = registryText(static_cast<int>(state.range(0)));
    const ListingOptions options{"com.apple.quicklook.preview", std::nullopt, true, true};
    std::size_t lines = 0;
    for (auto _ : state) {
        auto registry = registryFromJson(text);
        if (!registry) return state.SkipWithError("registry not read");
        const std::string listing = formatListing(*registry, options);
        lines = static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n'));
        benchmark::DoNotOptimize(listing.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
}

}  // namespace

BENCHMARK(BM_SimPluginkitListing)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
