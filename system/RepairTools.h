#pragma once

#include <string>

#include "platform/Expected.h"
#include "platform/SystemRoot.h"

namespace tessamir {

// The one seam for every tool a repair runs: the elections, the registrations of bundle
// paths and the Quick Look restart. Each blocks until the tools it runs have exited.
class RepairTools {
public:
    virtual ~RepairTools() = default;
    // pluginkit -e electionWord -i bundleID: sets the election of every copy of bundleID.
    // Fails as runChecked does ("RepairApplicator"); the word is passed on unchecked.
    virtual Expected<void> setElection(const std::string& electionWord, const std::string& bundleID) = 0;
    // pluginkit -r bundlePath / pluginkit -a bundlePath: removes, or adds back, the
    // registration of the bundle at that path (as the listing shows it). Fail as
    // setElection does.
    virtual Expected<void> removeRegistration(const std::string& bundlePath) = 0;
    virtual Expected<void> addRegistration(const std::string& bundlePath) = 0;
    // killall quicklookd QuickLookUIService, then qlmanage -r cache; never fails.
    virtual void restartQuickLook() = 0;
};

// Stops the Quick Look services (killall "quicklookd" "QuickLookUIService") and resets the
// cache (qlmanage "-r" "cache"), both from root. Never fails: killall finding nothing to stop,
// a missing tool or any other failure is dropped, and the cache reset runs regardless.
void restartQuickLook(const SystemRoot& root);

// The tools of one root. Holds only the root; may be used from several threads at once.
class RealRepairTools final : public RepairTools {
public:
    explicit RealRepairTools(SystemRoot root);

    Expected<void> setElection(const std::string& electionWord, const std::string& bundleID) override;
    Expected<void> removeRegistration(const std::string& bundlePath) override;
    Expected<void> addRegistration(const std::string& bundlePath) override;
    void restartQuickLook() override;

private:
    SystemRoot root_;
};

}  // namespace tessamir
