/*
 * Turns the bytes of a binary property list into a PropertyList, or into an error for the first
 * problem met. The trailer is read first, because its fields locate and bound everything else;
 * then comes the checking pass, then the building pass, and each step relies on what the one
 * before it established. Both passes get at objects through header(), which looks up the offset,
 * decodes the marker and confirms that the content lies before the offset table. String contents
 * are examined only while building, so that pass can still fail.
 */
#include "platform/plist/PropertyListBinaryReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/plist/PropertyListFormat.h"
#include "platform/Utf8.h"

// The binary encoding: "bplist00", the objects, an offset table (one big-endian offset per
// object, each offsetSize bytes) and a 32-byte trailer: 6 unused bytes, offsetSize,
// referenceSize, object count, top object, offset table position (8-byte big-endian each).
// An object is a marker byte (type in the high nibble, size or length in the low one, 0xF
// meaning "an integer object with the length follows") and its content; containers hold
// referenceSize-byte object numbers, a dictionary all its keys and then all its values.
//
// Reading runs in two passes over the object graph, both with explicit stacks. The first
// checks every object that the top object reaches (markers, lengths, references, cycles,
// depth) and sums what each would expand to, remembering the sum per container, so a few
// bytes of shared references that would expand to gigabytes are refused after visiting each
// object once. The second builds the value, now known to fit the limits.

namespace tessamir {

namespace {

using plist_format::notAPropertyList;

enum class ObjectType { boolean, integer, real, date, data, asciiString, utf16String, array, dictionary };

// What header() learns about an object without decoding its content. In a header that was
// returned, count and content describe a range that ends at or before the offset table. A boolean
// has count 0 and carries its value in info.
struct ObjectHeader {
    std::uint64_t object = 0;
    ObjectType type = ObjectType::boolean;
    unsigned info = 0;         // the marker's low nibble
    std::uint64_t count = 0;   // bytes of a number, bytes or UTF-16 units of text, entries of a container
    std::uint64_t content = 0; // where the content starts
};

bool isContainer(ObjectType type) { return type == ObjectType::array || type == ObjectType::dictionary; }
bool isString(ObjectType type) { return type == ObjectType::asciiString || type == ObjectType::utf16String; }

// What an object expands to: values (itself, and keys and values below it), decoded text
// and data bytes, and container levels (0 for a scalar).
struct Expansion {
    std::uint64_t objects = 0;
    std::uint64_t bytes = 0;
    // An array of scalars has height 1, and an array holding that array has height 2.
    std::uint64_t height = 0;
};

// Stops at the largest value instead of wrapping, since a wrapped sum would look small and pass
// the budget check.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::string number(std::uint64_t value) { return std::to_string(value); }

// Reads one list. The trailer members are set once by readTrailer() and are constant during both
// passes.
class BinaryPropertyList {
public:
    BinaryPropertyList(std::string_view bytes, const PropertyListLimits& limits) : bytes_(bytes), limits_(limits) {}

    Expected<PropertyList> read() {
        if (auto error = readTrailer()) return *error;
        if (auto error = check()) return *error;
        return build();
    }

private:
    // Does no bounds check, so the caller must have established that the range lies within bytes_;
    // size is at most 8. The bytes 01 02 give (1 << 8) | 2 = 258. The cast to unsigned char keeps
    // bytes from 0x80 up from being sign-extended.
    std::uint64_t bigEndian(std::uint64_t position, unsigned size) const {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes_[static_cast<std::size_t>(position + i)]);
        return value;
    }

