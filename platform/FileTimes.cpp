#include "platform/FileTimes.h"

namespace tessamir {

#if defined(__APPLE__)
FileTime modificationTime(const struct stat& info) { return {info.st_mtimespec.tv_sec, info.st_mtimespec.tv_nsec}; }
FileTime statusChangeTime(const struct stat& info) { return {info.st_ctimespec.tv_sec, info.st_ctimespec.tv_nsec}; }
#else
FileTime modificationTime(const struct stat& info) { return {info.st_mtim.tv_sec, info.st_mtim.tv_nsec}; }
FileTime statusChangeTime(const struct stat& info) { return {info.st_ctim.tv_sec, info.st_ctim.tv_nsec}; }
#endif

}  // namespace tessamir
