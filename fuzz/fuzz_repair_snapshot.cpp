// Any bytes as the stored snapshot's JSON. A snapshot that is read must encode, and its
// encoding must read back as the same snapshot and encode to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "system/repair/RepairSnapshot.h"

using namespace tessamir;

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    const std::optional<QLRepairSnapshot> snapshot = decodeSnapshot(json);
    if (!snapshot) return 0;
    const std::optional<std::string> encoded = encodeSnapshot(*snapshot);
    if (!encoded) fail("a decoded snapshot did not encode", std::string(json));
    const std::optional<QLRepairSnapshot> back = decodeSnapshot(*encoded);
    if (!back) fail("the encoding did not decode", *encoded);
    if (!(*back == *snapshot)) fail("the encoding decoded to another snapshot", *encoded);
    if (encodeSnapshot(*back) != encoded) fail("encoding is not stable", *encoded);
    return 0;
}
