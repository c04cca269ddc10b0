#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Cancellation.h"
#include "platform/Expected.h"

namespace tessamir {

// The product's time limits for one tool run: generous, so that only a tool that hangs
// meets them.
inline constexpr std::chrono::seconds kListingTimeLimit{30};  // the registry listing, the process list
inline constexpr std::chrono::seconds kCommandTimeLimit{15};  // an election, a restart command

// The most a tool may write to each of its output streams: far more than the largest listing
// or process list, small enough that memory never runs out first.
inline constexpr std::size_t kToolOutputCap = std::size_t{256} * 1024 * 1024;

// Domain of the errors of a run that was stopped (code ETIMEDOUT, ECANCELED or EFBIG).
inline constexpr const char* kToolRunErrorDomain = "ToolRun";

// How long a run may take. The defaults are the product's; tests pass short ones.
struct RunLimits {
    // From the start until the tool has exited and its output is read; then the tool's
    // process group is killed and reaped and the run fails.
    std::chrono::nanoseconds timeLimit = kListingTimeLimit;
    // After the tool has exited, how long its output is still read: a grandchild may hold
    // the pipes open for good.
    std::chrono::nanoseconds outputGrace{100'000'000};
    // How often a run whose pipes stay open looks whether the tool has exited, or the run
    // was cancelled.
    std::chrono::nanoseconds checkInterval{10'000'000};
    // The most bytes read from each output stream; one more and the tool's group is killed
    // and the run fails.
    std::size_t outputCap = kToolOutputCap;
};

// Runs system tools to completion: the product's only way of running a child and
// collecting its output (the preview tool that must keep running is a Child instead).
// Both operations block the calling thread until the tool has exited or its time limit has
// passed. No shell: the executable is an absolute path used as is, and each argument
// reaches the tool as one argv element. Standard input, environment and working directory
// are inherited; the tool leads a process group of its own, which is killed when the program
// is asked to end (system/ChildGroups.h), and on Linux the tool is killed when the program
// dies outright (ChildOptions::killedWithParent). Safe to call from any number of threads at
// once.
namespace ProcessRunner {

struct Result {
    // WEXITSTATUS when the tool exited; 128 + the signal number when a signal ended it.
    std::int32_t exitStatus = 0;
    std::string standardOutput;  // raw bytes, unaltered
    std::string standardError;   // raw bytes, unaltered
    int endingSignal = 0;        // the signal that ended the tool; 0 when it exited

    friend bool operator==(const Result&, const Result&) = default;
};

// Everything the tool wrote to its standard output and standard error (both drained while
// it runs, so any amount is fine) and its exit status. A tool that starts and then fails is
// not an error. Fails when the tool cannot be started, with the launch error
// {kLaunchErrorDomain, errno, "Couldn't launch PATH: REASON"}; when the time limit passes,
// with {kToolRunErrorDomain, ETIMEDOUT, "NAME did not finish within LIMIT and was stopped"};
// when cancellation is raised, with {kToolRunErrorDomain, ECANCELED, "NAME was stopped
// because the work needing it was cancelled"}; when a stream passes limits.outputCap, with
// {kToolRunErrorDomain, EFBIG, "NAME wrote more than CAP of output and was stopped"}. NAME is
// the executable's file name.
Expected<Result> run(const std::string& executable, const std::vector<std::string>& arguments,
                     const RunLimits& limits = {}, const Cancellation* cancellation = nullptr);

}  // namespace ProcessRunner

// A time limit as the run errors say it: "30 seconds", "1 second", "200 ms".
std::string describeTimeLimit(std::chrono::nanoseconds limit);

// Whether error is that of a run stopped before the tool ended (its time limit passed, the work
// needing it was cancelled, it wrote too much): what the tool did meanwhile is unknown.
bool wasStoppedBeforeItsEnd(const Error& error);

// What a failed run says about itself: its standard error text if not empty, else its
// standard output text (each decoded by the output text rule, used whole), else, when a
// signal ended it, "NAME was terminated by signal N".
std::string toolFailureText(const std::string& executable, const ProcessRunner::Result& result);

// The executable's file name, as messages name a tool.
std::string toolName(const std::string& executable);

// Runs a short command (within kCommandTimeLimit unless told otherwise) and returns its
// standard output as text (invalid UTF-8 gives the empty text). A non-zero exit status fails
// with {"RepairApplicator", status, toolFailureText}. A tool that cannot be started or is
// stopped fails as run() does.
Expected<std::string> runChecked(const std::string& executable, const std::vector<std::string>& arguments,
                                 const RunLimits& limits = RunLimits{.timeLimit = kCommandTimeLimit});

// Ignores SIGPIPE for the whole process, so that writing to a pipe whose reader is gone
// gives EPIPE instead of killing the product. Front ends call it first thing in main();
// children still start with SIGPIPE at its default action.
void ignoreSigpipeInProduct();

}  // namespace tessamir
