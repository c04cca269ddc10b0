#include "engine/RecentFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tessamir {

namespace {

bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

std::vector<std::string> withRecentFile(std::vector<std::string> recent, const std::string& path) {
    if (path.empty()) return recent;
    recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
    recent.insert(recent.begin(), path);
    if (recent.size() > kRecentFilesLimit) recent.resize(kRecentFilesLimit);
    return recent;
}

std::vector<std::string> loadRecentFiles(const UserDefaults& defaults) {
    std::vector<std::string> recent;
    const auto value = defaults.value(kRecentFilesKey);
    if (!value || !value->asArray()) return recent;
    for (const PropertyList& entry : *value->asArray()) {
        const std::string* text = entry.asString();
        if (!text || text->empty() || std::find(recent.begin(), recent.end(), *text) != recent.end()) continue;
        recent.push_back(*text);
        if (recent.size() == kRecentFilesLimit) break;
    }
    return recent;
}

Expected<std::vector<std::string>> addRecentFile(UserDefaults& defaults, const std::string& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error)) return loadRecentFiles(defaults);
    std::vector<std::string> recent = withRecentFile(loadRecentFiles(defaults), path);
    PropertyListArray stored;
    for (const std::string& entry : recent) stored.emplace_back(entry);
    if (auto saved = defaults.setValue(kRecentFilesKey, PropertyList(std::move(stored))); !saved)
        return saved.error();
    return recent;
}

Expected<void> clearRecentFiles(UserDefaults& defaults) { return defaults.remove(kRecentFilesKey); }

std::string openPanelStartFolder(const std::vector<std::string>& recent, const std::string& home) {
    if (!recent.empty()) {
        const std::filesystem::path folder = std::filesystem::path(recent.front()).parent_path();
        if (isFolder(folder)) return folder.string();
    }
    const std::filesystem::path documents = std::filesystem::path(home) / "Documents";
    if (!home.empty() && isFolder(documents)) return documents.string();
    return home;
}

}  // namespace tessamir
