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
#include "system/RepairApplicator.h"
#include "system/RepairSnapshot.h"
#include "engine/Claimants.h"

namespace tessamir {

struct PreferPlan {
    QLExtensionRecord chosen;
    std::vector<QLExtensionRecord> peersToIgnore;
};
std::vector<QLExtensionRecord> peersOf(const std::vector<QLClaimant>& claimants, std::string_view chosenBundleID);

inline constexpr std::string_view kApplyRepairFailedPrefix = "Couldn't apply repair: ";
inline constexpr std::string_view kUndoRepairFailedPrefix = "Couldn't undo repair: ";
inline constexpr std::string_view kInventoryFailedPrefix = "Couldn't read the Quick Look extension inventory: ";

class RepairTools {
public:
    RepairTools(SystemRoot root, std::shared_ptr<PlugInKitExecuting> pluginkit)
        : root(std::move(root)), pluginkit(std::move(pluginkit)) {}
    SystemRoot root;
    std::shared_ptr<PlugInKitExecuting> pluginkit;
};

struct RepairOutcome {
    std::optional<Error> failure;
    bool partiallyApplied = false;
    std::optional<QLRepairSnapshot> undoSnapshot;
    bool snapshotStored = false;
    std::optional<std::string> storeProblem;
    std::optional<std::string> storeNotice;
    bool succeeded() const { return !failure; }
};
std::string repairFailureMessage(std::string_view prefix, const RepairOutcome& outcome);
RepairOutcome applyPrefer(const PreferPlan& plan, const std::vector<QLExtensionRecord>& allRegistrations,
                          RepairTools& tools, UserDefaults& defaults);
Expected<void> undoRepair(const QLRepairSnapshot& snapshot, RepairTools& tools, UserDefaults& defaults);

struct Services {
    SystemRoot root;
    std::shared_ptr<PlugInKitExecuting> pluginkit;
    std::shared_ptr<ActiveHandlerProbing> probe;
    std::shared_ptr<RepairTools> repairTools;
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
