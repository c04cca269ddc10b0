#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/HostFiles.h"
#include "engine/Inventory.h"

namespace tessamir {

// The app an extension bundle lies in: its path up to the nearest enclosing folder whose
// name ends in ".app" (a helper app inside an app is the nearer one). Nothing when the
// bundle lies in no app, as the system's own extensions often do.
std::optional<std::string> containingAppPath(std::string_view bundlePath);

// The name a Mac user knows the app by: its Contents/Info.plist's CFBundleDisplayName, else
// its CFBundleName (each only when a non-empty text), else its folder name without ".app".
// A missing, unreadable or damaged property list gives the folder name.
std::string appNameAt(const BundleFiles& files, const std::string& appPath);

// Sets every record's appName from the app its bundle lies in, reading each app once; a
// record whose bundle lies in no app, or without a path, gets none.
void nameApps(std::vector<QLExtensionRecord>& records, const BundleFiles& files);

}  // namespace tessamir
