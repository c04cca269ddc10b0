#include "system/host/ActiveHandlerProbe.h"

#include <cerrno>
#include <csignal>
#include <thread>
#include <string_view>
#include <unordered_set>

#include "engine/text/TextTrim.h"
#include "platform/Utf8.h"
#include "system/process/ProcessRunner.h"

namespace tessamir {

namespace {

bool isColumnBlank(char c) { return c == ' ' || c == '\t'; }

// The COMMAND column of a "ps auxww" line: what follows its first ten blank-separated
// fields (USER PID %CPU %MEM VSZ RSS TT STAT STARTED TIME, none of which holds a blank).
// Empty for a line with fewer fields.
std::string_view commandColumn(std::string_view line) {
    std::size_t i = 0;
    for (int field = 0; field < 10; ++field) {
        while (i < line.size() && isColumnBlank(line[i])) ++i;
        if (i == line.size()) return {};
        while (i < line.size() && !isColumnBlank(line[i])) ++i;
    }
    while (i < line.size() && isColumnBlank(line[i])) ++i;
    return line.substr(i);
}

// Whether the command's executable lies in an app extension bundle's Contents/MacOS/: it
// starts with an absolute path that reaches "NAME.appex/Contents/MacOS/" and a file name. ps
// joins a command's arguments with blanks, so a bundle path may hold blanks, but one that
// holds " -" or " /" has run into an option or a path argument: that is a command such as
// "qlmanage -p" handed a file inside an extension bundle, not the extension.
bool runsAnExtension(std::string_view command) {
    constexpr std::string_view kInBundle = ".appex/Contents/MacOS/";
    if (command.empty() || command.front() != '/') return false;
    const std::size_t at = command.find(kInBundle);
    if (at == std::string_view::npos) return false;
    const std::string_view bundle = command.substr(0, at);
    if (bundle.back() == '/' || bundle.find(" -") != std::string_view::npos ||
        bundle.find(" /") != std::string_view::npos)
        return false;
    const std::string_view rest = command.substr(at + kInBundle.size());
    return !rest.empty() && !isColumnBlank(rest.front());
}

}  // namespace

std::vector<std::string> parseExtensionProcessPaths(std::string_view text) {
    std::vector<std::string> paths;
    std::unordered_set<std::string_view> seen;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t newline = text.find('\n', pos);
        if (newline == std::string_view::npos) newline = text.size();
        const std::string_view line = text.substr(pos, newline - pos);
        pos = newline + 1;
        if (line.find(".appex/") == std::string_view::npos) continue;
        const std::string_view command = trimBlanks(commandColumn(line));
        if (!runsAnExtension(command) || !seen.insert(command).second) continue;
        paths.emplace_back(command);
    }
    return paths;
}

ServingMatch::ServingMatch(const std::vector<QLExtensionRecord>& records, const SystemRoot& root) : records_(records) {
    bundles_.reserve(records.size());
    for (const QLExtensionRecord& record : records)
        bundles_.push_back(record.path && !record.path->empty() ? root.path(*record.path) : std::string());
    byBundle_.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].path && !records[i].path->empty()) byBundle_.emplace(bundles_[i], i);
}

std::vector<std::string> ServingMatch::bundleIDsOf(const std::vector<std::string>& paths) const {
    // A path is in a bundle when the bundle is the part before one of its slashes.
    std::vector<bool> seen(records_.size(), false);
    for (const std::string& path : paths) {
        for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            const auto [first, last] = byBundle_.equal_range(std::string_view(path).substr(0, slash));
            for (auto it = first; it != last; ++it) seen[it->second] = true;
        }
    }
    std::vector<std::string> bundleIDs;
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (seen[i]) bundleIDs.push_back(records_[i].bundleID);
    return bundleIDs;
}

std::vector<std::string> matchRecordsToPaths(const std::vector<std::string>& paths,
                                             const std::vector<QLExtensionRecord>& records,
                                             const SystemRoot& root) {
    return ServingMatch(records, root).bundleIDsOf(paths);
}

namespace {

struct ProcessListRead {
    std::vector<std::string> paths;
    std::optional<std::string> failure;  // why the list could not be read
};

// Nothing, and no failure, when the run was cancelled: the caller no longer wants the answer.
ProcessListRead readExtensionPaths(const SystemRoot& root, const RunLimits& limits, const Cancellation& cancellation) {
    if (cancellation.isCancelled()) return {};
    auto listing = ProcessRunner::run(root.ps(), {"auxww"}, limits, &cancellation);
    if (!listing) {
        if (cancellation.isCancelled()) return {};
        if (listing.error().domain == kToolRunErrorDomain && listing.error().code == ETIMEDOUT)
            return {{}, toolName(root.ps()) + " did not answer within " + describeTimeLimit(limits.timeLimit)};
        return {{}, listing.error().description};
    }
    // The whole machine's processes: one stranger's command line that is not UTF-8 must not
    // hide the extension that serves the preview.
    ProcessListRead read{parseExtensionProcessPaths(utf8::decodeReplacingInvalid(std::move(listing->standardOutput))), {}};
    if (read.paths.empty() && listing->exitStatus != 0)
        read.failure = toolName(root.ps()) + " failed with status " + std::to_string(listing->exitStatus);
    return read;
}

// Why the preview tool did not hold the preview open: it ended by itself, and not well.
std::optional<std::string> previewToolFailure(const Child& preview, const SystemRoot& root) {
    const std::string tool = toolName(root.qlmanage()) + " -p";
    if (preview.endingSignal() != 0) return tool + " was ended by signal " + std::to_string(preview.endingSignal());
    if (preview.exitStatus() && *preview.exitStatus() > 0)
        return tool + " failed with status " + std::to_string(*preview.exitStatus());
    return std::nullopt;
}

}  // namespace

ActiveHandlerProbeResult probeActiveHandler(const SystemRoot& root, const std::string& file,
                                            const std::vector<QLExtensionRecord>& records,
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
    // The records are known now; their bundles are laid out for the match while the preview
    // settles, not after the process list.
    const ServingMatch match(records, root.canonical());

    if (const auto left = settled - std::chrono::steady_clock::now(); left > std::chrono::nanoseconds::zero())
        cancellation.pause(left);
    ProcessListRead read = readExtensionPaths(root, timings.processList, cancellation);
    // A list that failed is not read again: a tool that hung once would make the user wait twice.
    if (read.paths.empty() && !read.failure && !cancellation.isCancelled()) {
        cancellation.pause(timings.secondReadPause);
        read = readExtensionPaths(root, timings.processList, cancellation);
    }
    // Before it is signalled below: whether the preview tool ended by itself.
    const bool endedByItself = preview.hasEnded();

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

    // The preview tool's own failure comes first: without the preview, the list says nothing.
    std::optional<std::string> failure = endedByItself ? previewToolFailure(preview, root) : std::nullopt;
    if (!failure) failure = std::move(read.failure);
    return {match.bundleIDsOf(read.paths), std::move(read.paths), true, std::move(failure)};
}

}  // namespace tessamir
