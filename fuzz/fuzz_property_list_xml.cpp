// Any bytes as an XML property list. A list that is read must be written back as XML and
// read again unchanged. Input that starts with the binary magic goes to the binary reader,
// whose round trip, with what XML cannot carry, fuzz_property_list_binary checks: here it
// is only read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/plist/PropertyListReader.h"
#include "platform/plist/PropertyListXmlWriter.h"

using namespace tessamir;

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Expected<PropertyList> value = parsePropertyList(bytes);
    if (bytes.starts_with("bplist")) return 0;
    if (!value) {
        if (value.error().description.rfind("not a property list: ", 0) != 0) fail("unexpected error", value.error().description);
        return 0;
    }
    // Everything XML could carry in, it can carry out.
    const Expected<std::string> xml = writeXmlPropertyList(*value);
    if (!xml) fail("writer refused", xml.error().description);
    const Expected<PropertyList> back = parsePropertyList(*xml);
    if (!back) fail("written XML not read back", back.error().description);
    if (!(*back == *value)) fail("round trip changed the value", *xml);
    return 0;
}
