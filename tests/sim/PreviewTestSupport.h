#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tessamir::simtest {

// One line of the real `ps auxww` whose command is an extension executable of a world.
struct ExtensionProcessLine {
    pid_t pid = 0;
    std::string tty;      // the TTY column; "?" for no controlling terminal
    std::string command;  // from the executable's leading "/" to the end of the line
};

// The lines of `ps auxww` (the world's bin/ps) whose command lies in worldRoot and
// contains ".appex".
std::vector<ExtensionProcessLine> extensionProcesses(const std::string& worldRoot);

// The TTY column of `ps auxww` for pid, or "" when it is not listed.
std::string ttyOf(const std::string& worldRoot, pid_t pid);

// W/usr/bin/qlmanage -p FILES... started as a child, its header read from standard output
// before the constructor returns (so its extension, if any, is running). Standard error is
// collected when the child has ended. The child also inherits a stray copy of its standard
// error pipe (descriptor 9), as from a careless parent. With onTerminal the child leads a session whose
// controlling terminal is a fresh pseudo-terminal. The child is killed and reaped at the
// end of the scope if the test has not ended it.
class Preview {
public:
    Preview(const std::string& worldRoot, const std::vector<std::string>& files, bool onTerminal = false);
    ~Preview();
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& header() const { return header_; }

    // Sends sig and reaps the child; returns the raw wait status.
    int end(int sig);
    // Standard error up to its end; only meaningful after end().
    std::string errors();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int outFd_ = -1;
    int errFd_ = -1;
    int terminalFd_ = -1;
    std::string header_;
};

// The header qlmanage -p prints for these files.
std::string previewHeader(const std::vector<std::string>& files);

// Polls /proc until pid has ended (or is a zombie), for at most `limit` milliseconds.
bool endsWithin(pid_t pid, int limitMilliseconds);

// Parent pid, session id from /proc/PID/stat; -1 when unreadable.
pid_t parentOf(pid_t pid);
pid_t sessionOf(pid_t pid);

}  // namespace tessamir::simtest
