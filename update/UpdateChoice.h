#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/Appcast.h"

// Which item of the feed is offered to this system, and how it is offered.

namespace tessamir {

// The system an update would have to run on.
struct RunningSystem {
    std::optional<std::string> systemVersion;  // macOS's version; nothing off macOS, where it is not checked
    std::string processor;                      // "arm64" or "x86_64"
};

// This program's system: the macOS version (nothing on any other system) and the processor
// it was built for.
RunningSystem thisSystem();

enum class UnmetRequirement { none, systemTooOld, systemTooNew, processor };

// The first requirement of the item the system does not meet. The hardware requirements
// name processors ("arm64", "x86_64"); the system's processor must be one of those named
// (other words are not processors and are not checked).
UnmetRequirement unmetRequirement(const AppcastItem& item, const RunningSystem& system);

struct UpdateChoice {
    std::optional<AppcastItem> newest;  // the newest item the system can run
    bool newer = false;                 // newest is newer than the running version
    // When the system runs no newer item: the newest newer one it cannot run, and why.
    std::optional<AppcastItem> blocked;
    UnmetRequirement blockedBy = UnmetRequirement::none;
};

UpdateChoice chooseUpdate(const std::vector<AppcastItem>& items, std::string_view runningVersion,
                          const RunningSystem& system);

// Whether the item is a critical update for the running version.
bool isCriticalFor(const AppcastItem& item, std::string_view runningVersion);

// Whether a check the user did not ask for stays silent about the item: it is the skipped
// version or older, and not critical.
bool isSkipped(const AppcastItem& item, std::string_view skippedVersion, std::string_view runningVersion);

}  // namespace tessamir
