#pragma once

// A stand-in for the tools a repair runs: records every command it would run, in one list,
// and fails the elections and registration changes a test names.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "system/repair/RepairTools.h"

namespace tessamir::testing {

using ToolCommand = std::vector<std::string>;  // the tool's name followed by its arguments

inline ToolCommand electionCommand(const std::string& word, const std::string& id) {
    return {"pluginkit", "-e", word, "-i", id};
}
inline ToolCommand ignoreCommand(const std::string& id) { return electionCommand("ignore", id); }
inline ToolCommand useCommand(const std::string& id) { return electionCommand("use", id); }
inline ToolCommand removeRegistrationCommand(const std::string& path) { return {"pluginkit", "-r", path}; }
inline ToolCommand addRegistrationCommand(const std::string& path) { return {"pluginkit", "-a", path}; }
inline const ToolCommand kKillallCommand{"killall", "quicklookd", "QuickLookUIService"};
inline const ToolCommand kCacheResetCommand{"qlmanage", "-r", "cache"};

class RecordingRepairTools final : public RepairTools {
public:
    std::vector<ToolCommand> commands;
    // Runs at every election, before it succeeds or fails (another process at work meanwhile).
    std::function<void(Election election, const std::string& bundleID)> duringElection;

    // The n-th election (from 1) fails with error.
    void failElection(int n, Error error) {
        failAt_ = n;
        failure_ = std::move(error);
    }

    // The n-th registration change (-r or -a, from 1) fails with error.
    void failRegistration(int n, Error error) {
        failRegistrationAt_ = n;
        registrationFailure_ = std::move(error);
    }

    Expected<void> removeRegistration(const std::string& path) override {
        return changeRegistration(removeRegistrationCommand(path));
    }
    Expected<void> addRegistration(const std::string& path) override {
        return changeRegistration(addRegistrationCommand(path));
    }

    Expected<void> setElection(Election election, const std::string& bundleID) override {
        commands.push_back(electionCommand(std::string(electionWord(election)), bundleID));
        if (duringElection) duringElection(election, bundleID);
        if (++elections_ == failAt_) return failure_;
        return {};
    }
    std::optional<Error> restartQuickLook() override {
        commands.push_back(kKillallCommand);
        commands.push_back(kCacheResetCommand);
        return restartProblem;
    }
    std::optional<Error> restartProblem;  // what the restart reports

private:
    Expected<void> changeRegistration(ToolCommand command) {
        commands.push_back(std::move(command));
        if (++registrationChanges_ == failRegistrationAt_) return registrationFailure_;
        return {};
    }

    int registrationChanges_ = 0;
    int failRegistrationAt_ = 0;
    Error registrationFailure_;
    int elections_ = 0;
    int failAt_ = 0;
    Error failure_;
};

}  // namespace tessamir::testing
