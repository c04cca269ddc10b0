// Any bytes as a pluginkit listing: the parser must never crash, and every record it
// yields must keep the invariants its callers rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/Inventory.h"
#include "platform/Utf8.h"

using namespace tessamir;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool validText = utf8::isValid(text);
    const auto records = parsePluginkitOutput(text);
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (records.size() > lines) std::abort();
    for (const auto& record : records) {
        if (record.bundleID.find('.') == std::string::npos) std::abort();
        if (record.bundleID.find('\n') != std::string::npos) std::abort();
        if (record.path && (record.path->empty() || record.path->front() != '/')) std::abort();
        if (registrationStateFromRaw(rawString(record.state)) != record.state) std::abort();
        // Cutting valid text at ASCII delimiters and trimming whole code points keeps it valid.
        if (validText && (!utf8::isValid(record.bundleID) || (record.version && !utf8::isValid(*record.version)) ||
                          (record.path && !utf8::isValid(*record.path))))
            std::abort();
        (void)hasStalePath(record);
    }
    return 0;
}
