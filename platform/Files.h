#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/Expected.h"

namespace tessamir {

// Domain of the errors below (code: the errno).
inline constexpr const char* kFileErrorDomain = "File";

// A replacement is written to FILE + kReplacementInfix + kReplacementRandomLength random
// characters beside the file, then renamed over it.
inline constexpr std::string_view kReplacementInfix = ".tmp-";
inline constexpr std::size_t kReplacementRandomLength = 6;

// Writes every byte to fd, retrying short writes and EINTR; false (errno set) on failure.
bool writeAll(int fd, std::string_view bytes);

// Creates the folder and its missing parents, the new ones with the given mode. Fails when
// the path ends up naming something that is not a folder.
Expected<void> makeFolders(const std::string& folder, mode_t mode);

// Replaces file with bytes: a temporary file beside it (see kReplacementInfix) with the given
// mode, fsync, rename over the file, fsync of the folder. A reader sees the old content or the
// new, never a mix; on failure the temporary file is removed. Errors name the failed step.
Expected<void> replaceFileAtomically(const std::string& file, std::string_view bytes, mode_t mode);

}  // namespace tessamir
