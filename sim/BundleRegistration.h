#pragma once

#include <string>

#include "platform/Expected.h"
#include "sim/Registry.h"

namespace tessamir::sim {

// What pluginkit -a learns of the bundle at W + bundlePath: CFBundleIdentifier,
// CFBundleShortVersionString and NSExtension > NSExtensionPointIdentifier of
// Contents/Info.plist (else the flat Info.plist), with the UUID the path gives and the
// registration time passed in. Fails with one line saying why the bundle cannot be added:
// nothing there, no readable property list, or a property list naming no extension.
Expected<Registration> registrationOfBundle(const std::string& worldRoot, const std::string& bundlePath,
                                            const std::string& registeredAt);

// The current time as a registration time, "YYYY-MM-DD HH:MM:SS +0000".
std::string registrationTimeNow();

}  // namespace tessamir::sim
