#include "tests/platform/PropertyListTestSupport.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/plist/PropertyListXmlWriter.h"

namespace tessamir {

void PrintTo(const PropertyList& value, std::ostream* out) {
    const Expected<std::string> xml = writeXmlPropertyList(value);
    *out << (xml ? *xml : "(unwritable: " + xml.error().description + ")");
}

namespace testing {

plist_t toLibplist(const PropertyList& value) {
    switch (value.kind()) {
    case PropertyList::Kind::dictionary: {
        plist_t node = plist_new_dict();
        for (const auto& entry : *value.asDictionary())
            plist_dict_set_item(node, entry.key.c_str(), toLibplist(entry.value));
        return node;
    }
    case PropertyList::Kind::array: {
        plist_t node = plist_new_array();
        for (const PropertyList& item : *value.asArray()) plist_array_append_item(node, toLibplist(item));
        return node;
    }
    case PropertyList::Kind::string: return plist_new_string(value.asString()->c_str());
    case PropertyList::Kind::data: {
        const PropertyListData& bytes = *value.asData();
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case PropertyList::Kind::boolean: return plist_new_bool(*value.asBoolean() ? 1 : 0);
    case PropertyList::Kind::integer: return plist_new_uint(static_cast<std::uint64_t>(*value.asInteger()));
    case PropertyList::Kind::real: return plist_new_real(*value.asReal());
    case PropertyList::Kind::date: {
        const double seconds = value.asDate()->secondsSince2001;
        const double whole = std::floor(seconds);
        return plist_new_date(static_cast<std::int32_t>(whole), static_cast<std::int32_t>((seconds - whole) * 1e6));
    }
    }
    throw std::logic_error("unknown kind");
}

PropertyList fromLibplist(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        std::vector<PropertyListDictionary::Entry> entries;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) break;
            entries.push_back({key, fromLibplist(item)});
            free(key);
        }
        free(it);
        return PropertyListDictionary::fromEntries(std::move(entries));
    }
    case PLIST_ARRAY: {
        // Iterated: libplist finds an item by index by walking the list.
        PropertyListArray items;
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, it, &item);
            if (!item) break;
            items.push_back(fromLibplist(item));
        }
        free(it);
        return items;
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        std::string result(text ? text : "");
        free(text);
        return result;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        PropertyListData result(reinterpret_cast<std::uint8_t*>(bytes), reinterpret_cast<std::uint8_t*>(bytes) + length);
        free(bytes);
        return result;
    }
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PropertyList::boolean(value != 0);
    }
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return PropertyList::integer(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PropertyList::real(value);
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0;
        std::int32_t micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        return PropertyList::date(seconds + micros / 1e6);
    }
    default: break;
    }
    ADD_FAILURE() << "libplist gave a node of unexpected type " << plist_get_node_type(node);
    return {};
}

std::string encodeWithLibplist(const PropertyList& value, Encoding encoding) {
    PlistNode node(toLibplist(value));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (encoding == Encoding::binary) {
        plist_to_bin(node.node, &bytes, &length);
    } else {
        plist_to_xml(node.node, &bytes, &length);
    }
    std::string result(bytes ? bytes : "", bytes ? length : 0);
    free(bytes);
    return result;
}

std::optional<PropertyList> decodeWithLibplist(const std::string& bytes, Encoding encoding) {
    plist_t node = nullptr;
    if (encoding == Encoding::binary)
        plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &node);
    else
        plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &node);
    if (!node) return std::nullopt;
    PlistNode owner(node);
    return fromLibplist(node);
}

PropertyList dict(std::initializer_list<std::pair<const char*, PropertyList>> entries) {
    PropertyListDictionary result;
    for (const auto& [key, value] : entries) result.set(key, value);
    return result;
}

PropertyList array(std::initializer_list<PropertyList> items) { return PropertyListArray(items); }

PropertyList data(std::initializer_list<int> bytes) {
    PropertyListData result;
    for (const int b : bytes) result.push_back(static_cast<std::uint8_t>(b));
    return result;
}

