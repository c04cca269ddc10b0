#include "system/repair/Unregister.h"

#include "engine/text/ChangeText.h"
#include "system/repair/ListedRepairs.h"
#include "system/process/ProcessRunner.h"
#include "system/repair/SnapshotSlot.h"
#include "system/repair/UnregisterText.h"

namespace tessamir {
namespace {

constexpr const char* kUnregisterErrorDomain = "RepairApplicator";

// Everything up to the last "/" of the path, without trailing slashes; "/" at the top.
std::string folderOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

}  // namespace

std::optional<QLExtensionRecord> registrationAtPath(const std::vector<QLExtensionRecord>& registrations,
                                                    const std::string& bundlePath) {
    for (const QLExtensionRecord& registration : registrations)
        if (registration.path == bundlePath) return registration;
    return std::nullopt;
}

RepairOutcome applyUnregister(const QLExtensionRecord& registration, const std::vector<QLExtensionRecord>& allRegistrations,
                              RepairTools& tools, UserDefaults& defaults, const Clock& now, const RepairHooks& hooks) {
    const auto stopRequested = [&hooks] { return hooks.stopRequested && hooks.stopRequested(); };
    RepairOutcome outcome;
    if (!registration.path) {
        outcome.failure = Error{kUnregisterErrorDomain, 0, std::string(kNoPathToUnregister)};
        return outcome;
    }
    const std::string& path = *registration.path;
    // A path the tool could read as one of its options is never passed to it.
    if (!isBundlePathForTool(path)) {
        outcome.failure = Error{kUnregisterErrorDomain, 0, notAbsoluteBundlePathMessage(path)};
        return outcome;
    }
    if (belongsToMacOS(path)) {
        outcome.failure = Error{kUnregisterErrorDomain, 0, belongsToMacOSMessage(path)};
        return outcome;
    }

    QLRepairSnapshot snapshot;
    snapshot.createdAt = now();
    snapshot.states[registration.bundleID] =
        listedState(allRegistrations, registration.bundleID).value_or(electionStateOf(registration.state));
    snapshot.registrations.push_back(path);
    snapshot.label = {ChangeKind::unregister, path, {}, hooks.madeBy};

    if (stopRequested()) {
        outcome.failure = Error{kUnregisterErrorDomain, 0, std::string(kChangeStopped)};
        return outcome;
    }
    SnapshotSlot slot(defaults, std::move(snapshot));
    if (!slot.storeBeforeTheFirstElection(outcome, hooks.withoutUndo)) return outcome;
    if (hooks.onStep) hooks.onStep(RepairStep{.kind = RepairStep::Kind::removal, .path = path, .number = 1, .count = 1});
    if (Expected<void> removed = tools.removeRegistration(path); !removed) {
        outcome.failure = removed.error();
        // A removal stopped half-way may have taken effect: keep its undo at hand.
        if (wasStoppedBeforeItsEnd(*outcome.failure)) {
            outcome.partiallyApplied = true;
            slot.reportSuccess(outcome);
            return outcome;
        }
        slot.putBackTheEarlierOne();
        outcome.storeProblem.reset();
        return outcome;
    }
    if (!stopRequested()) {
        if (hooks.onStep) hooks.onStep(RepairStep{.kind = RepairStep::Kind::restart});
        outcome.restartProblem = tools.restartQuickLook();
    }
    slot.reportSuccess(outcome);
    return outcome;
}

bool isBundlePathForTool(const std::string& path) {
    return path.starts_with("/") && path.find_first_of("\n\r") == std::string::npos;
}

Expected<void> addBackRegistrations(const QLRepairSnapshot& snapshot, RepairTools& tools,
                                    std::vector<UndoSkip>& skipped) {
    for (const std::string& path : snapshot.registrations) {
        if (!isBundlePathForTool(path)) {
            skipped.push_back(UndoSkip{true, path, UndoSkip::Reason::notAbsolutePath, {}});
            continue;
        }
        Expected<void> added = tools.addRegistration(path);
        if (added) continue;
        Error error = added.error();
        if (isRefusal(error)) {
            skipped.push_back(UndoSkip{true, path, UndoSkip::Reason::toolFailed, error.description});
            continue;
        }
        error.description = addBackFailedMessage(path, error.description);
        return error;
    }
    return {};
}

std::string containingFolderURL(const SystemRoot& root, const std::string& bundlePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string folder = root.path(folderOf(bundlePath));
    std::string url = "file://";
    for (const unsigned char c : folder) {
        if (isUnreserved(c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        }
    }
    return url;
}

}  // namespace tessamir
