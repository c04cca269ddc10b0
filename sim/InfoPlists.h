#pragma once

#include <string>

#include "platform/Expected.h"
#include "sim/WorldDescription.h"

namespace tessamir::sim {

// The bytes of an app's Contents/Info.plist: identity and type declarations in the macOS
// format (UTTypeIdentifier, UTTypeConformsTo, UTTypeDescription, UTTypeTagSpecification).
Expected<std::string> appInfoPlist(const AppDescription& app);

// The bytes of an extension's Info.plist: identity, CFBundlePackageType "XPC!" and
// NSExtension with its extension point and QLSupportedContentTypes.
Expected<std::string> extensionInfoPlist(const ExtensionDescription& extension);

}  // namespace tessamir::sim
