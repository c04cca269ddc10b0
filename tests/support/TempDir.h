#pragma once

// A fresh folder under /tmp for one test, removed with everything in it.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tessamir::testing {

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/tessamir-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of relative inside the folder; nothing is created.
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }
    // Writes bytes to relative, creating its folders, and returns its path.
    std::string write(const std::string& relative, const std::string& bytes) const {
        const std::string path = file(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

private:
    std::string path_;
};

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tessamir::testing
