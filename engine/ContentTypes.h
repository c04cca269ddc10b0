#pragma once

#include <string>
#include <vector>

#include "engine/Inventory.h"
#include "engine/SupportedTypesTable.h"
#include "platform/SystemRoot.h"

namespace tessamir {

// The content types an extension bundle declares (NSExtension > NSExtensionAttributes >
// QLSupportedContentTypes, an array of strings) in Contents/Info.plist, else Info.plist.
// Empty when the bundle, its property list or the declaration is missing or malformed.
std::vector<std::string> supportedContentTypes(const std::string& bundlePath);

// Bundle identifier to declared types for every record with a path, the bundle looked up
// under root. A later record that declares types replaces an earlier entry.
SupportedTypesTable buildSupportedTypesTable(const std::vector<QLExtensionRecord>& records, const SystemRoot& root);

}  // namespace tessamir
