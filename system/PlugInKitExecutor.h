#pragma once

#include <string>
#include <string_view>

#include "engine/DiagnosisSources.h"
#include "engine/Inventory.h"
#include "platform/Expected.h"
#include "platform/SystemRoot.h"
#include "system/ProcessRunner.h"

namespace tessamir {

// The words pluginkit's -e accepts.
inline constexpr std::string_view kElectionUse = "use";
inline constexpr std::string_view kElectionIgnore = "ignore";
inline constexpr std::string_view kElectionDefault = "default";

// The election word that restores a registration state: enabled "use", ignored "ignore",
// unmarked "default".
std::string_view electionWord(QLRegistrationState state);

// The plug-in registry as the product asks it: the Quick Look preview listing and one
// election change. Both block until the tool has exited.
class PlugInKitExecuting : public ExtensionListing {
public:

    // The raw listing text. Fails with the launch error, or on a non-zero exit with
    // {"PlugInKitClient", status, standard error text if not empty, else standard output text}.
    Expected<std::string> listPreviewExtensions() override = 0;

    // Sets the election of every copy of bundleID. Fails as runChecked does
    // ("RepairApplicator"). The word is passed on unchecked.
    virtual Expected<void> setElection(const std::string& election, const std::string& bundleID) = 0;
};

// Runs the root's usr/bin/pluginkit. Holds only the root; instances are interchangeable and
// may be used from several threads at once.
class RealPlugInKitExecutor final : public PlugInKitExecuting {
public:
    // The limits are the product's unless a test passes short ones.
    explicit RealPlugInKitExecutor(SystemRoot root, RunLimits listingLimits = {},
                                   RunLimits electionLimits = RunLimits{.timeLimit = kCommandTimeLimit});

    Expected<std::string> listPreviewExtensions() override;
    Expected<void> setElection(const std::string& election, const std::string& bundleID) override;

private:
    SystemRoot root_;
    RunLimits listingLimits_;
    RunLimits electionLimits_;
};

}  // namespace tessamir
