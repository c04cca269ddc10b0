#include "engine/ContentTypes.h"

#include "engine/ParallelParts.h"
#include "platform/plist/PropertyListReader.h"

namespace tessamir {

namespace {

std::vector<std::string> declaredIn(const PropertyList& plist) {
    if (!plist.isDictionary()) return {};
    const PropertyList* extension = plist.find("NSExtension");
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

// Below this many bundles a thread costs more than it saves.
constexpr std::size_t kBundlesPerThread = 48;
constexpr unsigned kMaxThreads = 4;

}  // namespace

std::vector<std::string> supportedContentTypes(const BundleFiles& files, const std::string& bundlePath) {
    std::string bundle = bundlePath;
    while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
    const PropertyListLimits limits;
    // The read doubles as the existence check: only where nothing exists is the flat
    // layout tried.
    FileBytes file = files.read(bundle + "/Contents/Info.plist", limits.maxInputBytes);
    if (file.status == FileBytes::Status::missing) file = files.read(bundle + "/Info.plist", limits.maxInputBytes);
    if (file.status != FileBytes::Status::read) return {};
    const auto plist = parsePropertyList(file.bytes, limits);
    return plist ? declaredIn(*plist) : std::vector<std::string>{};
}

SupportedTypesTable buildSupportedTypesTable(const std::vector<QLExtensionRecord>& records, const BundleFiles& files) {
    std::vector<const QLExtensionRecord*> withPath;
    for (const QLExtensionRecord& record : records)
        if (record.path) withPath.push_back(&record);
    std::vector<std::vector<std::string>> declared(withPath.size());
    const unsigned parts = partsFor(withPath.size(), kBundlesPerThread, kMaxThreads);
    runParts(parts, [&](unsigned part) {
        for (std::size_t i = part; i < withPath.size(); i += parts)
            declared[i] = supportedContentTypes(files, *withPath[i]->path);
    });

    SupportedTypesTable table;
    for (std::size_t i = 0; i < withPath.size(); ++i)
        if (!declared[i].empty()) table.try_emplace(*withPath[i]->path, std::move(declared[i]));
    return table;
}

}  // namespace tessamir
