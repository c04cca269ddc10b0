#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/Expected.h"
#include "sim/WorldDescription.h"

namespace tessamir::sim {

// The bytes of an app's Contents/Info.plist: identity and type declarations in the macOS
// format (UTTypeIdentifier, UTTypeConformsTo, UTTypeDescription, UTTypeTagSpecification).
Expected<std::string> appInfoPlist(const AppDescription& app);

// The bytes of an extension's Info.plist: identity, CFBundlePackageType "XPC!" and
// NSExtension with its extension point and QLSupportedContentTypes.
Expected<std::string> extensionInfoPlist(const ExtensionDescription& extension);

// The bytes of a property list holding a JSON value: objects as dictionaries, arrays,
// strings, true and false, integers (not negative ones: libplist's writer spells them
// unsigned) and other numbers as reals. A null, which a property list cannot hold, or a
// negative integer fails, naming its place under `where`.
Expected<std::string> propertyListFromJson(const nlohmann::json& value, PlistFormat format, const std::string& where);

}  // namespace tessamir::sim
