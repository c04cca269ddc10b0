#include "system/ProcessRunner.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <utility>

#include "platform/Pipe.h"
#include "platform/UniqueFd.h"
#include "platform/Utf8.h"
#include "system/Child.h"

namespace tessamir {
namespace {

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
// which grows geometrically. Reading into the string's own storage would need resize(),
// which zero-fills: every byte would then cross memory twice, and a 64 MiB capture took
// twice as long as this.
struct Sink {
    UniqueFd fd;
    std::string& bytes;

    // Reads what the pipe holds. Closes the descriptor at end of file, or on a read error
    // (the child then sees EPIPE instead of blocking forever).
    void readOnce() {
        char chunk[kReadChunk];
        ssize_t n;
        do {
            n = ::read(fd.get(), chunk, sizeof chunk);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            bytes.append(chunk, static_cast<std::size_t>(n));
        } else {
            fd.reset();
        }
    }
};

// Drains both streams in one poll loop until both have reached end of file.
void drain(Sink& out, Sink& err) {
    Sink* sinks[2] = {&out, &err};
    for (;;) {
        pollfd fds[2];
        int open = 0;
        for (int i = 0; i < 2; ++i) {
            fds[i] = pollfd{sinks[i]->fd.get(), POLLIN, 0};  // a negative fd is skipped
            if (sinks[i]->fd) ++open;
        }
        if (open == 0) return;
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            // Cannot wait for data any more: give up the streams so the child cannot block on them.
            out.fd.reset();
            err.fd.reset();
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents != 0) sinks[i]->readOnce();
        }
    }
}

}  // namespace

Expected<ProcessRunner::Result> ProcessRunner::run(const std::string& executable,
                                                   const std::vector<std::string>& arguments) {
    Pipe outPipe;
    Pipe errPipe;
    if (const int failure = makePipe(outPipe)) return launchError(executable, failure);
    if (const int failure = makePipe(errPipe)) return launchError(executable, failure);

    Expected<Child> spawned =
        Child::spawn(executable, arguments, ChildOutputs{outPipe.writeEnd.get(), errPipe.writeEnd.get()});
    if (!spawned) return spawned.error();  // the pipes close on return; nobody waits on them
    Child child = std::move(spawned).value();
    // Only the child may hold the write ends, or end of file would never come.
    outPipe.writeEnd.reset();
    errPipe.writeEnd.reset();

    Result result;
    Sink out{std::move(outPipe.readEnd), result.standardOutput};
    Sink err{std::move(errPipe.readEnd), result.standardError};
    drain(out, err);
    result.exitStatus = child.wait();
    return result;
}

Expected<std::string> runChecked(const std::string& executable, const std::vector<std::string>& arguments) {
    Expected<ProcessRunner::Result> ran = ProcessRunner::run(executable, arguments);
    if (!ran) return ran.error();
    std::string out = utf8::decodeOrEmpty(std::move(ran->standardOutput));
    if (ran->exitStatus == 0) return out;
    std::string err = utf8::decodeOrEmpty(std::move(ran->standardError));
    return Error{kRepairApplicatorDomain, ran->exitStatus, err.empty() ? std::move(out) : std::move(err)};
}

void ignoreSigpipeInProduct() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace tessamir
