#include "engine/ContentTypes.h"

#include <sys/stat.h>

#include "platform/PropertyListReader.h"

namespace tessamir {

std::vector<std::string> supportedContentTypes(const std::string& bundlePath) {
    std::string bundle = bundlePath;
    while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
    const std::string usual = bundle + "/Contents/Info.plist";
    struct stat info;
    const std::string chosen = ::stat(usual.c_str(), &info) == 0 ? usual : bundle + "/Info.plist";

    const auto plist = readPropertyListFile(chosen);
    if (!plist || !plist->isDictionary()) return {};
    const PropertyList* extension = plist->find("NSExtension");
    if (!extension || !extension->isDictionary()) return {};
    const PropertyList* attributes = extension->find("NSExtensionAttributes");
    if (!attributes || !attributes->isDictionary()) return {};
    const PropertyList* declared = attributes->find("QLSupportedContentTypes");
    const PropertyListArray* array = declared ? declared->asArray() : nullptr;
    if (!array) return {};

    std::vector<std::string> types;
    types.reserve(array->size());
    for (const PropertyList& element : *array) {
        const std::string* type = element.asString();
        if (!type) return {};
        types.push_back(*type);
    }
    return types;
}

SupportedTypesTable buildSupportedTypesTable(const std::vector<QLExtensionRecord>& records, const SystemRoot& root) {
    SupportedTypesTable table;
    for (const QLExtensionRecord& record : records) {
        if (!record.path) continue;
        std::vector<std::string> types = supportedContentTypes(root.path(*record.path));
        if (!types.empty()) table[record.bundleID] = std::move(types);
    }
    return table;
}

}  // namespace tessamir
