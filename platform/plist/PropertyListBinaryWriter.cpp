/*
 * Turns a property list tree into binary property list bytes in two passes. layOut walks the tree
 * with its own stack and gives each key and value a number; writeBinaryPropertyList then encodes
 * the objects in that order, notes where each one starts, and ends with the offset table and a
 * fixed-size trailer. The numbering must be finished first, because the object count decides how
 * wide a reference is. The object list only points into the caller's tree, so the tree must stay
 * unchanged until the write ends.
 */
#include "platform/plist/PropertyListBinaryWriter.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/plist/PropertyListReader.h"
#include "platform/Utf8.h"

// The layout is the one PropertyListBinaryReader.cpp describes. The tree is first laid out
// as a flat list of objects (each container knowing its children's object numbers), so the
// width of a reference is known before any container is encoded.

namespace tessamir {
namespace {

Error cannotWrite(const std::string& reason) {
    return Error{kPropertyListErrorDomain, 0, "cannot be written as a binary property list: " + reason};
}

// One object of the list: a value, or a dictionary key.
struct Object {
    // layOut sets exactly one of value and key; the encoding loop tests key first and dereferences
    // value only when key is null.
    const PropertyList* value = nullptr;
    const std::string* key = nullptr;
    std::vector<std::uint64_t> children;  // an array's items; a dictionary's keys, then its values
};

// The fewest bytes (1, 2, 4 or 8) that hold the value.
unsigned widthOf(std::uint64_t value) {
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFFFF) return 4;
    return 8;
}

// Goes from the highest of the low `size` bytes down to the lowest; anything above them is
// dropped, so the caller must pick a width that fits. 300 in 2 bytes gives 01 2C.
void appendBigEndian(std::string& out, std::uint64_t value, unsigned size) {
    for (unsigned i = size; i-- > 0;) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The marker and, from 15 on, the count as an integer object.
void appendMarker(std::string& out, unsigned type, std::uint64_t count) {
    // The low half of the marker byte holds counts 0 to 14, and 15 there means that the count
    // follows. A 3-byte ASCII string starts with 0x53; one of 300 bytes starts with 5F 11 01 2C.
    if (count < 15) {
        out += static_cast<char>(type << 4 | count);
        return;
    }
    out += static_cast<char>(type << 4 | 0xF);
    const unsigned width = widthOf(count);
    // The low bits hold the exponent of the width, not the width itself: 1, 2, 4 and 8 bytes
    // become 0, 1, 2 and 3.
    out += static_cast<char>(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3));
    appendBigEndian(out, count, width);
}

void appendDouble(std::string& out, unsigned char marker, double value) {
    std::uint64_t bits = 0;
    // Copying the bits rather than converting the number keeps NaN, infinities and negative zero
    // as they are, and appendBigEndian makes the result independent of the host's byte order.
    std::memcpy(&bits, &value, sizeof bits);
    out += static_cast<char>(marker);
    appendBigEndian(out, bits, 8);
}

void appendInteger(std::string& out, const PropertyList& value) {
    if (const std::optional<std::int64_t> signedValue = value.asInteger()) {
        // 1, 2 and 4 bytes read as unsigned, 8 as signed.
        const unsigned width = *signedValue < 0 ? 8 : widthOf(static_cast<std::uint64_t>(*signedValue));
        // 200 is written as 10 C8. A negative value takes the full 8 bytes, since a reader would
        // take a shorter form such as FF for 255 instead of -1.
        out += static_cast<char>(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3));
        appendBigEndian(out, static_cast<std::uint64_t>(*signedValue), width);
        return;
    }
    // Above INT64_MAX: a 128-bit integer whose upper half is zero.
    out += static_cast<char>(0x14);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, value.asUnsignedInteger().value_or(0), 8);
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    return true;
}

std::optional<Error> appendString(std::string& out, const std::string& text) {
    if (isAscii(text)) {
        appendMarker(out, 0x5, text.size());
        out += text;
        return std::nullopt;
    }
    // This has to come before the loop below, which decodes without looking for errors.
    if (!utf8::isValid(text)) return cannotWrite("a string or key is not valid UTF-8");
    std::string units;
    // An upper bound: one UTF-8 byte yields at most one 2-byte unit, and longer sequences need
    // fewer output bytes per input byte.
    units.reserve(2 * text.size());
    std::uint64_t count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = 0;
        pos += utf8::decodeAt(text, pos, c);
        // Beyond the 16-bit range a character becomes a surrogate pair. U+1F600 leaves 0xF600
        // after the subtraction, so the units are D83D (top ten bits) and DE00 (low ten bits).
        if (c >= 0x10000) {
            c -= 0x10000;
            appendBigEndian(units, 0xD800 + (c >> 10), 2);
            appendBigEndian(units, 0xDC00 + (c & 0x3FF), 2);
            count += 2;
        } else {
            appendBigEndian(units, c, 2);
            ++count;
        }
    }
    // The count is in UTF-16 units, not bytes or characters, so a surrogate pair counts as 2. It
    // is known only after the conversion, which is why the units are collected apart from the
    // output.
    appendMarker(out, 0x6, count);
    out += units;
    return std::nullopt;
}

