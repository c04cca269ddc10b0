#pragma once

#include <string>
#include <string_view>

#include "platform/Expected.h"

namespace tessamir::sim {

// The running program's own file (readlink of /proc/self/exe), without a " (deleted)" tail.
Expected<std::string> selfExecutable();

// Whether p is an absolute path in canonical form: starts with "/", no empty, "." or ".."
// component, no trailing "/", no control character. "/" itself is not accepted.
bool isCanonicalAbsolutePath(std::string_view p);

// Whether `inner` is `outer` or lies below it (component-wise).
bool isSameOrBelow(std::string_view inner, std::string_view outer);

// Last component and everything before it ("/a/b" -> "b" and "/a").
std::string baseName(std::string_view p);
std::string dirName(std::string_view p);

// The world root W for a stand-in tool at W/usr/bin/NAME, or an error naming the path.
Expected<std::string> worldRootOfTool(const std::string& executable);

}  // namespace tessamir::sim
