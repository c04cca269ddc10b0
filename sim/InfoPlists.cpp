#include "sim/InfoPlists.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <plist/plist.h>

#include "sim/Errors.h"
#include "sim/Paths.h"

namespace tessamir::sim {
namespace {

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, PlistFree>;

plist_t stringArray(const std::vector<std::string>& items) {
    plist_t array = plist_new_array();
    for (const std::string& s : items) plist_array_append_item(array, plist_new_string(s.c_str()));
    return array;
}

void setString(plist_t dict, const char* key, const std::string& value) {
    plist_dict_set_item(dict, key, plist_new_string(value.c_str()));
}

plist_t typeDeclarations(const std::vector<TypeDeclaration>& types) {
    plist_t array = plist_new_array();
    for (const TypeDeclaration& t : types) {
        plist_t dict = plist_new_dict();
        setString(dict, "UTTypeIdentifier", t.identifier);
        plist_dict_set_item(dict, "UTTypeConformsTo", stringArray(t.conformsTo));
        if (t.description) setString(dict, "UTTypeDescription", *t.description);
        plist_t tags = plist_new_dict();
        if (!t.extensions.empty()) plist_dict_set_item(tags, "public.filename-extension", stringArray(t.extensions));
        if (!t.mimeTypes.empty()) plist_dict_set_item(tags, "public.mime-type", stringArray(t.mimeTypes));
        plist_dict_set_item(dict, "UTTypeTagSpecification", tags);
        plist_array_append_item(array, dict);
    }
    return array;
}

Expected<std::string> serialise(plist_t root, PlistFormat format) {
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::xml) {
        plist_to_xml(root, &bytes, &length);
    } else {
        plist_to_bin(root, &bytes, &length);
    }
    if (!bytes) return simError("libplist could not serialise a property list");
    std::string out(bytes, length);
    if (format == PlistFormat::xml) {
        plist_to_xml_free(bytes);
    } else {
        plist_to_bin_free(bytes);
    }
    return out;
}

std::string bundleDisplayName(const std::string& path) {
    std::string name = baseName(path);
    if (name.ends_with(".app")) name.resize(name.size() - 4);
    return name;
}

// The node of a JSON value; none when it holds what is not written, said in `bad`.
plist_t nodeOf(const nlohmann::json& value, const std::string& where, std::string& bad) {
    if (value.is_object()) {
        plist_t dict = plist_new_dict();
        for (const auto& item : value.items()) {
            plist_t child = nodeOf(item.value(), where + "." + item.key(), bad);
            if (!child) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, item.key().c_str(), child);
        }
        return dict;
    }
    if (value.is_array()) {
        plist_t array = plist_new_array();
        for (std::size_t i = 0; i < value.size(); ++i) {
            plist_t child = nodeOf(value[i], where + "[" + std::to_string(i) + "]", bad);
            if (!child) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, child);
        }
        return array;
    }
    if (value.is_string()) return plist_new_string(value.get<std::string>().c_str());
    if (value.is_boolean()) return plist_new_bool(value.get<bool>() ? 1 : 0);
    if (value.is_number_unsigned()) return plist_new_uint(value.get<std::uint64_t>());
    if (value.is_number_float()) return plist_new_real(value.get<double>());
    bad = where + (value.is_null() ? ": a property list cannot hold null" : ": negative integers are not written");
    return nullptr;
}

}  // namespace

Expected<std::string> propertyListFromJson(const nlohmann::json& value, PlistFormat format, const std::string& where) {
    std::string bad;
    const Node root(nodeOf(value, where, bad));
    if (!root) return simError(bad);
    return serialise(root.get(), format);
}

Expected<std::string> appInfoPlist(const AppDescription& app) {
    const Node root(plist_new_dict());
    plist_t dict = root.get();
    setString(dict, "CFBundleIdentifier", app.bundleID);
    const std::string name = app.name.value_or(bundleDisplayName(app.path));
    if (!name.empty()) setString(dict, "CFBundleName", name);
    if (app.displayName) setString(dict, "CFBundleDisplayName", *app.displayName);
    setString(dict, "CFBundlePackageType", "APPL");
    setString(dict, "CFBundleShortVersionString", app.version);
    setString(dict, "CFBundleVersion", app.version);
    if (!app.exportedTypes.empty()) plist_dict_set_item(dict, "UTExportedTypeDeclarations", typeDeclarations(app.exportedTypes));
    if (!app.importedTypes.empty()) plist_dict_set_item(dict, "UTImportedTypeDeclarations", typeDeclarations(app.importedTypes));
    return serialise(dict, app.plistFormat);
}

Expected<std::string> extensionInfoPlist(const ExtensionDescription& extension) {
    const Node root(plist_new_dict());
    plist_t dict = root.get();
    setString(dict, "CFBundleIdentifier", extension.bundleID);
    setString(dict, "CFBundleName", extension.name);
    setString(dict, "CFBundleExecutable", extension.executable);
    setString(dict, "CFBundlePackageType", "XPC!");
    setString(dict, "CFBundleShortVersionString", extension.version);
    setString(dict, "CFBundleVersion", extension.version);
    plist_t attributes = plist_new_dict();
    plist_dict_set_item(attributes, "QLSupportedContentTypes", stringArray(extension.contentTypes));
    plist_dict_set_item(attributes, "QLSupportsSearchableItems", plist_new_bool(0));
    plist_t ns = plist_new_dict();
    plist_dict_set_item(ns, "NSExtensionAttributes", attributes);
    setString(ns, "NSExtensionPointIdentifier", extension.extensionPoint);
    setString(ns, "NSExtensionPrincipalClass", "PreviewViewController");
    plist_dict_set_item(dict, "NSExtension", ns);
    return serialise(dict, extension.plistFormat);
}

}  // namespace tessamir::sim
