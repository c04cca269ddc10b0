#pragma once

// Takes the place of the desktop's workspace, so that tests see every link the application
// would have opened, and nothing is opened.

#include <string>
#include <vector>

#include "platform/Workspace.h"

namespace tessamir::testing {

class RecordingWorkspace final : public Workspace {
public:
    bool openURL(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    bool launchApplication(const std::string& name) override {
        launched.push_back(name);
        return true;
    }
    std::vector<std::string> opened;
    std::vector<std::string> launched;
};

}  // namespace tessamir::testing
