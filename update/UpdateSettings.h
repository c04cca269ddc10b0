#pragma once

#include <optional>
#include <string>

#include "platform/Expected.h"
#include "platform/UserDefaults.h"

// The update component's few settings, kept in the application's user-defaults domain
// beside the repair snapshot. Each is written alone with setValue, which keeps every other
// key of the domain exactly as it was.

namespace tessamir {

inline constexpr const char* kAutomaticUpdateChecksKey = "com.halverin.Tessamir.automaticUpdateChecks";
inline constexpr const char* kLastUpdateCheckKey = "com.halverin.Tessamir.lastUpdateCheck";
inline constexpr const char* kSkippedUpdateVersionKey = "com.halverin.Tessamir.skippedUpdateVersion";

struct UpdateSettings {
    bool automaticChecks = false;           // off until the user turns them on
    std::optional<double> lastCheck;        // seconds since 2001-01-01 UTC
    std::string skippedVersion;             // empty: none skipped

    friend bool operator==(const UpdateSettings&, const UpdateSettings&) = default;
};

// Values of a foreign kind read as their defaults.
UpdateSettings loadUpdateSettings(const UserDefaults& defaults);

Expected<void> saveAutomaticUpdateChecks(UserDefaults& defaults, bool on);
Expected<void> saveLastUpdateCheck(UserDefaults& defaults, double secondsSince2001);
Expected<void> saveSkippedUpdateVersion(UserDefaults& defaults, const std::string& version);

}  // namespace tessamir
