#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Expected.h"

namespace tessamir {

// Runs system tools to completion: the product's only way of running a child and
// collecting its output (the preview tool that must keep running is a Child instead).
// Both operations block the calling thread until the tool has exited, have no time limit
// and never signal the tool. No shell: the executable is an absolute path used as is, and
// each argument reaches the tool as one argv element. Standard input, environment and
// working directory are inherited. Safe to call from any number of threads at once.
namespace ProcessRunner {

struct Result {
    // WEXITSTATUS when the tool exited; 128 + the signal number when a signal ended it.
    std::int32_t exitStatus = 0;
    std::string standardOutput;  // raw bytes, unaltered
    std::string standardError;   // raw bytes, unaltered

    friend bool operator==(const Result&, const Result&) = default;
};

// Everything the tool wrote to its standard output and standard error (both drained while
// it runs, so any amount is fine) and its exit status. A tool that starts and then fails is
// not an error. Fails only when the tool cannot be started, with the launch error
// {kLaunchErrorDomain, errno, "Couldn't launch PATH: REASON"}.
Expected<Result> run(const std::string& executable, const std::vector<std::string>& arguments);

}  // namespace ProcessRunner

// Runs a short command and returns its standard output as text (invalid UTF-8 gives the
// empty text). A non-zero exit status fails with {"RepairApplicator", status, standard
// error text if not empty, else standard output text}, used whole, not trimmed. A tool
// that cannot be started fails with the launch error.
Expected<std::string> runChecked(const std::string& executable, const std::vector<std::string>& arguments);

// Ignores SIGPIPE for the whole process, so that writing to a pipe whose reader is gone
// gives EPIPE instead of killing the product. Front ends call it first thing in main();
// children still start with SIGPIPE at its default action.
void ignoreSigpipeInProduct();

}  // namespace tessamir
