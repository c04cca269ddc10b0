#pragma once

// A stand-in for the tools a repair runs: records every command it would run, in one list,
// and fails the elections a test names.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "system/RepairTools.h"

namespace tessamir::testing {

using ToolCommand = std::vector<std::string>;  // the tool's name followed by its arguments

inline ToolCommand electionCommand(const std::string& word, const std::string& id) {
    return {"pluginkit", "-e", word, "-i", id};
}
inline ToolCommand ignoreCommand(const std::string& id) { return electionCommand("ignore", id); }
inline ToolCommand useCommand(const std::string& id) { return electionCommand("use", id); }
inline const ToolCommand kKillallCommand{"killall", "quicklookd", "QuickLookUIService"};
inline const ToolCommand kCacheResetCommand{"qlmanage", "-r", "cache"};

class RecordingRepairTools final : public RepairTools {
public:
    std::vector<ToolCommand> commands;
    // Runs at every election, before it succeeds or fails (another process at work meanwhile).
    std::function<void(const std::string& word, const std::string& bundleID)> duringElection;

    // The n-th election (from 1) fails with error.
    void failElection(int n, Error error) {
        failAt_ = n;
        failure_ = std::move(error);
    }

    Expected<void> setElection(const std::string& word, const std::string& bundleID) override {
        commands.push_back(electionCommand(word, bundleID));
        if (duringElection) duringElection(word, bundleID);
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
    int elections_ = 0;
    int failAt_ = 0;
    Error failure_;
};

}  // namespace tessamir::testing
