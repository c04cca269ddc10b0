#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/ActiveHandlerProbeResult.h"
#include "engine/DiagnosisSources.h"
#include "engine/Inventory.h"
#include "platform/Cancellation.h"
#include "platform/SystemRoot.h"
#include "system/process/Child.h"
#include "system/process/ProcessRunner.h"

namespace tessamir {

// How long the probe waits at each step. The defaults are the product's; tests pass short ones.
struct ProbeTimings {
    std::chrono::nanoseconds settle{800'000'000};           // after starting the preview tool
    std::chrono::nanoseconds secondReadPause{400'000'000};  // before reading the process list again
    std::chrono::nanoseconds pollInterval{25'000'000};      // while waiting for the tool to end
    std::chrono::nanoseconds terminateWait{500'000'000};
    std::chrono::nanoseconds interruptWait{500'000'000};
    std::chrono::nanoseconds killWait{1'000'000'000};
    RunLimits processList{};  // each read of the process list
};

// Opens a Quick Look preview of file with the root's qlmanage, reads the process list while
// it is up, stops the preview tool again and names the registrations whose extension
// process was running. Never fails. The preview tool leads a process group of its own,
// which is killed as a whole at the end (so is any process the tool started in it), when the
// program is asked to end, and on Linux when the thread running the probe dies. A raised
// cancellation ends the pauses and a process-list read at once, and reads no more: the
// result then holds what was seen so far, and the preview tool is still stopped and reaped.
// whileSettling, when given, runs on the calling thread right after the preview tool was
// started (or failed to start); the settle pause is what remains of the settle time after it.
// records is read only after it has returned. Should it throw, the preview tool is stopped
// and reaped and the exception goes on.
ActiveHandlerProbeResult probeActiveHandler(const SystemRoot& root, const std::string& file,
                                            const std::vector<QLExtensionRecord>& records,
                                            const ProbeTimings& timings = {},
                                            const Cancellation& cancellation = Cancellation(),
                                            const std::function<void()>& whileSettling = {});

// The probe as the diagnosis calls it, on the tools of one root.
class RealActiveHandlerProbe final : public ActiveHandlerProbing {
public:
    explicit RealActiveHandlerProbe(SystemRoot root, ProbeTimings timings = {})
        : root_(std::move(root)), timings_(timings) {}
    ActiveHandlerProbeResult probe(const std::string& file, const std::vector<QLExtensionRecord>& records,
                                   const Cancellation& cancellation) override {
        return probeActiveHandler(root_, file, records, timings_, cancellation);
    }
    ActiveHandlerProbeResult probeWhileSettling(const std::string& file, const std::vector<QLExtensionRecord>& records,
                                                const Cancellation& cancellation,
                                                const std::function<void()>& whileSettling) override {
        return probeActiveHandler(root_, file, records, timings_, cancellation, whileSettling);
    }

private:
    SystemRoot root_;
    ProbeTimings timings_;
};

// Every distinct app-extension command in a "ps auxww" listing, in order of first
// appearance: the COMMAND column with its arguments, for a line whose executable lies in an
// ".appex" bundle's Contents/MacOS/. A command that only names such a path in an argument
// (qlmanage -p, the product's own command line) is none.
std::vector<std::string> parseExtensionProcessPaths(std::string_view processList);

// The bundle IDs of the records whose bundle holds the executable of one of the paths, in
// record order: a path matches a record when it starts with root + the record's path + "/".
// root is the system root as the process list shows it (see SystemRoot::canonical), so an
// extension of another world, or of a bundle whose path merely contains the record's, is
// never taken for the record's.
std::vector<std::string> matchRecordsToPaths(const std::vector<std::string>& paths,
                                             const std::vector<QLExtensionRecord>& records,
                                             const SystemRoot& root);

// matchRecordsToPaths in two steps: the records' bundles laid out once, then each path
// looked up by its own parts, so that a large inventory costs nothing after the process list.
// Holds on to records, which must outlive it.
class ServingMatch {
public:
    ServingMatch(const std::vector<QLExtensionRecord>& records, const SystemRoot& root);
    ServingMatch(const ServingMatch&) = delete;
    ServingMatch& operator=(const ServingMatch&) = delete;
    std::vector<std::string> bundleIDsOf(const std::vector<std::string>& paths) const;

private:
    const std::vector<QLExtensionRecord>& records_;
    std::vector<std::string> bundles_;  // as the process list shows them; empty without a path
    std::unordered_multimap<std::string_view, std::size_t> byBundle_;  // into bundles_ and records_
};

}  // namespace tessamir
