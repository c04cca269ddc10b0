#pragma once

#include <string>
#include <string_view>

#include "platform/Expected.h"

namespace tessamir::sim {

// The whole file, or an error naming it and the OS's reason.
Expected<std::string> readFile(const std::string& path);

// Replaces path with content: a temporary file beside it, fsync, rename, fsync of the folder.
// A reader sees the old content or the new, never a mix.
Expected<void> writeFileAtomic(const std::string& path, const std::string& content);

// Writes a new file (fails if it exists).
Expected<void> writeNewFile(const std::string& path, const std::string& content, unsigned mode = 0644);

// Appends bytes with one O_APPEND write, so lines from concurrent writers never interleave.
Expected<void> appendRecord(const std::string& path, const std::string& bytes);

// Writes all bytes to fd, retrying short writes and EINTR; false on failure.
bool writeAll(int fd, std::string_view bytes);

// Creates the folder and its missing parents.
Expected<void> makeDirectories(const std::string& path);

// An exclusive advisory lock (flock) on a lock file, held for the object's lifetime.
class FileLock {
public:
    static Expected<FileLock> acquire(const std::string& lockFile);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace tessamir::sim
