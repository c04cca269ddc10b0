#pragma once

#include <string>

namespace tessamir {

// The desktop's way of opening things: a URL with the handler registered for its scheme,
// an application by its name. Both report whether the desktop accepted the request; neither
// waits for what it started.
class Workspace {
public:
    virtual ~Workspace() = default;
    virtual bool openURL(const std::string& url) = 0;
    virtual bool launchApplication(const std::string& name) = 0;
};

// The workspace of the host Tessamir runs on. On Linux there is no handler for the system
// settings' "x-apple.systempreferences" scheme and no "System Settings" or "System Preferences"
// application, so it accepts nothing and starts nothing.
class HostWorkspace final : public Workspace {
public:
    bool openURL(const std::string& url) override;
    bool launchApplication(const std::string& name) override;
};

}  // namespace tessamir
