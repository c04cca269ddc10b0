#pragma once

#include <string>
#include <string_view>

#include "platform/Expected.h"
#include "platform/Files.h"
#include "platform/UniqueFd.h"

namespace tessamir::sim {

// The whole file, or an error naming it and the OS's reason.
Expected<std::string> readFile(const std::string& path);

// Replaces path with content (mode 0644): a reader sees the old content or the new, never a mix.
Expected<void> writeFileAtomic(const std::string& path, const std::string& content);

// Writes a new file (fails if it exists).
Expected<void> writeNewFile(const std::string& path, const std::string& content, unsigned mode = 0644);

// Appends bytes with one O_APPEND write, so lines from concurrent writers never interleave.
Expected<void> appendRecord(const std::string& path, const std::string& bytes);

// Creates the folder and its missing parents (mode 0755).
Expected<void> makeDirectories(const std::string& path);

// An exclusive advisory lock (flock) on a lock file, held for the object's lifetime.
class FileLock {
public:
    static Expected<FileLock> acquire(const std::string& lockFile);

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace tessamir::sim
