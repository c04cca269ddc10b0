#pragma once

// The one way a test or benchmark runs a program: argv as given (argv[0] is the program),
// standard input from a text or /dev/null, extra environment entries, both outputs
// captured, and a time limit after which the child is killed so that a hang fails the test
// instead of blocking the suite.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tessamir::testing {

struct RunOptions {
    std::optional<std::string> input{};        // standard input; /dev/null when absent
    std::vector<std::string> environment{};    // NAME=VALUE entries over this process's own
    std::chrono::milliseconds timeLimit = std::chrono::seconds(60);
    // Standard output is a pseudo-terminal (in raw mode, so that its text arrives as written)
    // instead of a pipe.
    bool outputOnTerminal = false;
};

// How a child ended and what it printed.
struct ProgramResult {
    bool started = false;  // false when the program could not be started (err says why)
    int exitCode = -1;     // -1 when it died by a signal or never ran
    int signal = 0;        // the signal that ended it, else 0
    bool timedOut = false;  // killed for outliving the time limit
    long peakResidentKiB = 0;  // the child's largest resident size
    std::string out;
    std::string err;

    // The status as a shell reports it: the exit code, or 128 + the signal number.
    int status() const { return signal ? 128 + signal : exitCode; }
};

ProgramResult runProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// Starts argv in the background, standard input from /dev/null, standard output to stdoutFd
// (or /dev/null), standard error to /dev/null; -1 when it cannot be started.
pid_t startProgram(const std::vector<std::string>& argv, int stdoutFd = -1,
                   const std::vector<std::string>& environment = {});

// waitpid with a time limit; kills the child when it is exceeded. Returns the raw status.
int waitForProgram(pid_t pid, std::chrono::milliseconds timeLimit = std::chrono::seconds(60));

}  // namespace tessamir::testing
