// A stand-in system tool for the process tests; see FakeTool.h.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <unistd.h>

#include "tests/system/FakeTool.h"

namespace ft = tessamir::fake_tool;

namespace {

const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

long envNumber(const char* name, long fallback) {
    const char* value = env(name);
    return value ? std::strtol(value, nullptr, 10) : fallback;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
bool writeAll(int fd, const std::string& text) { return writeAll(fd, text.data(), text.size()); }

std::string unescape(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '\\' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;
        if (*p == 'n') out += '\n';
        else if (*p == 't') out += '\t';
        else if (*p == 'x' && p[1] && p[2]) {
            const char hex[3] = {p[1], p[2], 0};
            out += static_cast<char>(std::strtol(hex, nullptr, 16));
            p += 2;
        } else out += *p;
    }
    return out;
}

void writePattern(int fd, unsigned char seed, long count) {
    std::string chunk;
    for (long done = 0; done < count;) {
        const long size = std::min<long>(count - done, 8192);
        chunk.resize(static_cast<std::size_t>(size));
        for (long i = 0; i < size; ++i) chunk[static_cast<std::size_t>(i)] = ft::patternByte(seed, static_cast<std::size_t>(done + i));
        if (!writeAll(fd, chunk)) std::_Exit(70);
        done += size;
    }
}

std::string fdTarget(int fd) {
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string("closed") : std::string(buffer, static_cast<std::size_t>(n));
}

bool writeFile(const char* path, const std::string& content) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, content);
    return ::close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* path = env(ft::kArgvFile)) {
        std::string record;
        for (int i = 0; i < argc; ++i) record += std::to_string(std::strlen(argv[i])) + ":" + argv[i] + "\n";
        if (!writeFile(path, record)) return 71;
    }
    if (const char* path = env(ft::kReportStdioFile)) {
        if (!writeFile(path, fdTarget(1) + "\n" + fdTarget(2) + "\n")) return 72;
    }
    if (env(ft::kReportSignals)) {
        struct sigaction current {};
        ::sigaction(SIGPIPE, nullptr, &current);
        const char* disposition = current.sa_handler == SIG_DFL   ? "default"
                                  : current.sa_handler == SIG_IGN ? "ignored"
                                                                  : "caught";
        sigset_t mask;
        sigemptyset(&mask);
        ::sigprocmask(SIG_SETMASK, nullptr, &mask);
        bool anyBlocked = false;
        for (int s = 1; s < NSIG; ++s) anyBlocked = anyBlocked || sigismember(&mask, s) == 1;
        writeAll(1, std::string("SIGPIPE=") + disposition + " mask=" + (anyBlocked ? "blocked" : "empty") + "\n");
    }
    if (env(ft::kIgnoreTerm)) {
        std::signal(SIGTERM, SIG_IGN);
        std::signal(SIGINT, SIG_IGN);
    }
    if (const char* path = env(ft::kReadyFile)) {
        if (!writeFile(path, "ready\n")) return 73;
    }
    writePattern(2, ft::kStderrSeed, envNumber(ft::kStderrBytes, 0));
    writePattern(1, ft::kStdoutSeed, envNumber(ft::kStdoutBytes, 0));
    if (const char* text = env(ft::kStdout)) writeAll(1, unescape(text));
    if (const char* text = env(ft::kStderr)) writeAll(2, unescape(text));
    if (env(ft::kEchoArguments)) {
        for (int i = 1; i < argc; ++i) writeAll(1, std::string(argv[i]) + "\n");
    }
    if (env(ft::kWriteToClosedPipe)) {
        int fds[2];
        if (::pipe(fds) != 0) return 74;
        ::close(fds[0]);
        writeAll(fds[1], "nobody reads this");
        return 75;  // reached only when SIGPIPE did not end the process
    }
    if (const long ms = envNumber(ft::kSleepMs, 0); ms > 0) {
        timespec left{ms / 1000, (ms % 1000) * 1000000};
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    if (const long sig = envNumber(ft::kSignal, 0); sig > 0) {
        std::signal(static_cast<int>(sig), SIG_DFL);
        ::raise(static_cast<int>(sig));
    }
    return static_cast<int>(envNumber(ft::kExit, 0));
}
