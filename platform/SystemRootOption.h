#pragma once

// The --system-root option, read by the same rule in both programs: "--system-root DIR" or
// "--system-root=DIR", a folder named, and given at most once.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessamir {

// "--system-root" or "--system-root=…" (not "--system-rooted").
bool isSystemRootOption(std::string_view word);

// Reads the option at words[i] into root and moves i onto its last word. Returns the usage
// error when it names no folder or root was already given.
std::optional<std::string> takeSystemRootOption(const std::vector<std::string>& words, std::size_t& i,
                                                std::optional<std::string>& root);

}  // namespace tessamir
