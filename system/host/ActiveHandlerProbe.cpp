#include "system/host/ActiveHandlerProbe.h"

#include <csignal>
#include <thread>
#include <unordered_set>

#include "engine/text/TextTrim.h"
#include "platform/Utf8.h"
#include "system/process/ProcessRunner.h"

namespace tessamir {

std::vector<std::string> parseExtensionProcessPaths(std::string_view text) {
    std::vector<std::string> paths;
    std::unordered_set<std::string_view> seen;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t newline = text.find('\n', pos);
        if (newline == std::string_view::npos) newline = text.size();
        const std::string_view line = text.substr(pos, newline - pos);
        pos = newline + 1;
        if (line.find(".appex") == std::string_view::npos) continue;
        const std::size_t slash = line.find('/');
        if (slash == std::string_view::npos) continue;
        const std::string_view command = trimBlanks(line.substr(slash));
        if (command.empty() || !seen.insert(command).second) continue;
        paths.emplace_back(command);
    }
    return paths;
}

std::vector<std::string> matchRecordsToPaths(const std::vector<std::string>& paths,
                                             const std::vector<ExtensionRecord>& records,
                                             const SystemRoot& root) {
    std::vector<std::string> bundleIDs;
    for (const ExtensionRecord& record : records) {
        if (!record.path || record.path->empty()) continue;
        const std::string bundle = root.path(*record.path) + "/";
        for (const std::string& path : paths) {
            if (path.starts_with(bundle)) {
                bundleIDs.push_back(record.bundleID);
                break;
            }
        }
    }
    return bundleIDs;
}

namespace {

// Nothing when the run was cancelled: the caller no longer wants the answer.
std::vector<std::string> readExtensionPaths(const SystemRoot& root, const RunLimits& limits,
                                            const Cancellation& cancellation) {
    if (cancellation.isCancelled()) return {};
    auto listing = ProcessRunner::run(root.ps(), {"auxww"}, limits, &cancellation);
    if (!listing) return {};
    // The whole machine's processes: one stranger's command line that is not UTF-8 must not
    // hide the extension that serves the preview.
    return parseExtensionProcessPaths(utf8::decodeReplacingInvalid(std::move(listing->standardOutput)));
}

}  // namespace

ActiveHandlerProbeResult probeActiveHandler(const SystemRoot& root, const std::string& file,
                                            const std::vector<ExtensionRecord>& records,
                                            const ProbeTimings& timings, const Cancellation& cancellation,
                                            const std::function<void()>& whileSettling) {
    // Its own group, so that whatever it starts is stopped with it; killed with the thread
    // that runs the probe where the platform can, so not even a crash leaves it open.
    ChildOptions options;
    options.ownProcessGroup = true;
    options.killedWithParent = true;
    auto started = Child::spawn(root.qlmanage(), {"-p", file}, options);
    const auto settled = std::chrono::steady_clock::now() + timings.settle;
    // The caller's work fills the settle time. Should it throw, the preview is killed and
    // reaped as it goes out of scope.
    if (whileSettling) whileSettling();
    if (!started) return {{}, {}, false};
    Child preview = std::move(started.value());

    if (const auto left = settled - std::chrono::steady_clock::now(); left > std::chrono::nanoseconds::zero())
        cancellation.pause(left);
    std::vector<std::string> paths = readExtensionPaths(root, timings.processList, cancellation);
    if (paths.empty() && !cancellation.isCancelled()) {
        cancellation.pause(timings.secondReadPause);
        paths = readExtensionPaths(root, timings.processList, cancellation);
    }

    // The whole group at once, even when the tool has ended by itself (it is not reaped yet,
    // so its group identifier is still its own): a process it started must not outlive it.
    // Then wait on the tool itself rather than sleeping a poll interval.
    preview.signalGroup(SIGKILL);
    if (!preview.awaitExit(std::chrono::steady_clock::now() + timings.killWait, timings.pollInterval)) {
        preview.stop(StopWaits{timings.terminateWait, timings.interruptWait, timings.killWait, timings.pollInterval});
        // Signal only a child not yet reaped, and always reap it: a remembered identifier of
        // a reaped child may already name an unrelated process.
        preview.signalGroup(SIGKILL);
        preview.wait();
    }

    return {matchRecordsToPaths(paths, records, root.canonical()), std::move(paths), true};
}

}  // namespace tessamir
