#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Inventory.h"
#include "platform/Expected.h"
#include "platform/SystemRoot.h"
#include "platform/UserDefaults.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairSnapshot.h"
#include "system/repair/RepairTools.h"

namespace tessamir {

// Clearing a stale registration: an old copy of an extension (an Xcode build, an app left in
// Downloads) that the registry still knows and that may win over the installed one.

// The first registration listed at exactly bundlePath, or nothing.
std::optional<QLExtensionRecord> registrationAtPath(const std::vector<QLExtensionRecord>& registrations,
                                                    const std::string& bundlePath);

// Removes the registration of the registration's path (pluginkit -r) and restarts Quick
// Look. Like every repair it first stores its snapshot: the state allRegistrations lists for
// the registration's bundle ID (an election belongs to the identifier, so a copy listed
// without a mark does not hide the one another copy shows), and the removed path in
// `registrations`, so that undo adds it back and then restores the state. When the removal
// fails nothing changed: the slot gets back what it held before. A registration without a
// path, or with one that is not absolute, fails at once and runs nothing.
RepairOutcome applyUnregister(const QLExtensionRecord& registration, const std::vector<QLExtensionRecord>& allRegistrations,
                              RepairTools& tools, UserDefaults& defaults, const Clock& now = secondsSince2001Now,
                              const RepairHooks& hooks = {});

// Whether a path may be given to pluginkit: absolute (so never read as an option) and on one
// line.
bool isBundlePathForTool(const std::string& path);

// Undo's first step: adds back every registration the snapshot removed (pluginkit -a), in
// order. A stored path that fails isBundlePathForTool never reaches the tool, and a path the
// tool refuses (its copy deleted, say) is passed over: each is added to skipped. A tool that
// cannot be started or is stopped ends it with that error. A path already registered is
// added again harmlessly.
Expected<void> addBackRegistrations(const QLRepairSnapshot& snapshot, RepairTools& tools,
                                    std::vector<UndoSkip>& skipped);

// The URL that shows the bundle at bundlePath (as listed) in its folder: the file URL of
// the folder holding it, under root, percent-encoded.
std::string containingFolderURL(const SystemRoot& root, const std::string& bundlePath);

}  // namespace tessamir
