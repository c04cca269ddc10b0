#include "sim/Paths.h"

#include <cerrno>
#include <unistd.h>

#include "sim/Errors.h"
#include "sim/WorldLayout.h"

namespace tessamir::sim {

Expected<std::string> selfExecutable() {
    std::string buf(4096, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return osError("cannot read /proc/self/exe", errno);
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    constexpr std::string_view kDeleted = " (deleted)";
    if (buf.size() > kDeleted.size() && std::string_view(buf).ends_with(kDeleted))
        buf.resize(buf.size() - kDeleted.size());
    return buf;
}

bool isCanonicalAbsolutePath(std::string_view p) {
    if (p.size() < 2 || p.front() != '/' || p.back() == '/') return false;
    for (const char c : p) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    std::size_t start = 1;
    while (start <= p.size()) {
        std::size_t end = p.find('/', start);
        if (end == std::string_view::npos) end = p.size();
        const std::string_view part = p.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

bool isSameOrBelow(std::string_view inner, std::string_view outer) {
    if (!inner.starts_with(outer)) return false;
    return inner.size() == outer.size() || inner[outer.size()] == '/' || outer == "/";
}

std::string baseName(std::string_view p) {
    const auto slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string dirName(std::string_view p) {
    const auto slash = p.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(p.substr(0, slash));
}

Expected<std::string> worldRootOfTool(const std::string& executable) {
    const std::string dir = dirName(executable);
    const std::string_view toolDir = layout::kToolDir;
    if (!std::string_view(dir).ends_with(toolDir) || dir.size() == toolDir.size())
        return simError("not inside a simulated world (expected W/usr/bin/NAME, got " + executable + ")");
    return dir.substr(0, dir.size() - toolDir.size());
}

}  // namespace tessamir::sim
