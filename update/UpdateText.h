#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "update/Appcast.h"
#include "update/UpdateChoice.h"

// Every text the update component shows, composed here; the window only lays them out.

namespace tessamir {

enum class UpdatePhase { idle, checking, upToDate, updateAvailable, failed };

// What the update component knows after its last step: the state the window shows.
struct UpdateStatus {
    UpdatePhase phase = UpdatePhase::idle;
    std::string currentVersion;
    std::optional<AppcastItem> available;  // in updateAvailable
    bool critical = false;                 // available is a critical update for this version
    std::optional<AppcastItem> blocked;    // in upToDate: a newer item this system cannot run
    UnmetRequirement blockedBy = UnmetRequirement::none;
    std::string failure;  // in failed: the reason
};

struct UpdateWindowText {
    std::string heading;
    std::string message;
    std::string notice;  // a critical update, or why a newer version is not offered; may be empty
};

UpdateWindowText updateWindowText(const UpdateStatus& status);

// "Couldn't save the update settings: {reason}"
std::string updateSettingsProblemText(std::string_view reason);

// Text from the feed as it may be shown: without the bidirectional controls that would
// reorder what stands around it.
std::string shownText(std::string_view text);

// The reasons a check fails before the feed is read.
std::string feedTooLargeText(std::size_t maxBytes);
std::string feedAddressRefusedText(std::string_view address);
std::string redirectRefusedText(std::string_view address);
std::string tooManyRedirectsText();
std::string httpStatusText(int status);
std::string noAnswerText(long long seconds);
// The network support could not be loaded (reason: the loader's).
std::string networkUnavailableText(std::string_view reason);

namespace updatetext {
inline constexpr const char* kWindowTitle = "Software Update";
inline constexpr const char* kReleaseNotes = "Release Notes";
inline constexpr const char* kReleaseNotesArea = "Release notes";
inline constexpr const char* kAutomaticChecks = "Check for updates automatically every day";
inline constexpr const char* kProgress = "Checking for updates";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kOK = "OK";
inline constexpr const char* kSkip = "Skip This Version";
inline constexpr const char* kLater = "Remind Me Later";
inline constexpr const char* kDownload = "Download";
}  // namespace updatetext

}  // namespace tessamir
