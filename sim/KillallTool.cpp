#include "sim/KillallTool.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <optional>
#include <unistd.h>

#include "sim/Paths.h"

namespace tessamir::sim {
namespace {

constexpr const char* kTool = "killall";

std::optional<int> signalFromName(std::string text) {
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        const int n = std::atoi(text.c_str());
        return n > 0 && n < NSIG ? std::optional<int>(n) : std::nullopt;
    }
    if (text.starts_with("SIG")) text.erase(0, 3);
    static constexpr std::pair<const char*, int> kNames[] = {
        {"TERM", SIGTERM}, {"INT", SIGINT}, {"KILL", SIGKILL}, {"HUP", SIGHUP},
        {"QUIT", SIGQUIT}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2}};
    for (const auto& [name, sig] : kNames) {
        if (text == name) return sig;
    }
    return std::nullopt;
}

std::optional<std::string> executableOf(const std::string& pid) {
    std::string buf(4096, '\0');
    const std::string link = "/proc/" + pid + "/exe";
    const ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
    buf.resize(static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (std::string_view(buf).ends_with(kDeleted)) buf.resize(buf.size() - kDeleted.size());
    return buf;
}

}  // namespace

ToolResult runKillall(const std::string& worldRoot, const std::vector<std::string>& args) {
    if (auto ended = beginToolRun(worldRoot, kTool, args)) return *ended;

    int sig = SIGTERM;
    std::size_t first = 0;
    if (!args.empty() && args[0].size() > 1 && args[0][0] == '-') {
        const auto parsed = signalFromName(args[0].substr(1));
        if (!parsed) return failure(kTool, kStatusUsage, "unknown signal or option '" + args[0] + "'");
        sig = *parsed;
        first = 1;
    }
    const std::vector<std::string> names(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
    if (names.empty()) return failure(kTool, kStatusUsage, "no process name given");

    DIR* proc = opendir("/proc");
    if (!proc) return failure(kTool, kStatusWorldDamaged, "cannot read /proc");
    const std::string self = std::to_string(getpid());
    int signalled = 0;
    while (const dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        const auto exe = executableOf(pid);
        if (!exe || *exe == worldRoot || !isSameOrBelow(*exe, worldRoot)) continue;
        if (std::find(names.begin(), names.end(), baseName(*exe)) == names.end()) continue;
        if (kill(static_cast<pid_t>(std::atol(pid.c_str())), sig) == 0) ++signalled;
    }
    closedir(proc);
    if (signalled == 0) return ToolResult{1, "", "No matching processes belonging to you were found\n"};
    return {};
}

}  // namespace tessamir::sim
