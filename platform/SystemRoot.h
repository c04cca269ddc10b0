#pragma once

#include <string>
#include <string_view>

namespace tessamir {

// The folder that stands for "/" of the Mac whose services Tessamir reads. On a real
// Mac it is "/"; on Linux it is a simulated world. Every tool, bundle and type
// declaration is looked up under it; the file being diagnosed is not.
class SystemRoot {
public:
    // "/" when dir is empty. A trailing "/" is dropped.
    explicit SystemRoot(std::string dir = "/");

    // --system-root DIR when given (non-empty), else $TESSAMIR_SYSTEM_ROOT, else "/".
    static SystemRoot resolve(std::string_view commandLineRoot);

    const std::string& dir() const { return dir_; }
    bool isHostRoot() const { return dir_ == "/"; }

    // R + absolutePath: "/usr/bin/pluginkit" under "/w" is "/w/usr/bin/pluginkit".
    std::string path(std::string_view absolutePath) const;

    std::string pluginkit() const { return path("/usr/bin/pluginkit"); }
    std::string qlmanage() const { return path("/usr/bin/qlmanage"); }
    std::string ps() const { return path("/bin/ps"); }
    std::string killall() const { return path("/usr/bin/killall"); }

    // This root with its folder made absolute and free of symbolic links, as the executables
    // started under it see their own paths; itself when that cannot be worked out.
    SystemRoot canonical() const;

    // Where the product's user defaults live for this root.
    std::string defaultsFile() const;

private:
    std::string dir_;
};

}  // namespace tessamir
