#include "platform/TypeCatalog.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <unordered_set>

#include "platform/DynamicTypes.h"
#include "platform/FileTimes.h"
#include "platform/plist/PropertyListReader.h"

namespace tessamir {

namespace embedded {
extern const std::string_view systemTypesPlist;
}

namespace {

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A string or an array of strings; other elements are skipped.
std::vector<std::string> stringOrStrings(const PropertyList* value) {
    std::vector<std::string> out;
    if (!value) return out;
    if (const std::string* one = value->asString()) {
        out.push_back(*one);
    } else if (const PropertyListArray* many = value->asArray()) {
        for (const PropertyList& element : *many)
            if (const std::string* text = element.asString()) out.push_back(*text);
    }
    return out;
}

}  // namespace

std::vector<TypeDeclaration> typeDeclarations(const PropertyList& infoPlist, std::string_view key) {
    std::vector<TypeDeclaration> out;
    const PropertyList* list = infoPlist.find(key);
    const PropertyListArray* entries = list ? list->asArray() : nullptr;
    if (!entries) return out;
    for (const PropertyList& entry : *entries) {
        const PropertyList* identifier = entry.find("UTTypeIdentifier");
        const std::string* id = identifier ? identifier->asString() : nullptr;
        if (!id || id->empty()) continue;
        TypeDeclaration declaration;
        declaration.identifier = *id;
        declaration.conformsTo = stringOrStrings(entry.find("UTTypeConformsTo"));
        if (const PropertyList* tags = entry.find("UTTypeTagSpecification")) {
            declaration.filenameExtensions = stringOrStrings(tags->find("public.filename-extension"));
            declaration.mimeTypes = stringOrStrings(tags->find("public.mime-type"));
        }
        out.push_back(std::move(declaration));
    }
    return out;
}

void TypeCatalog::add(TypeDeclaration declaration, std::string source) {
    if (byIdentifier_.count(declaration.identifier)) return;
    for (const std::string& extension : declaration.filenameExtensions) {
        if (extension.empty()) continue;
        std::vector<std::string>& types = byExtension_[asciiLower(extension)];
        if (std::find(types.begin(), types.end(), declaration.identifier) == types.end())
            types.push_back(declaration.identifier);
    }
    byIdentifier_.emplace(declaration.identifier, declarations_.size());
    declarations_.push_back(std::move(declaration));
    sources_.push_back(std::move(source));
}

void TypeCatalog::add(std::vector<TypeDeclaration> declarations, const std::string& source) {
    for (TypeDeclaration& declaration : declarations) add(std::move(declaration), source);
}

std::string TypeCatalog::sourceOf(std::string_view identifier) const {
    const auto it = byIdentifier_.find(std::string(identifier));
    return it == byIdentifier_.end() ? std::string() : sources_[it->second];
}

std::vector<std::string> TypeCatalog::parents(std::string_view identifier) const {
    if (const TypeDeclaration* declaration = find(identifier)) return declaration->conformsTo;
    return dynamicTypeParents(identifier);
}

const TypeDeclaration* TypeCatalog::find(std::string_view identifier) const {
    const auto it = byIdentifier_.find(std::string(identifier));
    return it == byIdentifier_.end() ? nullptr : &declarations_[it->second];
}

std::vector<std::pair<std::string, std::size_t>> TypeCatalog::supertypeLevels(std::string_view identifier) const {
    // out doubles as the breadth-first queue, so each type is first met on a shortest chain.
    std::vector<std::pair<std::string, std::size_t>> out;
    std::unordered_set<std::string> seen{std::string(identifier)};
    const auto expand = [&](std::string_view type, std::size_t level) {
        for (std::string& parent : parents(type))
            if (seen.insert(parent).second) out.emplace_back(std::move(parent), level + 1);
    };
    expand(identifier, 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::string type = out[i].first;
        expand(type, out[i].second);
    }
    return out;
}

std::vector<std::string> TypeCatalog::supertypes(std::string_view identifier) const {
    std::vector<std::string> out;
    for (auto& [type, level] : supertypeLevels(identifier)) out.push_back(std::move(type));
    return out;
}

std::optional<std::string> TypeCatalog::typeForFilenameExtension(std::string_view extension) const {
    const auto it = byExtension_.find(asciiLower(extension));
    if (it == byExtension_.end()) return std::nullopt;
    return it->second.front();
}

std::vector<std::string> TypeCatalog::typesForFilenameExtension(std::string_view extension) const {
    const auto it = byExtension_.find(asciiLower(extension));
    return it == byExtension_.end() ? std::vector<std::string>() : it->second;
}

bool TypeCatalog::conformsTo(std::string_view identifier, std::string_view ancestor) const {
    if (identifier == ancestor) return true;
    const std::vector<std::string> above = supertypes(identifier);
    return std::find(above.begin(), above.end(), ancestor) != above.end();
}

std::optional<std::string> TypeCatalog::packageTypeForFilenameExtension(std::string_view extension) const {
    const auto it = byExtension_.find(asciiLower(extension));
    if (it == byExtension_.end()) return std::nullopt;
    for (const std::string& type : it->second)
        if (conformsTo(type, "com.apple.package")) return type;
    return std::nullopt;
}

namespace {

// The text after the last "." of the file's name, when the name does not start with it.
std::optional<std::string_view> filenameExtension(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    return name.substr(dot + 1);
}

}  // namespace

std::optional<std::string> TypeCatalog::typeOfFile(const std::string& path) const {
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    const std::optional<std::string_view> extension = filenameExtension(path);
    if (S_ISDIR(info.st_mode)) {
        if (extension)
            if (auto package = packageTypeForFilenameExtension(*extension)) return package;
        return "public.folder";
    }
    if (S_ISREG(info.st_mode) && extension) {
        if (auto type = typeForFilenameExtension(*extension)) return type;
        return dynamicTypeForFilenameExtension(*extension);
    }
    return "public.data";
}

std::vector<std::string> TypeCatalog::otherTypesOfFile(const std::string& path) const {
    std::vector<std::string> others;
    const std::optional<std::string> own = typeOfFile(path);
    const std::optional<std::string_view> extension = filenameExtension(path);
    if (!own || !extension) return others;
    struct stat info;
    const bool folder = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    for (const std::string& type : typesForFilenameExtension(*extension))
        if (type != *own && (!folder || conformsTo(type, "com.apple.package"))) others.push_back(type);
    return others;
}

std::vector<std::string> TypeCatalog::typeTreeOfFile(const std::string& path) const {
    std::vector<std::string> tree;
    if (auto type = typeOfFile(path)) {
        tree = supertypes(*type);
        tree.insert(tree.begin(), std::move(*type));
    }
    return tree;
}

const TypeCatalog& systemTypeCatalog() {
    static const TypeCatalog catalog = [] {
        TypeCatalog built;
        if (auto plist = parsePropertyList(embedded::systemTypesPlist))
            built.add(typeDeclarations(*plist, "UTExportedTypeDeclarations"));
        return built;
    }();
    return catalog;
}

namespace {

std::vector<std::string> appInfoPlists(const SystemRoot& root) {
    std::vector<std::string> plists;
    std::error_code error;
    std::filesystem::directory_iterator it(root.path("/Applications"), error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && name.ends_with(".app")) plists.push_back(it->path().string() + "/Contents/Info.plist");
    }
    std::sort(plists.begin(), plists.end());
    return plists;
}

// What decides whether a loaded catalog is still current: each app's Info.plist identity.
std::string appsFingerprint(const std::vector<std::string>& plists) {
    std::string fingerprint;
    for (const std::string& plist : plists) {
        struct stat info;
        fingerprint += plist;
        if (::stat(plist.c_str(), &info) == 0) {
            const FileTime modified = modificationTime(info), changed = statusChangeTime(info);
            fingerprint += '|' + std::to_string(info.st_ino) + '|' + std::to_string(info.st_size) + '|' +
                           std::to_string(modified.seconds) + '.' + std::to_string(modified.nanoseconds) + '|' +
                           std::to_string(changed.seconds) + '.' + std::to_string(changed.nanoseconds);
        }
        fingerprint += '\n';
    }
    return fingerprint;
}

TypeCatalog loadFrom(const std::vector<std::string>& plists) {
    TypeCatalog catalog = systemTypeCatalog();
    std::vector<std::pair<std::string, PropertyList>> infos;  // the app's folder name, its Info.plist
    for (const std::string& plist : plists)
        if (auto info = readPropertyListFile(plist))
            infos.emplace_back(std::filesystem::path(plist).parent_path().parent_path().filename().string(),
                               std::move(*info));
    for (const auto& [app, info] : infos) catalog.add(typeDeclarations(info, "UTExportedTypeDeclarations"), app);
    for (const auto& [app, info] : infos) catalog.add(typeDeclarations(info, "UTImportedTypeDeclarations"), app);
    return catalog;
}

}  // namespace

TypeCatalog loadTypeCatalog(const SystemRoot& root) { return loadFrom(appInfoPlists(root)); }

std::shared_ptr<const TypeCatalog> typeCatalogFor(const SystemRoot& root) {
    struct Cached {
        std::string fingerprint;
        std::shared_ptr<const TypeCatalog> catalog;
    };
    static std::mutex mutex;
    static std::unordered_map<std::string, Cached> cache;

    const std::vector<std::string> plists = appInfoPlists(root);
    std::string fingerprint = appsFingerprint(plists);
    {
        std::lock_guard lock(mutex);
        const auto it = cache.find(root.dir());
        if (it != cache.end() && it->second.fingerprint == fingerprint) return it->second.catalog;
    }
    auto catalog = std::make_shared<const TypeCatalog>(loadFrom(plists));
    std::lock_guard lock(mutex);
    cache[root.dir()] = {std::move(fingerprint), catalog};
    return catalog;
}

}  // namespace tessamir
