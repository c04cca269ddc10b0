#include "sim/ExtensionBundle.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "platform/plist/PropertyListReader.h"
#include "sim/FileIO.h"
#include "sim/Paths.h"
#include "sim/WorldLayout.h"

namespace tessamir::sim {
namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// All strings or nothing: one element of another kind spoils the whole declaration.
std::vector<std::string> supportedContentTypes(const PropertyList& info) {
    const PropertyList* declared = info.find({"NSExtension", "NSExtensionAttributes", "QLSupportedContentTypes"});
    const PropertyListArray* array = declared ? declared->asArray() : nullptr;
    if (!array) return {};
    std::vector<std::string> types;
    for (const PropertyList& item : *array) {
        const std::string* type = item.asString();
        if (!type) return {};
        types.push_back(*type);
    }
    return types;
}

// A plain file name; anything that could step out of the bundle is not one.
std::optional<std::string> executableName(const PropertyList& info) {
    const PropertyList* value = info.find("CFBundleExecutable");
    const std::string* name = value ? value->asString() : nullptr;
    if (!name || name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos ||
        name->find('\0') != std::string::npos)
        return std::nullopt;
    return *name;
}

// The first executable the world's builder placed inside the bundle.
std::optional<std::string> executableFromManifest(const std::string& worldRoot, const std::string& bundlePath) {
    auto text = readFile(worldRoot + layout::kManifest);
    if (!text) return std::nullopt;
    const nlohmann::json manifest = nlohmann::json::parse(*text, nullptr, false);
    if (!manifest.is_object()) return std::nullopt;
    const auto list = manifest.find("executables");
    if (list == manifest.end() || !list->is_array()) return std::nullopt;
    for (const nlohmann::json& item : *list) {
        if (!item.is_string()) continue;
        const std::string path = item.get<std::string>();
        if (path != bundlePath && isSameOrBelow(path, bundlePath) && isCanonicalAbsolutePath(path)) return path;
    }
    return std::nullopt;
}

}  // namespace

ExtensionBundle readExtensionBundle(const std::string& worldRoot, const std::string& bundlePath) {
    const std::string contentsPlist = bundlePath + "/Contents/Info.plist";
    const bool flat = !exists(worldRoot + contentsPlist);
    const std::string plistPath = flat ? bundlePath + "/Info.plist" : contentsPlist;

    ExtensionBundle bundle;
    std::optional<std::string> name;
    if (auto info = readPropertyListFile(worldRoot + plistPath); info && info->isDictionary()) {
        bundle.contentTypes = supportedContentTypes(*info);
        name = executableName(*info);
    }
    if (name) {
        bundle.executable = flat ? bundlePath + "/" + *name : bundlePath + "/Contents/MacOS/" + *name;
    } else {
        bundle.executable = executableFromManifest(worldRoot, bundlePath);
    }
    return bundle;
}

}  // namespace tessamir::sim