    std::optional<Error> readTrailer() {
        constexpr std::uint64_t kHeader = 8;
        constexpr std::uint64_t kTrailer = 32;
        const std::uint64_t size = bytes_.size();
        // Needed before the subtraction below, which would wrap for input shorter than the
        // trailer.
        if (size < kHeader + kTrailer) return notAPropertyList("binary list of " + number(size) + " bytes is too short");
        const std::uint64_t trailer = size - kTrailer;
        offsetSize_ = static_cast<unsigned char>(bytes_[trailer + 6]);
        referenceSize_ = static_cast<unsigned char>(bytes_[trailer + 7]);
        objectCount_ = bigEndian(trailer + 8, 8);
        topObject_ = bigEndian(trailer + 16, 8);
        tableOffset_ = bigEndian(trailer + 24, 8);

        // Writers use the fewest bytes that hold the largest value, 3 included.
        const auto validSize = [](unsigned s) { return s >= 1 && s <= 8; };
        if (!validSize(offsetSize_)) return notAPropertyList("offset size " + number(offsetSize_) + " is not 1 to 8");
        if (!validSize(referenceSize_))
            return notAPropertyList("object reference size " + number(referenceSize_) + " is not 1 to 8");
        if (objectCount_ == 0) return notAPropertyList("binary list has no objects");
        // Checked before check() allocates its two tables with one element per declared object.
        if (objectCount_ > limits_.maxObjects)
            return notAPropertyList("binary list declares " + number(objectCount_) + " objects, more than the limit of " +
                                    number(limits_.maxObjects));
        if (topObject_ >= objectCount_)
            return notAPropertyList("top object " + number(topObject_) + " is out of range (" + number(objectCount_) +
                                    " objects)");
        // The table must start after at least one object byte and no later than the trailer, which
        // also keeps the next subtraction from wrapping.
        if (tableOffset_ <= kHeader || tableOffset_ > trailer)
            return notAPropertyList("offset table position " + number(tableOffset_) + " is outside the list");
        // Dividing the room avoids a product that could overflow. With the table at 20, the
        // trailer at 30 and 2-byte offsets there is room for 5 entries, so a count of 6 is
        // refused.
        if (objectCount_ > (trailer - tableOffset_) / offsetSize_)
            return notAPropertyList("offset table of " + number(objectCount_) + " entries runs into the trailer");
        return std::nullopt;
    }

    Error objectError(std::uint64_t object, const std::string& what) const {
        return notAPropertyList("object " + number(object) + " " + what);
    }

