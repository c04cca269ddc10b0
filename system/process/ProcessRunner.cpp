#include "system/process/ProcessRunner.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/Pipe.h"
#include "platform/UniqueFd.h"
#include "platform/Utf8.h"
#include "system/process/Child.h"

namespace tessamir {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRepairApplicatorDomain = "RepairApplicator";

// One read takes at most what a pipe holds by default.
constexpr std::size_t kReadChunk = 64 * 1024;

struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

// Keeps a descriptor off 0, 1 and 2, so that routing the pipes onto the child's 1 and 2
// cannot clobber one with the other when the product runs with closed standard streams.
int moveAboveStandardStreams(UniqueFd& fd) {
    if (fd.get() > STDERR_FILENO) return 0;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) return errno;
    fd.reset(moved);
    return 0;
}

// A close-on-exec pipe; returns the errno on failure.
int makePipe(Pipe& pipe) {
    if (const int failure = makeCloseOnExecPipe(pipe.readEnd, pipe.writeEnd)) return failure;
    if (const int failure = moveAboveStandardStreams(pipe.readEnd)) return failure;
    return moveAboveStandardStreams(pipe.writeEnd);
}

// One output stream being collected into its result string.
//
// Each read lands in a small buffer that stays in cache and is appended to the string,
// which grows geometrically up to the cap. Reading into the string's own storage would need resize(),
// which zero-fills: every byte would then cross memory twice, and a 64 MiB capture took
// twice as long as this.
struct Sink {
    UniqueFd fd;
    std::string& bytes;
    std::size_t cap;
    bool overflowed = false;

    // Doubles the buffer, but never past the cap: a stream holds no more memory than it may
    // keep. A fresh string, as reserve() on a full one may itself double past what it is given.
    void grow(std::size_t needed) {
        std::string larger;
        larger.reserve(std::min(cap, std::max(bytes.capacity() * 2, needed)));
        larger.append(bytes);
        bytes.swap(larger);
    }

    // Reads what the pipe holds. Closes the descriptor at end of file, on a read error (the
    // child then sees EPIPE instead of blocking forever), or when the stream would pass its cap.
    void readOnce() {
        char chunk[kReadChunk];
        ssize_t n;
        do {
            n = ::read(fd.get(), chunk, sizeof chunk);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            fd.reset();
        } else if (static_cast<std::size_t>(n) > cap - bytes.size()) {
            overflowed = true;
            fd.reset();
        } else {
            const auto size = static_cast<std::size_t>(n);
            if (bytes.capacity() - bytes.size() < size) grow(bytes.size() + size);
            bytes.append(chunk, size);
        }
    }
};

enum class DrainEnd { complete, timedOut, cancelled, tooMuchOutput };

int pollMilliseconds(std::chrono::nanoseconds wait) {
    // Rounded up, so that a wait never spins at zero before its moment.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, std::chrono::nanoseconds(0)));
    return static_cast<int>(std::min<std::int64_t>(ms.count(), 60'000));
}

// Drains both streams in one poll loop until both have reached end of file, the tool has
// exited and its grace period for the output has passed, the deadline has passed, or the run
// is cancelled. Streams still open at the end are given up, so nobody blocks on them.
DrainEnd drain(Sink& out, Sink& err, Child& child, const RunLimits& limits, Clock::time_point deadline,
               const Cancellation* cancellation) {
    Sink* sinks[2] = {&out, &err};
    std::optional<Clock::time_point> readUntil;  // set once the tool has exited
    DrainEnd end = DrainEnd::complete;
    for (;;) {
        pollfd fds[2];
        int open = 0;
        for (int i = 0; i < 2; ++i) {
            fds[i] = pollfd{sinks[i]->fd.get(), POLLIN, 0};  // a negative fd is skipped
            if (sinks[i]->fd) ++open;
        }
        if (open == 0) break;
        const auto now = Clock::now();
        if (now >= deadline) {
            end = DrainEnd::timedOut;
            break;
        }
        if (cancellation && cancellation->isCancelled()) {
            end = DrainEnd::cancelled;
            break;
        }
        if (readUntil && now >= *readUntil) break;
        auto wait = std::min<std::chrono::nanoseconds>(deadline - now, limits.checkInterval);
        if (readUntil) wait = std::min<std::chrono::nanoseconds>(wait, *readUntil - now);
        const int ready = ::poll(fds, 2, pollMilliseconds(wait));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;  // cannot wait for data any more
        }
        if (ready == 0) {
            if (!readUntil && child.hasEnded()) readUntil = Clock::now() + limits.outputGrace;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents != 0) sinks[i]->readOnce();
        }
        if (out.overflowed || err.overflowed) {
            end = DrainEnd::tooMuchOutput;
            break;
        }
    }
    out.fd.reset();
    err.fd.reset();
    return end;
}

}  // namespace

