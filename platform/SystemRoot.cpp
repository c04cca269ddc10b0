#include "platform/SystemRoot.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace tessamir {

namespace {

// Without trailing slashes; "/" for an empty text or one made of slashes.
std::string withoutTrailingSlashes(std::string dir) {
    const std::size_t last = dir.find_last_not_of('/');
    if (last == std::string::npos) return std::string(1, '/');
    dir.resize(last + 1);
    return dir;
}

}  // namespace

SystemRoot::SystemRoot(std::string dir) : dir_(withoutTrailingSlashes(std::move(dir))) {}

SystemRoot SystemRoot::resolve(std::string_view commandLineRoot) {
    if (!commandLineRoot.empty()) return SystemRoot(std::string(commandLineRoot));
    if (const char* env = std::getenv("TESSAMIR_SYSTEM_ROOT"); env && *env) return SystemRoot(env);
    return SystemRoot("/");
}

std::string SystemRoot::path(std::string_view absolutePath) const {
    if (isHostRoot()) return std::string(absolutePath);
    const bool needsSlash = absolutePath.empty() || absolutePath.front() != '/';
    std::string out;
    out.reserve(dir_.size() + needsSlash + absolutePath.size());
    out.append(dir_);
    if (needsSlash) out.push_back('/');
    out.append(absolutePath);
    return out;
}

SystemRoot SystemRoot::canonical() const {
    if (isHostRoot()) return *this;
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(dir_, failed);
    if (failed) return *this;
    const std::filesystem::path seen = std::filesystem::weakly_canonical(absolute, failed);
    if (failed || !seen.is_absolute()) return SystemRoot(absolute.string());
    return SystemRoot(seen.string());
}

std::string SystemRoot::defaultsFile() const {
    static constexpr const char* kFile = "com.halverin.Tessamir.plist";
    if (!isHostRoot()) return path("/Library/Preferences/") + kFile;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
        }
        config = std::string(home ? home : "") + "/.config";
    }
    return config + "/Tessamir/" + kFile;
}

}  // namespace tessamir
