// Any bytes as a binary property list ("bplist00" put in front when missing). A list that
// is read must survive the XML writer and reader unchanged, but for what the XML form
// cannot hold: dates keep whole seconds, and the writer may refuse text or dates that XML
// cannot carry.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/plist/PropertyListReader.h"
#include "platform/plist/PropertyListXmlWriter.h"

using namespace tessamir;

namespace {

// Small enough that the XML written back stays far below the size cap.
PropertyListLimits fuzzLimits() {
    PropertyListLimits limits;
    limits.maxObjects = 4096;
    limits.maxDecodedBytes = 64 * 1024;
    return limits;
}

// The value with every date rounded down to whole seconds. Depth is bounded by the
// reader's limit, so recursion is fine here.
PropertyList wholeSecondDates(const PropertyList& value) {
    if (const auto date = value.asDate()) return PropertyList::date(std::floor(date->secondsSince2001));
    if (const PropertyListArray* array = value.asArray()) {
        PropertyListArray out;
        for (const PropertyList& item : *array) out.push_back(wholeSecondDates(item));
        return out;
    }
    if (const PropertyListDictionary* dictionary = value.asDictionary()) {
        PropertyListDictionary out;
        for (const auto& entry : *dictionary) out.set(entry.key, wholeSecondDates(entry.value));
        return out;
    }
    return value;
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, 8, "bplist00") != 0) bytes.insert(0, "bplist00");
    const Expected<PropertyList> value = parsePropertyList(bytes, fuzzLimits());
    if (!value) {
        if (value.error().description.rfind("not a property list: ", 0) != 0) fail("unexpected error", value.error().description);
        return 0;
    }
    const Expected<std::string> xml = writeXmlPropertyList(*value);
    if (!xml) {
        const std::string& reason = xml.error().description;
        if (reason.find("which XML cannot carry") == std::string::npos &&
            reason.find("outside the years 0001 to 9999") == std::string::npos)
            fail("writer refused", reason);
        return 0;
    }
    const Expected<PropertyList> back = parsePropertyList(*xml);
    if (!back) fail("written XML not read back", back.error().description);
    if (!(*back == wholeSecondDates(*value))) fail("round trip changed the value", *xml);
    return 0;
}
