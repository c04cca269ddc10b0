#include "update/UpdateSettings.h"

namespace tessamir {

UpdateSettings loadUpdateSettings(const UserDefaults& defaults) {
    UpdateSettings settings;
    if (const auto value = defaults.value(kAutomaticUpdateChecksKey))
        settings.automaticChecks = value->asBoolean().value_or(false);
    if (const auto value = defaults.value(kLastUpdateCheckKey))
        if (const auto date = value->asDate()) settings.lastCheck = date->secondsSince2001;
    if (const auto value = defaults.value(kSkippedUpdateVersionKey))
        if (const std::string* text = value->asString()) settings.skippedVersion = *text;
    return settings;
}

Expected<void> saveAutomaticUpdateChecks(UserDefaults& defaults, bool on) {
    return defaults.setValue(kAutomaticUpdateChecksKey, PropertyList::boolean(on));
}

Expected<void> saveLastUpdateCheck(UserDefaults& defaults, double secondsSince2001) {
    return defaults.setValue(kLastUpdateCheckKey, PropertyList::date(secondsSince2001));
}

Expected<void> saveSkippedUpdateVersion(UserDefaults& defaults, const std::string& version) {
    if (version.empty()) return defaults.remove(kSkippedUpdateVersionKey);
    return defaults.setValue(kSkippedUpdateVersionKey, PropertyList(version));
}

}  // namespace tessamir
