// The Extensions screen's responsiveness: the longest pause between two turns of the GUI
// thread's event loop while the screen applies an inventory of 100, 1,000 and 10,000
// records (the first load, which builds the rows, and a reload that changes one state) and
// while the screen closes, against the same window idle. The listing is a fixed text, so
// only the screen's own work is measured.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <atomic>
#include <string>
#include <thread>

#include "LoopWatch.h"
#include "gui/extensions/ExtensionList.h"
#include "gui/extensions/ExtensionListModel.h"
#include "gui/extensions/ExtensionsView.h"
#include "engine/DiagnosisTask.h"
#include "system/HostServices.h"

namespace {

using namespace tessamir;
using bench::LoopWatch;
using bench::runLoopUntil;

std::string listingLine(char mark, int i) {
    const std::string id = "com.vendor" + std::to_string(i) + ".QuickLookPreview";
    return std::string(1, mark) + "    " + id + "(1." + std::to_string(i % 10) +
           ")\t6C2C8325-5EBD-57CF-883E-3A9717E250E1\t2024-05-14 09:41:07 +0000\t/Applications/Vendor " +
           std::to_string(i) + ".app/Contents/PlugIns/Vendor Preview " + std::to_string(i) + ".appex\n";
}

// A listing of count registrations in all three states; flip changes the first one's mark.
class FixedListing final : public ExtensionListing {
public:
    explicit FixedListing(int count) : count_(count) {}
    bool flip = false;
    std::atomic<bool> ready{true};  // the listing answers once ready

    Expected<std::string> listPreviewExtensions() override {
        while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::string text;
        for (int i = 0; i < count_; ++i) text += listingLine(i == 0 && flip ? '-' : "+- "[i % 3], i);
        return text;
    }

private:
    int count_;
};

struct Screen {
    std::shared_ptr<FixedListing> listing;
    std::unique_ptr<ExtensionsView> view;

    explicit Screen(int count) : listing(std::make_shared<FixedListing>(count)) {
        Services services = hostServices(SystemRoot("/nonexistent-tessamir-bench"));
        services.pluginkit = listing;
        view = std::make_unique<ExtensionsView>(services);
        view->resize(760, 520);
    }
    void waitLoaded() {
        runLoopUntil([&] { return !view->screen().isLoading(); }, std::chrono::seconds(30));
        // The turns right after the list arrived: rows are laid out and painted.
        runLoopUntil([] { return false; }, std::chrono::milliseconds(100));
    }
};

void BM_ExtensionsLongestStallFirstLoad(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double longest = 0, longestCpu = 0;
    for (auto _ : state) {
        Screen screen(count);
        // The window is shown (and its load started) before the watch: only the arrival of
        // the list is measured, not the first showing of a window.
        screen.listing->ready = false;
        screen.view->show();
        runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
        LoopWatch watch;
        screen.listing->ready = true;
        screen.waitLoaded();
        longest = std::max(longest, watch.longestMilliseconds());
        longestCpu = std::max(longestCpu, watch.longestCpuMilliseconds());
        if (screen.view->rowList()->model()->rowCount() != count) return state.SkipWithError("rows missing");
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_stall_cpu_ms"] = longestCpu;
}
BENCHMARK(BM_ExtensionsLongestStallFirstLoad)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtensionsLongestStallReload(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Screen screen(count);
    screen.view->show();
    screen.waitLoaded();
    double longest = 0, longestCpu = 0;
    for (auto _ : state) {
        screen.listing->flip = !screen.listing->flip;
        LoopWatch watch;
        screen.view->screen().reload();
        screen.waitLoaded();
        longest = std::max(longest, watch.longestMilliseconds());
        longestCpu = std::max(longestCpu, watch.longestCpuMilliseconds());
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_stall_cpu_ms"] = longestCpu;
}
BENCHMARK(BM_ExtensionsLongestStallReload)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// From closing the loaded screen (its window deleted) to the next turns of the loop.
void BM_ExtensionsLongestStallClose(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double longest = 0, longestCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>(count);
        screen->view->show();
        screen->waitLoaded();
        state.ResumeTiming();
        LoopWatch watch;
        runLoopUntil([] { return false; }, std::chrono::milliseconds(20));  // the watch ticks before the close
        QTimer::singleShot(0, [&screen] { screen.reset(); });
        runLoopUntil([&] { return screen == nullptr; }, std::chrono::seconds(30));
        runLoopUntil([] { return false; }, std::chrono::milliseconds(50));
        longest = std::max(longest, watch.longestMilliseconds());
        longestCpu = std::max(longestCpu, watch.longestCpuMilliseconds());
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_stall_cpu_ms"] = longestCpu;
}
BENCHMARK(BM_ExtensionsLongestStallClose)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtensionsLongestStallIdle(benchmark::State& state) {
    Screen screen(static_cast<int>(state.range(0)));
    screen.view->show();
    screen.waitLoaded();
    double longest = 0;
    for (auto _ : state) {
        LoopWatch watch;
        runLoopUntil([] { return false; }, std::chrono::milliseconds(1000));
        longest = std::max(longest, watch.longestMilliseconds());
    }
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_ExtensionsLongestStallIdle)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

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
