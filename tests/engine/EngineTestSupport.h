#pragma once

#include <plist/plist.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/PropertyListXmlWriter.h"
#include "tests/support/TempDir.h"

namespace tessamir::testing {


enum class PlistEncoding { xml, binary };

// An extension Info.plist declaring types; binary lists are written by libplist.
inline std::string extensionInfoPlist(const std::vector<std::string>& types, PlistEncoding encoding) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("com.example.ext"));
    plist_t extension = plist_new_dict();
    plist_dict_set_item(extension, "NSExtensionPointIdentifier", plist_new_string("com.apple.quicklook.preview"));
    plist_t attributes = plist_new_dict();
    plist_t array = plist_new_array();
    for (const std::string& type : types) plist_array_append_item(array, plist_new_string(type.c_str()));
    plist_dict_set_item(attributes, "QLSupportedContentTypes", array);
    plist_dict_set_item(extension, "NSExtensionAttributes", attributes);
    plist_dict_set_item(root, "NSExtension", extension);
    char* bytes = nullptr;
    uint32_t length = 0;
    if (encoding == PlistEncoding::binary)
        plist_to_bin(root, &bytes, &length);
    else
        plist_to_xml(root, &bytes, &length);
    std::string out(bytes, length);
    std::free(bytes);
    plist_free(root);
    return out;
}

}  // namespace tessamir::testing
