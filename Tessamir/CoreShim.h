#pragma once

// Stand-ins for the host services and the droppable diagnosis until the core provides them.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Diagnosis.h"
#include "platform/SystemRoot.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "system/ActiveHandlerProbe.h"
#include "system/DiagnosisHostReal.h"
#include "system/PlugInKitExecutor.h"

namespace tessamir {

struct Services {
    SystemRoot root;
    std::shared_ptr<PlugInKitExecuting> pluginkit;
    std::shared_ptr<ActiveHandlerProbing> probe;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<Workspace> workspace;
    DiagnosisHost diagnosisHost() const { return realDiagnosisHost(root, pluginkit, probe); }
};

Services hostServices(const SystemRoot& root, const ProbeTimings& timings = {});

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
