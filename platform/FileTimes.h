#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace tessamir {

// A file time to the nanosecond, read the same way on Linux and macOS (their struct stat
// names the fields differently).
struct FileTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;

    friend bool operator==(const FileTime&, const FileTime&) = default;
};

// When the file's contents last changed.
FileTime modificationTime(const struct stat& info);

// When the file's contents or attributes last changed.
FileTime statusChangeTime(const struct stat& info);

}  // namespace tessamir