    // Accepts any object number, because references come straight from the input. Once this range
    // check holds, the table entry read below lies before the trailer.
    Expected<ObjectHeader> header(std::uint64_t object) const {
        if (object >= objectCount_)
            return notAPropertyList("object reference " + number(object) + " is out of range (" + number(objectCount_) +
                                    " objects)");
        const std::uint64_t offset = bigEndian(tableOffset_ + object * offsetSize_, offsetSize_);
        // Objects lie between the magic number and the offset table.
        if (offset < 8 || offset >= tableOffset_)
            return objectError(object, "starts at " + number(offset) + ", outside the object area");
        const unsigned marker = static_cast<unsigned char>(bytes_[offset]);
        const unsigned high = marker >> 4;
        const unsigned low = marker & 0xF;
        std::uint64_t position = offset + 1;
        // Position never passes tableOffset_, so the subtraction cannot wrap. The lambda captures
        // position by reference and so follows it past the length bytes below.
        const auto fits = [&](std::uint64_t size) { return size <= tableOffset_ - position; };
        const auto truncated = [&] { return objectError(object, "runs past the object area"); };

        ObjectHeader h;
        h.object = object;
        h.info = low;
        switch (high) {
        case 0x0:
            // 0x08 is false and 0x09 true; decodeScalar() tells them apart by info.
            if (low == 0x8 || low == 0x9) {
                h.type = ObjectType::boolean;
                h.content = position;
                return h;
            }
            if (low == 0x0) return objectError(object, "is a null value, which property lists do not hold");
            break;
        case 0x1:
            // The low nibble is the power of two of the size: 0x12 means 1 << 2 = 4 bytes, and
            // 0x14 the largest accepted size, 16.
            if (low > 4) return objectError(object, "is an integer of unsupported size");
            h.type = ObjectType::integer;
            h.count = std::uint64_t{1} << low;
            if (!fits(h.count)) return truncated();
            h.content = position;
            return h;
        case 0x2:
            // Leaves 4-byte floats (0x22) and 8-byte doubles (0x23).
            if (low != 2 && low != 3) return objectError(object, "is a real of unsupported size");
            h.type = ObjectType::real;
            h.count = std::uint64_t{1} << low;
            if (!fits(h.count)) return truncated();
            h.content = position;
            return h;
        case 0x3:
            if (low != 3) break;
            h.type = ObjectType::date;
            h.count = 8;
            if (!fits(h.count)) return truncated();
            h.content = position;
            return h;
        // These five types share the same length encoding and differ only in how many bytes each
        // counted unit takes.
        case 0x4:
        case 0x5:
        case 0x6:
        case 0xA:
        case 0xD: {
            h.type = high == 0x4   ? ObjectType::data
                     : high == 0x5 ? ObjectType::asciiString
                     : high == 0x6 ? ObjectType::utf16String
                     : high == 0xA ? ObjectType::array
                                   : ObjectType::dictionary;
            h.count = low;
            if (low == 0xF) {
                // The length follows as an integer object of 1, 2, 4 or 8 bytes.
                if (!fits(1)) return truncated();
                // Example: 5F 10 14 is an ASCII string whose length takes 1 << 0 = 1 byte with the
                // value 0x14, so it has 20 characters and its content starts 3 bytes after the
                // marker's offset.
                const unsigned lengthMarker = static_cast<unsigned char>(bytes_[position]);
                if ((lengthMarker >> 4) != 0x1 || (lengthMarker & 0xF) > 3)
                    return objectError(object, "has a malformed length");
                const unsigned lengthSize = 1u << (lengthMarker & 0xF);
                ++position;
                if (!fits(lengthSize)) return truncated();
                h.count = bigEndian(position, lengthSize);
                position += lengthSize;
            }
            // The size of one counted unit: a UTF-16 unit has 2 bytes, an array entry one
            // reference, a dictionary entry two. With 2-byte references, 3 dictionary entries need
            // 12 bytes.
            const std::uint64_t unit = high == 0x6   ? 2
                                       : high == 0xA ? referenceSize_
                                       : high == 0xD ? 2 * std::uint64_t{referenceSize_}
                                                     : 1;
            // The count can be any 64-bit number, so multiplying it by the unit could wrap and
            // appear to fit. Afterwards it is bounded by the input size, which the reservations
            // and products made from it rely on.
            if (h.count > (tableOffset_ - position) / unit) return truncated();
            h.content = position;
            return h;
        }
        case 0x8: return objectError(object, "is a UID, which property lists do not hold");
        case 0xB:
        case 0xC: return objectError(object, "is a set, which property lists do not hold");
        default: break;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", marker);
        return objectError(object, std::string("has the unknown marker ") + hex);
    }

    // The index must be below referenceCount(). In a dictionary of 3 entries, indexes 0 to 2 are
    // keys and 3 to 5 the values in the same order. The number returned is unchecked; header()
    // checks it.
    std::uint64_t reference(const ObjectHeader& container, std::uint64_t index) const {
        return bigEndian(container.content + index * referenceSize_, referenceSize_);
    }

    static std::uint64_t referenceCount(const ObjectHeader& container) {
        return container.type == ObjectType::dictionary ? 2 * container.count : container.count;
    }

    // An upper bound for UTF-16: a surrogate pair counts as 6 bytes here but encodes to 4.
    static std::uint64_t decodedBytes(const ObjectHeader& h) {
        switch (h.type) {
        case ObjectType::data:
        case ObjectType::asciiString: return h.count;
        case ObjectType::utf16String: return 3 * h.count;  // no UTF-16 unit takes more than 3 UTF-8 bytes
        default: return 0;
        }
    }

    Error depthError() const {
        return notAPropertyList("nested deeper than " + number(limits_.maxDepth) + " levels");
    }

    // Reaching a limit exactly is accepted; only going over it is an error.
    std::optional<Error> overBudget(const Expansion& expansion) const {
        if (expansion.objects > limits_.maxObjects)
            return notAPropertyList("expands to more than " + number(limits_.maxObjects) + " values");
        if (expansion.bytes > limits_.maxDecodedBytes)
            return notAPropertyList("expands to more than " + number(limits_.maxDecodedBytes) + " bytes of text and data");
        return std::nullopt;
    }

    // First pass: validates the graph reachable from the top object and sums its expansion.
    std::optional<Error> check() {
        // Open means the container is on the stack and its sum incomplete; done means its entry in
        // expansion is final. Scalars stay unseen, as they are cheap to measure again.
        enum : std::uint8_t { unseen, open, done };
        std::vector<std::uint8_t> state(objectCount_, unseen);
        std::vector<Expansion> expansion(objectCount_);
        // One open container: next is the index of the reference to visit next, and sum covers the
        // container itself and the children finished so far.
        struct Frame {
            ObjectHeader header;
            std::uint64_t next = 0;
            Expansion sum;
        };
        std::vector<Frame> stack;

        std::uint64_t pending = topObject_;
        bool pendingIsKey = false;
        // Each turn visits one object. The inner loop then hands finished sums up the stack until
        // some container has another reference to visit, or the top object is finished.
        for (;;) {
            // Visit `pending`: either it is known (scalar, or a container seen before) or
            // it opens a new frame.
            std::optional<Expansion> finished;
            // Meeting a container that is still on the stack means a cycle. The range test comes
            // first because pending may be out of range, which header() then reports; after that
            // call it is a valid index.
            if (pending < objectCount_ && state[pending] == open) return objectError(pending, "contains itself");
            Expected<ObjectHeader> h = header(pending);
            if (!h) return h.error();
            // build() relies on this when it decodes keys as strings without looking at their
            // type.
            if (pendingIsKey && !isString(h->type)) return objectError(pending, "is a dictionary key but not a string");
            if (!isContainer(h->type)) {
                finished = Expansion{1, decodedBytes(*h), 0};
            } else if (state[pending] == done) {
                // A shared container can turn up deeper than where it was first measured, so its
                // height is added to the present depth: under 3 open containers, height 2 makes 5
                // levels. Its children need no second visit.
                if (stack.size() + expansion[pending].height > limits_.maxDepth) return depthError();
                finished = expansion[pending];
            } else {
                if (stack.size() + 1 > limits_.maxDepth) return depthError();
                state[pending] = open;
                // The sum starts with the container itself: one value, no bytes, one level.
                stack.push_back(Frame{*h, 0, Expansion{1, 0, 1}});
            }

            for (;;) {
                if (finished) {
                    // An empty stack means this was the top object. A top-level scalar has its
                    // budget checked only here.
                    if (stack.empty()) return overBudget(*finished);
                    Expansion& sum = stack.back().sum;
                    // A shared container counts once per reference: if B holds two scalars it
                    // expands to 3 values, and an array naming B twice to 1 + 3 + 3 = 7. Thirty
                    // arrays, each naming the next one twice and the last empty, come to 2^30 - 1
                    // values.
                    sum.objects = saturatingAdd(sum.objects, finished->objects);
                    sum.bytes = saturatingAdd(sum.bytes, finished->bytes);
                    sum.height = std::max(sum.height, finished->height + 1);
                    if (auto error = overBudget(sum)) return error;
                    finished.reset();
                }
                // The stack is not empty here: either a frame was just pushed, or a finished child
                // was added to its parent.
                Frame& frame = stack.back();
                if (frame.next < referenceCount(frame.header)) {
                    // References below the entry count are keys, the rest values.
                    pendingIsKey = frame.header.type == ObjectType::dictionary && frame.next < frame.header.count;
                    pending = reference(frame.header, frame.next++);
                    break;
                }
                state[frame.header.object] = done;
                expansion[frame.header.object] = frame.sum;
                // Copied before the pop, because frame refers to the stack's last element. The
                // next turn adds it to the parent.
                finished = frame.sum;
                stack.pop_back();
            }
        }
    }

    // Expects a header of one of the two string types, whose content range header() has already
    // checked. The result is UTF-8.
    Expected<std::string> decodeString(const ObjectHeader& h) const {
        const std::string_view content = bytes_.substr(h.content, h.count * (h.type == ObjectType::utf16String ? 2 : 1));
        if (h.type == ObjectType::asciiString) {
            // Text beyond ASCII is stored as UTF-16; these bytes are no encoding the format has.
            const auto high = std::find_if(content.begin(), content.end(), [](char c) { return (c & 0x80) != 0; });
            if (high != content.end()) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(*high));
                return objectError(h.object, std::string("is an ASCII string holding the byte ") + hex + ", above 0x7F");
            }
            return std::string(content);
        }
        std::string text;
        text.reserve(h.count);
        const auto unit = [&](std::uint64_t i) {
            return static_cast<char32_t>((static_cast<unsigned char>(content[2 * i]) << 8) |
                                         static_cast<unsigned char>(content[2 * i + 1]));
        };
        for (std::uint64_t i = 0; i < h.count; ++i) {
            char32_t c = unit(i);
            if (c >= 0xD800 && c <= 0xDBFF) {
                // 0 stands for the end of the string; being below 0xDC00, it makes a high
                // surrogate in last place fail the next test.
                const char32_t low = i + 1 < h.count ? unit(i + 1) : 0;
                if (low < 0xDC00 || low > 0xDFFF)
                    return objectError(h.object, "is a string with an unpaired UTF-16 surrogate");
                // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                // Skips the low half, so a low surrogate seen at the top of the loop has no
                // partner before it.
                ++i;
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                return objectError(h.object, "is a string with an unpaired UTF-16 surrogate");
            }
            // Surrogates have been combined or refused by now, so c is a scalar value, as append()
            // requires.
            utf8::append(text, c);
        }
        return text;
    }