// Numbers every object depth first, keys before values, so object 0 is the top one.
Expected<std::vector<Object>> layOut(const PropertyList& top) {
    // The default limit is used, as the caller has no way to pass another.
    const std::size_t maxDepth = PropertyListLimits{}.maxDepth;
    std::vector<Object> objects;
    objects.push_back(Object{&top, nullptr, {}});
    struct Frame {
        std::uint64_t object;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    // A top value that is no container leaves the stack empty, and the list is then that single
    // object.
    if (top.isContainer()) stack.push_back(Frame{0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const PropertyList& container = *objects[frame.object].value;
        const PropertyListArray* array = container.asArray();
        const PropertyListDictionary* dictionary = container.asDictionary();
        const std::size_t size = array ? array->size() : dictionary->size();
        const std::size_t childCount = array ? size : 2 * size;
        // An empty container gets here on its first visit and keeps an empty child list, which is
        // encoded as a count of 0.
        if (frame.next == childCount) {
            stack.pop_back();
            continue;
        }
        const std::size_t index = frame.next++;
        Object child;
        if (array) {
            child.value = &(*array)[index];
        } else if (index < size) {
            // The first `size` indexes are keys and the next `size` are values. With entries a=1
            // and b=2 the dictionary is object 0, the keys are 1 and 2, and the values 3 and 4.
            child.key = &dictionary->at(index).key;
        } else {
            child.value = &dictionary->at(index - size).value;
        }
        const std::uint64_t number = objects.size();
        const bool opens = child.value && child.value->isContainer();
        objects[frame.object].children.push_back(number);
        objects.push_back(std::move(child));  // frame may dangle from here
        if (opens) {
            // The stack holds the containers open around this child, so adding 1 gives the child's
            // own depth; the top container is at depth 1.
            if (stack.size() + 1 > maxDepth)
                return cannotWrite("containers are nested deeper than " + std::to_string(maxDepth) + " levels");
            stack.push_back(Frame{number});
        }
    }
    return objects;
}

}  // namespace

Expected<std::string> writeBinaryPropertyList(const PropertyList& value) {
    Expected<std::vector<Object>> laidOut = layOut(value);
    if (!laidOut) return laidOut.error();
    const std::vector<Object>& objects = *laidOut;
    // The highest object number is one less than the count, so 256 objects still fit 1-byte
    // references. The list holds at least the top object, so the subtraction can't wrap.
    const unsigned referenceSize = widthOf(objects.size() - 1);

    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    offsets.reserve(objects.size());
    for (const Object& object : objects) {
        // Offsets count from the start of the output, header included, so object 0 is at 8.
        offsets.push_back(out.size());
        if (object.key) {
            if (auto error = appendString(out, *object.key)) return *error;
            continue;
        }
        const PropertyList& v = *object.value;
        switch (v.kind()) {
        case PropertyList::Kind::boolean: out += static_cast<char>(*v.asBoolean() ? 0x09 : 0x08); break;
        case PropertyList::Kind::integer: appendInteger(out, v); break;
        case PropertyList::Kind::real: appendDouble(out, 0x23, *v.asReal()); break;
        case PropertyList::Kind::date: appendDouble(out, 0x33, v.asDate()->secondsSince2001); break;
        case PropertyList::Kind::data: {
            const PropertyListData& bytes = *v.asData();
            appendMarker(out, 0x4, bytes.size());
            out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            break;
        }
        case PropertyList::Kind::string:
            if (auto error = appendString(out, *v.asString())) return *error;
            break;
        case PropertyList::Kind::array:
        case PropertyList::Kind::dictionary: {
            const bool isArray = v.isArray();
            // A dictionary's count is its number of entries, although twice as many references
            // follow: all the keys, then all the values in the same order.
            appendMarker(out, isArray ? 0xA : 0xD, isArray ? object.children.size() : object.children.size() / 2);
            for (const std::uint64_t child : object.children) appendBigEndian(out, child, referenceSize);
            break;
        }
        }
    }

    const std::uint64_t tableOffset = out.size();
    // Offsets only grow, so the last one is the largest and sets the width for the whole table.
    const unsigned offsetSize = widthOf(offsets.back());
    for (const std::uint64_t offset : offsets) appendBigEndian(out, offset, offsetSize);
    // The trailer is always 32 bytes: these 6, the two widths, and three 8-byte numbers. A reader
    // finds it by counting back from the end, so nothing may be appended after it.
    out.append(6, '\0');  // unused, and the sort version
    out += static_cast<char>(offsetSize);
    out += static_cast<char>(referenceSize);
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, 0, 8);  // the top object
    appendBigEndian(out, tableOffset, 8);
    return out;
}

}  // namespace tessamir
