#pragma once

// Stand-in tools written as shell scripts, for tests that need a tool to print, fail, hang
// or record in a way the simulator's own tools do not.

#include <filesystem>
#include <fstream>
#include <string>

namespace tessamir::testing {

// A shell script at path running body, made executable; whatever was at path is replaced.
inline std::string writeScript(const std::string& path, const std::string& body) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A new file: a world's tools are links to one program, which must stay as it is.
    std::filesystem::remove(path);
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

}  // namespace tessamir::testing
