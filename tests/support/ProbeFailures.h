#pragma once

// Worlds whose probe fails, and the one sentence every front end says for each: the command
// line's report, its JSON and the Repair screen are checked over the same table.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "system/host/ActiveHandlerProbe.h"
#include "tests/support/ScriptFake.h"
#include "tests/support/TempDir.h"

namespace tessamir::testing {

struct ProbeFailureCase {
    const char* name;
    std::function<void(const std::string& root)> arrange;  // replaces a tool of the world at root
    std::string sentence;
    int processListReads;  // how often ps runs, counted in ROOT/ps.runs
};

// The process list is given up after 300 ms, so a hung ps costs a test little.
inline ProbeTimings probeFailureTimings() {
    using namespace std::chrono_literals;
    ProbeTimings timings{300ms, 50ms, 10ms, 500ms, 500ms, 1000ms};
    timings.processList.timeLimit = 300ms;
    return timings;
}

inline std::string countingProcessList(const std::string& root, const std::string& then) {
    return writeScript(root + "/bin/ps", "echo run >> '" + root + "/ps.runs'\n" + then);
}

inline int processListReads(const std::string& root) {
    const std::string runs = readFile(root + "/ps.runs");
    int lines = 0;
    for (const char c : runs) lines += c == '\n';
    return lines;
}

inline std::vector<ProbeFailureCase> probeFailureCases() {
    return {
        {"ProcessListHangs", [](const std::string& root) { countingProcessList(root, "exec sleep 30\n"); },
         "Serving preview: not known (ps did not answer within 300 ms).", 1},
        {"ProcessListFails", [](const std::string& root) { countingProcessList(root, "echo 'ps: no' >&2\nexit 3\n"); },
         "Serving preview: not known (ps failed with status 3).", 1},
        {"PreviewToolFails",
         [](const std::string& root) {
             writeScript(root + "/usr/bin/qlmanage", "exit 70\n");
             countingProcessList(root, "exit 0\n");
         },
         "Serving preview: not known (qlmanage -p failed with status 70).", 2},
    };
}

}  // namespace tessamir::testing
