#include "engine/AppNames.h"

#include <map>

#include "engine/ParallelParts.h"
#include "platform/plist/PropertyListReader.h"

namespace tessamir {

namespace {

constexpr std::string_view kAppSuffix = ".app";

const std::string* nonEmptyText(const PropertyList& plist, const char* key) {
    const PropertyList* value = plist.find(key);
    const std::string* text = value ? value->asString() : nullptr;
    return text && !text->empty() ? text : nullptr;
}

// Apps are few beside their extensions; a thread pays off only for many.
constexpr std::size_t kAppsPerThread = 48;
constexpr unsigned kMaxThreads = 4;

}  // namespace

std::optional<std::string> containingAppPath(std::string_view bundlePath) {
    while (bundlePath.size() > 1 && bundlePath.back() == '/') bundlePath.remove_suffix(1);
    // Only the folders above the bundle: the bundle itself is no container of itself.
    const std::size_t last = bundlePath.rfind('/');
    if (last == std::string_view::npos) return std::nullopt;
    std::string_view above = bundlePath.substr(0, last);
    while (!above.empty()) {
        const std::size_t slash = above.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? above : above.substr(slash + 1);
        if (name.size() > kAppSuffix.size() && name.substr(name.size() - kAppSuffix.size()) == kAppSuffix)
            return std::string(above);
        if (slash == std::string_view::npos) break;
        above = above.substr(0, slash);
    }
    return std::nullopt;
}

std::string appNameAt(const BundleFiles& files, const std::string& appPath) {
    std::string_view folder = appPath;
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    folder = folder.substr(folder.rfind('/') + 1);
    if (folder.size() >= kAppSuffix.size() && folder.substr(folder.size() - kAppSuffix.size()) == kAppSuffix)
        folder.remove_suffix(kAppSuffix.size());

    const PropertyListLimits limits;
    const FileBytes file = files.read(std::string(appPath) + "/Contents/Info.plist", limits.maxInputBytes);
    if (file.status == FileBytes::Status::read) {
        if (const auto plist = parsePropertyList(file.bytes, limits); plist && plist->isDictionary()) {
            if (const std::string* display = nonEmptyText(*plist, "CFBundleDisplayName")) return *display;
            if (const std::string* name = nonEmptyText(*plist, "CFBundleName")) return *name;
        }
    }
    return std::string(folder);
}

void nameApps(std::vector<QLExtensionRecord>& records, const BundleFiles& files) {
    std::map<std::string, std::string> names;  // app path to its name, each app read once
    std::vector<std::optional<std::string>> apps(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].path) apps[i] = containingAppPath(*records[i].path);
        if (apps[i]) names.try_emplace(*apps[i]);
    }
    std::vector<std::map<std::string, std::string>::iterator> toRead;
    toRead.reserve(names.size());
    for (auto it = names.begin(); it != names.end(); ++it) toRead.push_back(it);
    const unsigned parts = partsFor(toRead.size(), kAppsPerThread, kMaxThreads);
    runParts(parts, [&](unsigned part) {
        for (std::size_t i = part; i < toRead.size(); i += parts)
            toRead[i]->second = appNameAt(files, toRead[i]->first);
    });
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (apps[i])
            records[i].appName = names.at(*apps[i]);
        else
            records[i].appName.reset();
    }
}

}  // namespace tessamir