    Expected<PropertyList> decodeScalar(const ObjectHeader& h) const {
        switch (h.type) {
        case ObjectType::boolean: return PropertyList::boolean(h.info == 0x9);
        case ObjectType::integer: {
            // 1, 2 and 4 bytes are unsigned, 8 bytes signed, 16 bytes a signed 128-bit
            // value, read when it fits 64 bits (signed or unsigned).
            if (h.count < 8) return PropertyList::integer(static_cast<std::int64_t>(bigEndian(h.content, unsigned(h.count))));
            // The cast makes eight FF bytes -1, while a single FF byte took the branch above and
            // gives 255.
            if (h.count == 8) return PropertyList::integer(static_cast<std::int64_t>(bigEndian(h.content, 8)));
            const std::uint64_t upper = bigEndian(h.content, 8);
            const std::uint64_t lower = bigEndian(h.content + 8, 8);
            // With the upper half zero, the lower half is the whole value, and unsignedInteger()
            // picks the signed or unsigned form.
            if (upper == 0) return PropertyList::unsignedInteger(lower);
            // An upper half of all ones is the sign extension of a negative 64-bit number,
            // provided the lower half has its top bit set. With that bit clear, the value lies
            // below INT64_MIN.
            if (upper == std::numeric_limits<std::uint64_t>::max() && (lower >> 63) == 1)
                return PropertyList::integer(static_cast<std::int64_t>(lower));
            return objectError(h.object, "is an integer outside the 64-bit range");
        }
        case ObjectType::real:
            if (h.count == 4) {
                const auto bits = static_cast<std::uint32_t>(bigEndian(h.content, 4));
                float value;
                // Copying the bits reinterprets them as a float; a conversion would change the
                // number. Widening to double is exact.
                std::memcpy(&value, &bits, sizeof value);
                return PropertyList::real(value);
            }
            // An 8-byte real has the same layout as a date, so they share the decoding and the
            // type decides which value is made.
            [[fallthrough]];
        case ObjectType::date: {
            const std::uint64_t bits = bigEndian(h.content, 8);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return h.type == ObjectType::date ? PropertyList::date(value) : PropertyList::real(value);
        }
        case ObjectType::data: {
            const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes_.data() + h.content);
            // The bytes are copied, so the result does not depend on the input staying alive.
            return PropertyList(PropertyListData(begin, begin + h.count));
        }
        case ObjectType::asciiString:
        case ObjectType::utf16String: {
            Expected<std::string> text = decodeString(h);
            if (!text) return text.error();
            return PropertyList(std::move(*text));
        }
        case ObjectType::array:
        case ObjectType::dictionary: break;
        }
        return objectError(h.object, "is not a scalar");
    }

    // Second pass: builds the value. The first pass has bounded its size and depth.
    Expected<PropertyList> build() const {
        // A container being filled. Arrays use items and dictionaries entries; key holds the key
        // whose value is being built, which may itself be a container that takes many turns.
        struct Frame {
            ObjectHeader header;
            std::uint64_t next = 0;
            PropertyListArray items;
            std::vector<PropertyListDictionary::Entry> entries;
            std::string key;
        };
        std::vector<Frame> stack;
        std::uint64_t pending = topObject_;
        // Follows the same pattern as check(), but a shared object is decoded anew for each
        // reference, so every place in the result owns its own value.
        for (;;) {
            std::optional<PropertyList> finished;
            Expected<ObjectHeader> h = header(pending);
            if (!h) return h.error();
            if (isContainer(h->type)) {
                Frame frame{*h, 0, {}, {}, {}};
                if (h->type == ObjectType::array)
                    frame.items.reserve(h->count);
                else
                    frame.entries.reserve(h->count);
                stack.push_back(std::move(frame));
            } else {
                Expected<PropertyList> value = decodeScalar(*h);
                if (!value) return value.error();
                finished = std::move(*value);
            }

            for (;;) {
                if (finished) {
                    // No container is waiting for this value, so it is the top object and the
                    // result.
                    if (stack.empty()) return std::move(*finished);
                    Frame& parent = stack.back();
                    if (parent.header.type == ObjectType::array)
                        parent.items.push_back(std::move(*finished));
                    else
                        parent.entries.push_back({std::move(parent.key), std::move(*finished)});
                    finished.reset();
                }
                Frame& frame = stack.back();
                // Counts entries, not references: for a dictionary, one step takes both a key and
                // its value.
                if (frame.next < frame.header.count) {
                    if (frame.header.type == ObjectType::dictionary) {
                        // Keys are decoded on the spot, since they are strings and need no frame;
                        // only the value is visited through pending.
                        Expected<ObjectHeader> keyHeader = header(reference(frame.header, frame.next));
                        if (!keyHeader) return keyHeader.error();
                        Expected<std::string> key = decodeString(*keyHeader);
                        if (!key) return key.error();
                        frame.key = std::move(*key);
                        // With 3 entries, the entry at next = 0 has its key at reference 0 and its
                        // value at reference 3.
                        pending = reference(frame.header, frame.header.count + frame.next);
                    } else {
                        pending = reference(frame.header, frame.next);
                    }
                    ++frame.next;
                    break;
                }
                // The finished container takes over the frame's contents before the pop destroys
                // the frame. For a dictionary, fromEntries() settles repeated keys here.
                if (frame.header.type == ObjectType::array)
                    finished = PropertyList(std::move(frame.items));
                else
                    finished = PropertyList(PropertyListDictionary::fromEntries(std::move(frame.entries)));
                stack.pop_back();
            }
        }
    }

    // A view and a reference: the caller's bytes and limits must outlive the call to read().
    std::string_view bytes_;
    const PropertyListLimits& limits_;
    unsigned offsetSize_ = 0;
    unsigned referenceSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t topObject_ = 0;
    std::uint64_t tableOffset_ = 0;
};

}  // namespace

// The reader lives only for this expression, and the returned value or error holds no view into
// bytes.
Expected<PropertyList> parseBinaryPropertyList(std::string_view bytes, const PropertyListLimits& limits) {
    return BinaryPropertyList(bytes, limits).read();
}

}  // namespace tessamir
