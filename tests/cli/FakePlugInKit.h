#pragma once

#include <string>
#include <utility>
#include <vector>

#include "system/PlugInKitExecutor.h"

namespace tessamir::testing {

// Serves a recorded listing (or a failure) and records election changes.
class FakePlugInKit final : public PlugInKitExecuting {
public:
    Expected<std::string> listing = std::string();
    std::vector<std::pair<std::string, std::string>> elections;
    std::vector<std::pair<std::string, Error>> electionFailures;  // bundle ID -> error

    Expected<std::string> listPreviewExtensions() override { return listing; }

    Expected<void> setElection(const std::string& election, const std::string& bundleID) override {
        elections.emplace_back(election, bundleID);
        for (const auto& [id, error] : electionFailures)
            if (id == bundleID) return error;
        return {};
    }
};

}  // namespace tessamir::testing
