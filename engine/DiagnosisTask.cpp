#include "engine/DiagnosisTask.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/text/Verdict.h"

namespace tessamir {

// Whether the completion may still run: exactly one of complete() and cancel() wins.
struct DiagnosisTask::State {
    enum Phase : int { running, completing, cancelled };

    Cancellation cancellation;
    std::atomic<int> phase{running};
    std::atomic<bool> finished{false};

    bool claimCompletion() {
        int expected = running;
        return phase.compare_exchange_strong(expected, completing, std::memory_order_acq_rel);
    }
    void cancel() {
        int expected = running;
        phase.compare_exchange_strong(expected, cancelled, std::memory_order_acq_rel);
        cancellation.cancel();
    }
};

namespace {

// The workers still running. Never destroyed: a worker may still be ending while the
// program's static objects are torn down.
struct Workers {
    std::mutex mutex;
    std::condition_variable stopped;
    std::vector<std::shared_ptr<DiagnosisTask::State>> running;

    void add(const std::shared_ptr<DiagnosisTask::State>& state) {
        std::lock_guard lock(mutex);
        running.push_back(state);
    }
    void remove(const DiagnosisTask::State* state) {
        {
            std::lock_guard lock(mutex);
            std::erase_if(running, [state](const auto& s) { return s.get() == state; });
        }
        stopped.notify_all();
    }
};

Workers& workers() {
    static Workers* const all = new Workers;
    return *all;
}

QLDiagnosisReport failedReport(const std::optional<std::string>& file, const std::string& why) {
    QLDiagnosisReport report;
    report.fileURL = file;
    report.fetchError = why;
    report.verdict = composeVerdict({}, {});
    return report;
}

QLDiagnosisReport diagnoseGuarded(const std::optional<std::string>& file, const DiagnosisHost& host,
                                  const Cancellation& cancellation) {
    try {
        return diagnoseNow(file, host, cancellation);
    } catch (const std::exception& e) {
        // Out of memory or the like: still a report, carrying what went wrong.
        return failedReport(file, std::string("the diagnosis could not complete: ") + e.what());
    }
}

// What one worker owns; destroyed on the worker before it counts as stopped, so that its
// tools and the completion's captures are gone by then.
struct Work {
    std::optional<std::string> file;
    DiagnosisHost host;
    DiagnosisTask::Completion completion;
};

void runWorker(const std::shared_ptr<DiagnosisTask::State>& state, std::unique_ptr<Work> work) {
    QLDiagnosisReport report = diagnoseGuarded(work->file, work->host, state->cancellation);
    if (state->claimCompletion() && work->completion) {
        try {
            work->completion(std::move(report));
        } catch (...) {
            // Nobody is left to hear of it on this thread.
        }
    }
    work.reset();
    state->finished.store(true, std::memory_order_release);
    workers().remove(state.get());
}

}  // namespace

std::unique_ptr<DiagnosisTask> DiagnosisTask::start(std::optional<std::string> file, DiagnosisHost host,
                                                    Completion completion) {
    auto state = std::make_shared<State>();
    auto work = std::make_unique<Work>(Work{std::move(file), std::move(host), std::move(completion)});
    workers().add(state);
    // Owned by the worker once it runs; still ours when no thread could be made.
    Work* const handedOver = work.release();
    try {
        std::thread([state, handedOver] { runWorker(state, std::unique_ptr<Work>(handedOver)); }).detach();
    } catch (const std::system_error& e) {
        const std::unique_ptr<Work> kept(handedOver);
        if (state->claimCompletion() && kept->completion)
            kept->completion(failedReport(kept->file, std::string("the diagnosis could not start: ") + e.what()));
        state->finished.store(true, std::memory_order_release);
        workers().remove(state.get());
    }
    return std::unique_ptr<DiagnosisTask>(new DiagnosisTask(std::move(state)));
}

DiagnosisTask::~DiagnosisTask() { cancel(); }

void DiagnosisTask::cancel() { state_->cancel(); }

bool DiagnosisTask::isFinished() const { return state_->finished.load(std::memory_order_acquire); }

bool cancelAllDiagnoses(std::chrono::nanoseconds limit) {
    Workers& all = workers();
    std::unique_lock lock(all.mutex);
    for (const auto& state : all.running) state->cancel();
    return all.stopped.wait_for(lock, limit, [&all] { return all.running.empty(); });
}

}  // namespace tessamir
