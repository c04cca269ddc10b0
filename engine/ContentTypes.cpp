#include "engine/ContentTypes.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/PropertyListReader.h"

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

// Calls read(i) for every i < count, on up to kMaxThreads threads; each i exactly once.
template <typename Read>
void readAll(std::size_t count, const Read& read) {
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const auto threads = static_cast<unsigned>(std::min<std::size_t>({kMaxThreads, hardware, count / kBundlesPerThread}));
    if (threads < 2) {
        for (std::size_t i = 0; i < count; ++i) read(i);
        return;
    }
    std::mutex mutex;
    std::exception_ptr failure;
    const auto slice = [&](unsigned part) {
        try {
            for (std::size_t i = part; i < count; i += threads) read(i);
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (unsigned part = 1; part < threads; ++part) helpers.emplace_back(slice, part);
    } catch (const std::system_error&) {
        // No thread to be had: this one reads the parts that got none.
        for (unsigned part = static_cast<unsigned>(helpers.size()) + 1; part < threads; ++part) slice(part);
    }
    slice(0);
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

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
    readAll(withPath.size(), [&](std::size_t i) { declared[i] = supportedContentTypes(files, *withPath[i]->path); });

    SupportedTypesTable table;
    for (std::size_t i = 0; i < withPath.size(); ++i)
        if (!declared[i].empty()) table[withPath[i]->bundleID] = std::move(declared[i]);
    return table;
}

}  // namespace tessamir
