#pragma once

// A stand-in for the droppable diagnosis until the core provides one.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Diagnosis.h"

namespace tessamir {

class DiagnosisTask {
public:
    using Completion = std::function<void(QLDiagnosisReport)>;
    static std::unique_ptr<DiagnosisTask> start(std::optional<std::string> file, DiagnosisHost host,
                                                Completion completion);
    ~DiagnosisTask();
    void cancel();
    bool isFinished() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

bool cancelAllDiagnoses(std::chrono::nanoseconds limit);

}  // namespace tessamir
