#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/plist/PropertyList.h"
#include "tests/support/TempDir.h"

namespace tessamir {

// gtest shows a value as its XML form (or as the writer's error).
void PrintTo(const PropertyList& value, std::ostream* out);

namespace testing {

// --- libplist as the independent oracle ---

struct PlistNode {
    plist_t node;
    explicit PlistNode(plist_t n) : node(n) {}
    PlistNode(const PlistNode&) = delete;
    PlistNode& operator=(const PlistNode&) = delete;
    ~PlistNode() {
        if (node) plist_free(node);
    }
};

enum class Encoding { binary, xml };

// Our value as a libplist tree (integers above INT64_MAX are not expressible there).
plist_t toLibplist(const PropertyList& value);
// A libplist tree as our value; integers are read as signed 64-bit.
PropertyList fromLibplist(plist_t node);
// libplist's encoding of the value.
std::string encodeWithLibplist(const PropertyList& value, Encoding encoding);
// What libplist reads from the bytes (nothing when it refuses them).
std::optional<PropertyList> decodeWithLibplist(const std::string& bytes, Encoding encoding);

// --- values ---

// A realistic Info.plist of a Quick Look preview extension (about 1.5 KB as XML).
PropertyList extensionInfoPlist(int variant);

// A dictionary from key/value pairs in order.
PropertyList dict(std::initializer_list<std::pair<const char*, PropertyList>> entries);
PropertyList array(std::initializer_list<PropertyList> items);
PropertyList data(std::initializer_list<int> bytes);

// --- hand-made binary lists ---

// Raw object encodings for BinaryFixture.
namespace bplist {
std::string marker(unsigned type, std::uint64_t count);  // with the extended length form from 15 on
std::string integer(std::int64_t value);                  // smallest of 1, 2, 4, 8 bytes
std::string ascii(const std::string& text);
std::string utf16(const std::u16string& text);
std::string array(const std::vector<std::uint64_t>& references, unsigned referenceSize = 1);
std::string dict(const std::vector<std::uint64_t>& keys, const std::vector<std::uint64_t>& values,
                 unsigned referenceSize = 1);
std::string bigEndian(std::uint64_t value, unsigned size);
}  // namespace bplist

// Assembles "bplist00", the objects in order, the offset table and the trailer; any
// trailer field can be overridden to make it lie.
struct BinaryFixture {
    std::vector<std::string> objects{};
    std::uint64_t top = 0;
    unsigned offsetSize = 1;
    unsigned referenceSize = 1;
    std::optional<std::uint64_t> objectCountOverride{};
    std::optional<std::uint64_t> tableOffsetOverride{};
    // Replaces offset table entries: object index -> offset.
    std::vector<std::pair<std::size_t, std::uint64_t>> offsetOverrides{};

    std::string bytes() const;
};

}  // namespace testing
}  // namespace tessamir
