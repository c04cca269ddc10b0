#pragma once

#include <memory>

#include "engine/Diagnosis.h"
#include "engine/DiagnosisSources.h"
#include "engine/HostFiles.h"
#include "platform/Clock2001.h"
#include "platform/SerialWorker.h"
#include "platform/SystemRoot.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "system/host/ActiveHandlerProbe.h"
#include "system/repair/ChangeRunner.h"
#include "system/host/PlugInKitExecutor.h"
#include "system/repair/RepairTools.h"

namespace tessamir {

// The host a front end works on: every service it reaches the system through.
struct Services {
    SystemRoot root;
    std::shared_ptr<ExtensionListing> pluginkit;  // the registry's listing
    std::shared_ptr<ActiveHandlerProbing> probe;
    std::shared_ptr<RepairTools> repairTools;  // every tool a repair runs
    std::shared_ptr<UserDefaults> defaults;    // where the last repair is kept for undo
    std::shared_ptr<Workspace> workspace;      // opens the system's settings
    std::shared_ptr<const BundleFiles> bundles;   // the extension bundles' Info.plist files
    std::shared_ptr<const FileTypes> types;       // a file's type and supertypes
    std::shared_ptr<GeneratorListing> generators;  // the older generators, where a front end shows them
    Clock clock;                                   // dates a repair's snapshot and the update checks
    // One change at a time, for every screen sharing it.
    std::shared_ptr<ChangeRunner> changes = std::make_shared<ChangeRunner>();
    // The one thread that reads and writes the defaults for every screen and the updater:
    // the store's lock may wait, the front end's own thread never does.
    std::shared_ptr<SerialWorker> store = std::make_shared<SerialWorker>();

    // What diagnose() and a diagnosis task need, from the services above (without the older
    // generators, which a front end adds where it shows them).
    DiagnosisHost diagnosisHost() const;
};

// The real host under root; probe timings are the product's unless a test passes short ones.
// The store's notices reach the outcome of the repair that raised them (system/StoreNotices.h).
Services hostServices(const SystemRoot& root, const ProbeTimings& timings = {});

}  // namespace tessamir
