#pragma once

#include <string>
#include <vector>

#include "engine/HostFiles.h"
#include "engine/Inventory.h"
#include "engine/SupportedTypesTable.h"

namespace tessamir {

// The content types an extension bundle declares (NSExtension > NSExtensionAttributes >
// QLSupportedContentTypes, an array of strings) in Contents/Info.plist, else Info.plist.
// Empty when the bundle, its property list or the declaration is missing or malformed.
std::vector<std::string> supportedContentTypes(const BundleFiles& files, const std::string& bundlePath);

// Bundle path to declared types for every record with a path: each copy of an extension
// keeps its own declaration. Large inventories are read on a few threads.
SupportedTypesTable buildSupportedTypesTable(const std::vector<QLExtensionRecord>& records, const BundleFiles& files);

}  // namespace tessamir
