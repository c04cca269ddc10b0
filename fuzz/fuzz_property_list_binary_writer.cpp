// Any bytes as a property list of either format. A list that is read must be written by the
// binary writer and read back exactly, every value to the last bit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plist/PropertyListBinaryWriter.h"
#include "platform/plist/PropertyListReader.h"

using namespace tessamir;

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Equality compares reals and dates by value (0 == -0, NaN == NaN); this also compares
// their bits. Walks both values side by side without recursion.
bool sameBitsThroughout(const PropertyList& a, const PropertyList& b) {
    std::vector<std::pair<const PropertyList*, const PropertyList*>> work{{&a, &b}};
    while (!work.empty()) {
        const auto [x, y] = work.back();
        work.pop_back();
        if (const auto real = x->asReal()) {
            if (!sameBits(*real, *y->asReal())) return false;
        } else if (const auto date = x->asDate()) {
            if (!sameBits(date->secondsSince2001, y->asDate()->secondsSince2001)) return false;
        } else if (const PropertyListArray* array = x->asArray()) {
            for (std::size_t i = 0; i < array->size(); ++i) work.emplace_back(&(*array)[i], &(*y->asArray())[i]);
        } else if (const PropertyListDictionary* dictionary = x->asDictionary()) {
            for (std::size_t i = 0; i < dictionary->size(); ++i)
                work.emplace_back(&dictionary->at(i).value, &y->asDictionary()->at(i).value);
        }
    }
    return true;
}

PropertyListLimits fuzzLimits() {
    PropertyListLimits limits;
    limits.maxObjects = 4096;
    limits.maxDecodedBytes = 64 * 1024;
    return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Expected<PropertyList> value = parsePropertyList(bytes, fuzzLimits());
    if (!value) return 0;
    const Expected<std::string> binary = writeBinaryPropertyList(*value);
    if (!binary) fail("writer refused", binary.error().description);
    const Expected<PropertyList> back = parsePropertyList(*binary);
    if (!back) fail("written list not read back", back.error().description);
    if (!(*back == *value)) fail("round trip changed the value", "");
    if (!sameBitsThroughout(*back, *value)) fail("round trip changed the bits of a real or date", "");
    return 0;
}
