#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessamir {

// What the active-handler probe saw while a preview of the file was open.
struct ActiveHandlerProbeResult {
    // Registrations whose extension process was seen, in registration-list order.
    std::vector<std::string> bundleIDs;
    // Every distinct app-extension command path seen, in order of first appearance.
    std::vector<std::string> rawPaths;
    // False when the preview tool could not be started; both lists are then empty.
    bool invokedPreview = false;
    // Why what serves the preview is not known, naming the tool that failed: "ps did not
    // answer within 30 seconds", "qlmanage -p failed with status 70". Absent when the probe
    // worked (or could not start the preview tool at all, which invokedPreview says).
    std::optional<std::string> probeError = std::nullopt;

    friend bool operator==(const ActiveHandlerProbeResult&, const ActiveHandlerProbeResult&) = default;
};

}  // namespace tessamir
