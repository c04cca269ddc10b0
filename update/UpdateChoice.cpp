#include "update/UpdateChoice.h"

#if defined(__APPLE__)
#include <sys/sysctl.h>
#endif

#include "update/Version.h"

namespace tessamir {

namespace {

bool isProcessorName(std::string_view word) { return word == "arm64" || word == "x86_64"; }

std::optional<std::string> macSystemVersion() {
#if defined(__APPLE__)
    char version[64] = {};
    std::size_t size = sizeof version - 1;
    if (sysctlbyname("kern.osproductversion", version, &size, nullptr, 0) == 0 && version[0]) return std::string(version);
#endif
    return std::nullopt;
}

}  // namespace

RunningSystem thisSystem() {
#if defined(__aarch64__) || defined(__arm64__)
    const char* processor = "arm64";
#else
    const char* processor = "x86_64";
#endif
    return RunningSystem{macSystemVersion(), processor};
}

UnmetRequirement unmetRequirement(const AppcastItem& item, const RunningSystem& system) {
    if (system.systemVersion) {
        if (!item.minimumSystemVersion.empty() && compareVersions(*system.systemVersion, item.minimumSystemVersion) < 0)
            return UnmetRequirement::systemTooOld;
        if (!item.maximumSystemVersion.empty() && compareVersions(*system.systemVersion, item.maximumSystemVersion) > 0)
            return UnmetRequirement::systemTooNew;
    }
    bool namesProcessor = false;
    for (const std::string& word : item.hardwareRequirements) {
        if (!isProcessorName(word)) continue;
        if (word == system.processor) return UnmetRequirement::none;
        namesProcessor = true;
    }
    return namesProcessor ? UnmetRequirement::processor : UnmetRequirement::none;
}

UpdateChoice chooseUpdate(const std::vector<AppcastItem>& items, std::string_view runningVersion,
                          const RunningSystem& system) {
    std::vector<AppcastItem> runnable;
    std::vector<AppcastItem> notRunnable;
    for (const AppcastItem& item : items)
        (unmetRequirement(item, system) == UnmetRequirement::none ? runnable : notRunnable).push_back(item);
    UpdateChoice choice;
    choice.newest = newestItem(runnable);
    choice.newer = choice.newest && compareVersions(choice.newest->version, runningVersion) > 0;
    if (!choice.newer) {
        std::optional<AppcastItem> blocked = newestItem(notRunnable);
        if (blocked && compareVersions(blocked->version, runningVersion) > 0) {
            choice.blockedBy = unmetRequirement(*blocked, system);
            choice.blocked = std::move(blocked);
        }
    }
    return choice;
}

bool isCriticalFor(const AppcastItem& item, std::string_view runningVersion) {
    if (!item.critical) return false;
    return item.criticalBelowVersion.empty() || compareVersions(runningVersion, item.criticalBelowVersion) < 0;
}

bool isSkipped(const AppcastItem& item, std::string_view skippedVersion, std::string_view runningVersion) {
    if (skippedVersion.empty() || isCriticalFor(item, runningVersion)) return false;
    return compareVersions(item.version, skippedVersion) <= 0;
}

}  // namespace tessamir
