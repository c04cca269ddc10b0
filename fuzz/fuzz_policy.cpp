// A policy arrives from an administrator's file or from managed preferences, as JSON or a
// property list: reading it must never crash, and what it reads must write out and read back
// as the same policy.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/policy/Policy.h"
#include "platform/plist/PropertyListXmlWriter.h"
#include "system/policy/PolicyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessamir;
    Expected<PropertyList> value = policyValueFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    const PolicyReading reading = readPolicy(*value);
    if (!reading.problems.empty()) return 0;
    Expected<std::string> xml = writeXmlPropertyList(policyValue(reading.policy));
    if (!xml) std::abort();
    Expected<PropertyList> back = policyValueFromBytes(*xml);
    if (!back || readPolicy(*back).policy != reading.policy) std::abort();
    return 0;
}
