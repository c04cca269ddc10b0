// Any bytes as a process listing: every path taken is non-empty, distinct and starts at a "/";
// the folder holding a path's last part is a bundle that matches it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "system/host/ActiveHandlerProbe.h"

using namespace tessamir;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto paths = parseExtensionProcessPaths(text);
    std::set<std::string> seen;
    for (const auto& path : paths) {
        if (path.empty() || path.front() != '/' || path.find('\n') != std::string::npos) std::abort();
        if (!seen.insert(path).second) std::abort();
    }
    std::vector<QLExtensionRecord> records;
    for (const auto& path : paths) {
        const std::size_t last = path.rfind('/');
        if (last == 0) continue;
        records.push_back({"com.example.x", QLRegistrationState::enabled, std::nullopt, path.substr(0, last)});
    }
    if (matchRecordsToPaths(paths, records, SystemRoot("/")).size() != records.size()) std::abort();
    return 0;
}
