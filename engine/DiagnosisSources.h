#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/ActiveHandlerProbeResult.h"
#include "engine/Inventory.h"
#include "platform/Cancellation.h"
#include "platform/Expected.h"

namespace tessamir {

// The running system as the diagnosis reaches it: the registry's listing and the probe.
// Front ends hand in the real ones; tests hand in fakes.
class ExtensionListing {
public:
    virtual ~ExtensionListing() = default;
    // The raw listing text, or a failure whose description the user sees.
    virtual Expected<std::string> listPreviewExtensions() = 0;
};

class ActiveHandlerProbing {
public:
    virtual ~ActiveHandlerProbing() = default;
    // What was seen serving the preview of file; never fails.
    virtual ActiveHandlerProbeResult probe(const std::string& file, const std::vector<QLExtensionRecord>& records,
                                           const Cancellation& cancellation) = 0;
    // The same, with work of the diagnosis's own that needs no answer from the probe: a probe
    // that lets the preview settle runs it on the calling thread once the preview is open,
    // within the settle time, before it reads the process list. records is read only after
    // the work has returned, so the work may fill it in. If the work throws, the probe stops
    // its preview and lets the exception through. Unless overridden, the work runs first.
    virtual ActiveHandlerProbeResult probeWhileSettling(const std::string& file,
                                                        const std::vector<QLExtensionRecord>& records,
                                                        const Cancellation& cancellation,
                                                        const std::function<void()>& whileSettling) {
        if (whileSettling) whileSettling();
        return probe(file, records, cancellation);
    }
};

// The older generator plug-ins as the preview tool lists them ("qlmanage -m plugins").
class GeneratorListing {
public:
    virtual ~GeneratorListing() = default;
    // The tool's raw output, or a failure whose description the user sees.
    virtual Expected<std::string> listGenerators() = 0;
};

}  // namespace tessamir
