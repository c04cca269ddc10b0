#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Diagnosis.h"

namespace tessamir {

// One diagnosis running off the calling thread. Dropping the handle (destructor) cancels it
// and never blocks; the completion then is not called. cancel() shortens the probe's pauses
// and ends its children early (the preview tool is always stopped and reaped).
class DiagnosisTask {
public:
    // Runs on the worker thread, once, unless cancelled first. Released (its captures
    // destroyed) on the worker thread too.
    using Completion = std::function<void(QLDiagnosisReport)>;

    // When no thread can be started the completion runs at once, on the calling thread, with
    // a report saying so.
    static std::unique_ptr<DiagnosisTask> start(std::optional<std::string> file, DiagnosisHost host,
                                                Completion completion);
    ~DiagnosisTask();  // cancels; never waits
    DiagnosisTask(const DiagnosisTask&) = delete;
    DiagnosisTask& operator=(const DiagnosisTask&) = delete;

    // From any thread, any number of times. A completion already under way is not stopped.
    void cancel();
    // The worker has ended: the diagnosis and its children are done with, and the completion
    // (if it was called) has returned.
    bool isFinished() const;

    struct State;

private:
    explicit DiagnosisTask(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// Cancels every diagnosis still running in the process and waits up to `limit` for their
// workers to stop their children; true when all stopped. Front ends call it when quitting
// (and, when it returns false, kill what is left: killRegisteredChildGroups in system/).
bool cancelAllDiagnoses(std::chrono::nanoseconds limit);

}  // namespace tessamir
