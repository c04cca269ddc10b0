#pragma once

#include <optional>
#include <string>

#include "engine/Election.h"
#include "platform/Expected.h"
#include "platform/SystemRoot.h"
#include "system/process/ProcessRunner.h"

namespace tessamir {

// The one seam for every tool a repair runs: the elections, the registrations of bundle
// paths and the Quick Look restart. Each blocks until the tools it runs have exited.
class RepairTools {
public:
    virtual ~RepairTools() = default;
    // pluginkit -e WORD -i bundleID, WORD the election's word: sets the election of every
    // copy of bundleID. Fails as runChecked does ("RepairApplicator").
    virtual Expected<void> setElection(Election election, const std::string& bundleID) = 0;
    // pluginkit -r bundlePath / pluginkit -a bundlePath: removes, or adds back, the
    // registration of the bundle at that path (as the listing shows it). Fail as
    // setElection does.
    virtual Expected<void> removeRegistration(const std::string& bundlePath) = 0;
    virtual Expected<void> addRegistration(const std::string& bundlePath) = 0;
    // killall quicklookd QuickLookUIService, then qlmanage -r cache; never fails. Returns why
    // Quick Look may not have been restarted when a command was stopped before its end (its
    // time limit passed): the change may not show until Quick Look restarts.
    virtual std::optional<Error> restartQuickLook() = 0;
};

// Stops the Quick Look services (killall "quicklookd" "QuickLookUIService") and resets the
// cache (qlmanage "-r" "cache"), both from root, each within limits. Never fails: killall
// finding nothing to stop, a missing tool or any other failure is dropped, and the cache
// reset runs regardless. Returns the first command's error that stopped it before its end.
std::optional<Error> restartQuickLook(const SystemRoot& root,
                                      const RunLimits& limits = RunLimits{.timeLimit = kCommandTimeLimit});

// The tools of one root, each command within limits (the product's unless a test passes
// short ones). Holds only the root; may be used from several threads at once.
class RealRepairTools final : public RepairTools {
public:
    explicit RealRepairTools(SystemRoot root, RunLimits limits = RunLimits{.timeLimit = kCommandTimeLimit});

    Expected<void> setElection(Election election, const std::string& bundleID) override;
    Expected<void> removeRegistration(const std::string& bundlePath) override;
    Expected<void> addRegistration(const std::string& bundlePath) override;
    std::optional<Error> restartQuickLook() override;

private:
    SystemRoot root_;
    RunLimits limits_;
};

}  // namespace tessamir
