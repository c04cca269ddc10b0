#pragma once

// A fresh folder for one test or benchmark, removed with everything in it: the one way the
// tests and benches make a temporary folder.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace tessamir::testing {

class TempDir {
public:
    // A folder named tessamir-test-XXXXXX under base; throws when none can be made.
    explicit TempDir(const std::string& base = "/tmp") {
        std::string pattern = base + "/tessamir-test-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder under " + base);
        path_ = pattern;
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

// Replaces the file's bytes (its folder must exist).
inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace tessamir::testing
