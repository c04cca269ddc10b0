#pragma once

// The files the user diagnosed last, newest first, kept in the defaults domain so that every
// window and the next launch share them; and the folder the open panel starts in.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Expected.h"
#include "platform/UserDefaults.h"

namespace tessamir {

inline constexpr std::string_view kRecentFilesKey = "RecentFiles";
inline constexpr std::size_t kRecentFilesLimit = 10;

// path first, an older entry of the same path dropped, at most kRecentFilesLimit.
std::vector<std::string> withRecentFile(std::vector<std::string> recent, const std::string& path);

// Entries of a foreign kind and empty ones are skipped; at most kRecentFilesLimit.
std::vector<std::string> loadRecentFiles(const UserDefaults& defaults);
// Reads, adds path and stores, all on the caller's thread (the store's worker): what another
// window stored meanwhile is kept. The list as stored, or why it could not be. A path that
// names nothing (a file given but missing) is not added and nothing is written.
Expected<std::vector<std::string>> addRecentFile(UserDefaults& defaults, const std::string& path);
Expected<void> clearRecentFiles(UserDefaults& defaults);

// The folder of the last file chosen when it still is one, else home/Documents, else home.
std::string openPanelStartFolder(const std::vector<std::string>& recent, const std::string& home);

}  // namespace tessamir
