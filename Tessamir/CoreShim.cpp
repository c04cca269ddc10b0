#include "Tessamir/CoreShim.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessamir {

struct DiagnosisTask::Shared {
    Cancellation cancellation;
    std::atomic<bool> finished{false};
};

namespace {
std::mutex gMutex;
std::condition_variable gDone;
int gRunning = 0;
std::vector<std::weak_ptr<DiagnosisTask::Shared>> gTasks;
}  // namespace

Services hostServices(const SystemRoot& root, const ProbeTimings& timings) {
    auto pluginkit = std::make_shared<RealPlugInKitExecutor>(root);
    return Services{root,
                    pluginkit,
                    std::make_shared<RealActiveHandlerProbe>(root, timings),
                    std::make_shared<RepairTools>(root, pluginkit),
                    std::make_shared<UserDefaults>(root.defaultsFile()),
                    std::make_shared<HostWorkspace>()};
}

std::vector<QLExtensionRecord> peersOf(const std::vector<QLClaimant>& claimants, std::string_view chosenBundleID) {
    std::vector<QLExtensionRecord> peers;
    for (const auto& c : claimants)
        if (c.record.bundleID != chosenBundleID) peers.push_back(c.record);
    return peers;
}

std::string repairFailureMessage(std::string_view prefix, const RepairOutcome& outcome) {
    return std::string(prefix) + (outcome.failure ? outcome.failure->description : std::string());
}

RepairOutcome applyPrefer(const PreferPlan& plan, const std::vector<QLExtensionRecord>& allRegistrations,
                          RepairTools& tools, UserDefaults& defaults) {
    RepairOutcome outcome;
    auto done = applyPrefer(plan.chosen, plan.peersToIgnore, allRegistrations, *tools.pluginkit, defaults, tools.root);
    if (done) {
        outcome.undoSnapshot = *done;
        outcome.snapshotStored = true;
    } else {
        outcome.failure = done.error();
    }
    return outcome;
}

Expected<void> undoRepair(const QLRepairSnapshot& snapshot, RepairTools& tools, UserDefaults& defaults) {
    return undoRepair(snapshot, *tools.pluginkit, defaults, tools.root);
}

std::unique_ptr<DiagnosisTask> DiagnosisTask::start(std::optional<std::string> file, DiagnosisHost host,
                                                    Completion completion) {
    auto task = std::unique_ptr<DiagnosisTask>(new DiagnosisTask);
    task->shared_ = std::make_shared<Shared>();
    {
        std::lock_guard lock(gMutex);
        ++gRunning;
        gTasks.push_back(task->shared_);
    }
    std::thread([shared = task->shared_, file = std::move(file), host = std::move(host),
                 completion = std::move(completion)] {
        QLDiagnosisReport report = diagnoseNow(file, host, shared->cancellation);
        if (!shared->cancellation.isCancelled()) completion(std::move(report));
        shared->finished = true;
        std::lock_guard lock(gMutex);
        --gRunning;
        gDone.notify_all();
    }).detach();
    return task;
}

DiagnosisTask::~DiagnosisTask() { cancel(); }
void DiagnosisTask::cancel() { shared_->cancellation.cancel(); }
bool DiagnosisTask::isFinished() const { return shared_->finished; }

bool cancelAllDiagnoses(std::chrono::nanoseconds limit) {
    std::unique_lock lock(gMutex);
    for (auto& weak : gTasks)
        if (auto shared = weak.lock()) shared->cancellation.cancel();
    gTasks.clear();
    return gDone.wait_for(lock, limit, [] { return gRunning == 0; });
}

}  // namespace tessamir