std::string describeTimeLimit(std::chrono::nanoseconds limit) {
    if (limit >= std::chrono::seconds(1) && limit % std::chrono::seconds(1) == std::chrono::nanoseconds(0)) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
        return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    }
    return std::to_string(std::chrono::ceil<std::chrono::milliseconds>(limit).count()) + " ms";
}

namespace {

std::string describeSize(std::size_t bytes) {
    constexpr std::size_t kKiB = 1024;
    constexpr std::size_t kMiB = kKiB * kKiB;
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Kills the tool's whole group and reaps the tool; the run then fails with why.
Error stopped(Child& child, const std::string& executable, DrainEnd why, const RunLimits& limits) {
    child.signalGroup(SIGKILL);
    child.wait();
    if (why == DrainEnd::tooMuchOutput)
        return Error{kToolRunErrorDomain, EFBIG,
                     toolName(executable) + " wrote more than " + describeSize(limits.outputCap) +
                         " of output and was stopped"};
    if (why == DrainEnd::cancelled)
        return Error{kToolRunErrorDomain, ECANCELED,
                     toolName(executable) + " was stopped because the work needing it was cancelled"};
    return Error{kToolRunErrorDomain, ETIMEDOUT,
                 toolName(executable) + " did not finish within " + describeTimeLimit(limits.timeLimit) +
                     " and was stopped"};
}

}  // namespace

std::string toolName(const std::string& executable) {
    const std::size_t slash = executable.rfind('/');
    return slash == std::string::npos ? executable : executable.substr(slash + 1);
}

Expected<ProcessRunner::Result> ProcessRunner::run(const std::string& executable,
                                                   const std::vector<std::string>& arguments,
                                                   const RunLimits& limits, const Cancellation* cancellation) {
    const auto deadline = Clock::now() + limits.timeLimit;
    Pipe outPipe;
    Pipe errPipe;
    if (const int failure = makePipe(outPipe)) return launchError(executable, failure);
    if (const int failure = makePipe(errPipe)) return launchError(executable, failure);

    ChildOptions options;
    options.outputs = ChildOutputs{outPipe.writeEnd.get(), errPipe.writeEnd.get()};
    options.ownProcessGroup = true;
    // The run blocks the thread that started the tool until the tool is reaped, so the
    // parent-death signal fires only when the product itself dies.
    options.killedWithParent = true;
    Expected<Child> spawned = Child::spawn(executable, arguments, options);
    if (!spawned) return spawned.error();  // the pipes close on return; nobody waits on them
    Child child = std::move(spawned).value();
    // Only the child may hold the write ends, or end of file would never come.
    outPipe.writeEnd.reset();
    errPipe.writeEnd.reset();

    Result result;
    Sink out{std::move(outPipe.readEnd), result.standardOutput, limits.outputCap};
    Sink err{std::move(errPipe.readEnd), result.standardError, limits.outputCap};
    DrainEnd end = drain(out, err, child, limits, deadline, cancellation);
    // A tool that closed its streams may still be running.
    if (end == DrainEnd::complete && !child.awaitExit(deadline, limits.checkInterval, cancellation))
        end = cancellation && cancellation->isCancelled() ? DrainEnd::cancelled : DrainEnd::timedOut;
    if (end != DrainEnd::complete) return stopped(child, executable, end, limits);
    result.exitStatus = *child.exitStatus();
    result.endingSignal = child.endingSignal();
    return result;
}

bool wasStoppedBeforeItsEnd(const Error& error) {
    return error.domain == kToolRunErrorDomain &&
           (error.code == ETIMEDOUT || error.code == ECANCELED || error.code == EFBIG);
}

std::string toolFailureText(const std::string& executable, const ProcessRunner::Result& result) {
    std::string err = utf8::decodeOrEmpty(result.standardError);
    if (!err.empty()) return err;
    std::string out = utf8::decodeOrEmpty(result.standardOutput);
    if (!out.empty() || result.endingSignal == 0) return out;
    return toolName(executable) + " was terminated by signal " + std::to_string(result.endingSignal);
}

Expected<std::string> runChecked(const std::string& executable, const std::vector<std::string>& arguments,
                                 const RunLimits& limits) {
    Expected<ProcessRunner::Result> ran = ProcessRunner::run(executable, arguments, limits);
    if (!ran) return ran.error();
    if (ran->exitStatus == 0) return utf8::decodeOrEmpty(std::move(ran->standardOutput));
    return Error{kRepairApplicatorDomain, ran->exitStatus, toolFailureText(executable, *ran)};
}

void ignoreSigpipeInProduct() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace tessamir