PropertyList extensionInfoPlist(int variant) {
    const std::string n = std::to_string(variant);
    const std::string id = "com.example.viewer" + n + ".preview";
    PropertyListArray types{"net.daringfireball.markdown", "public.plain-text"};
    for (int i = 0; i < variant % 4; ++i) types.push_back("com.example.format" + std::to_string(i));
    return dict({
        {"BuildMachineOSBuild", "22G91"},
        {"CFBundleDevelopmentRegion", "en"},
        {"CFBundleDisplayName", PropertyList("Viewer " + n + " Preview")},
        {"CFBundleExecutable", "ViewerPreview"},
        {"CFBundleIdentifier", PropertyList(id)},
        {"CFBundleInfoDictionaryVersion", "6.0"},
        {"CFBundleName", "ViewerPreview"},
        {"CFBundlePackageType", "XPC!"},
        {"CFBundleShortVersionString", PropertyList("1." + std::to_string(variant % 10) + ".2")},
        {"CFBundleSupportedPlatforms", array({"MacOSX"})},
        {"CFBundleVersion", PropertyList(std::to_string(100 + variant))},
        {"DTCompiler", "com.apple.compilers.llvm.clang.1_0"},
        {"DTPlatformBuild", ""},
        {"DTPlatformName", "macosx"},
        {"DTPlatformVersion", "14.0"},
        {"DTSDKBuild", "23A334"},
        {"DTSDKName", "macosx14.0"},
        {"DTXcode", "1500"},
        {"DTXcodeBuild", "15A240d"},
        {"LSMinimumSystemVersion", "13.0"},
        {"NSExtension",
         dict({
             {"NSExtensionAttributes", dict({
                                           {"QLIsDataBasedPreview", PropertyList::boolean(variant % 2 == 0)},
                                           {"QLSupportedContentTypes", types},
                                           {"QLSupportsSearchableItems", PropertyList::boolean(false)},
                                       })},
             {"NSExtensionPointIdentifier", "com.apple.quicklook.preview"},
             {"NSExtensionPrincipalClass", "$(PRODUCT_MODULE_NAME).PreviewViewController"},
         })},
        {"NSHumanReadableCopyright", PropertyList("Copyright \xC2\xA9 2023 Example " + n + ". All rights reserved.")},
    });
}

namespace bplist {

std::string bigEndian(std::uint64_t value, unsigned size) {
    std::string out(size, '\0');
    for (unsigned i = 0; i < size && i < 8; ++i) out[size - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string integer(std::int64_t value) {
    const auto u = static_cast<std::uint64_t>(value);
    if (value >= 0 && u <= 0xFF) return "\x10" + bigEndian(u, 1);
    if (value >= 0 && u <= 0xFFFF) return "\x11" + bigEndian(u, 2);
    if (value >= 0 && u <= 0xFFFFFFFF) return "\x12" + bigEndian(u, 4);
    return "\x13" + bigEndian(u, 8);
}

std::string marker(unsigned type, std::uint64_t count) {
    if (count < 15) return std::string(1, static_cast<char>((type << 4) | count));
    return std::string(1, static_cast<char>((type << 4) | 0xF)) + integer(static_cast<std::int64_t>(count));
}

std::string ascii(const std::string& text) { return marker(0x5, text.size()) + text; }

std::string utf16(const std::u16string& text) {
    std::string out = marker(0x6, text.size());
    for (const char16_t unit : text) out += bigEndian(unit, 2);
    return out;
}

std::string array(const std::vector<std::uint64_t>& references, unsigned referenceSize) {
    std::string out = marker(0xA, references.size());
    for (const std::uint64_t r : references) out += bigEndian(r, referenceSize);
    return out;
}

std::string dict(const std::vector<std::uint64_t>& keys, const std::vector<std::uint64_t>& values,
                 unsigned referenceSize) {
    std::string out = marker(0xD, keys.size());
    for (const std::uint64_t r : keys) out += bigEndian(r, referenceSize);
    for (const std::uint64_t r : values) out += bigEndian(r, referenceSize);
    return out;
}

}  // namespace bplist

std::string BinaryFixture::bytes() const {
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    for (const auto& [index, offset] : offsetOverrides) offsets.at(index) = offset;
    const std::uint64_t tableOffset = out.size();
    for (const std::uint64_t offset : offsets) out += bplist::bigEndian(offset, offsetSize);
    out += std::string(6, '\0');
    out += static_cast<char>(offsetSize);
    out += static_cast<char>(referenceSize);
    out += bplist::bigEndian(objectCountOverride.value_or(objects.size()), 8);
    out += bplist::bigEndian(top, 8);
    out += bplist::bigEndian(tableOffsetOverride.value_or(tableOffset), 8);
    return out;
}

}  // namespace testing
}  // namespace tessamir
