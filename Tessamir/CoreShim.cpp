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
