#pragma once

#include <memory>

#include "system/HostServices.h"

namespace tessamir {

// The application's workspace: web links (https) open with the desktop's handler, the
// user's browser, and outside macOS a folder (a file URL) with its file manager; everything
// else (the system's settings, applications, a folder on macOS) goes to the host's workspace.
class DesktopWorkspace final : public Workspace {
public:
    explicit DesktopWorkspace(std::shared_ptr<Workspace> host) : host_(std::move(host)) {}
    bool openURL(const std::string& url) override;
    bool launchApplication(const std::string& name) override;

private:
    std::shared_ptr<Workspace> host_;
};

// The services with the application's workspace in place of the host's.
Services withDesktopLinks(Services services);

}  // namespace tessamir
