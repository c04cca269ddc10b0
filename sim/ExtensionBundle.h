#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessamir::sim {

// What the preview host reads of a registered extension's bundle at W + bundlePath.
struct ExtensionBundle {
    // NSExtension > NSExtensionAttributes > QLSupportedContentTypes in declaration order;
    // empty when the property list is missing, unreadable or shaped otherwise.
    std::vector<std::string> contentTypes;
    // The executable, as seen from the world root: Contents/MacOS/CFBundleExecutable, or
    // CFBundleExecutable beside a flat Info.plist; else the world manifest's executable
    // inside the bundle; nothing when neither names one.
    std::optional<std::string> executable;
};

// Reads Contents/Info.plist when it exists, else the flat Info.plist.
ExtensionBundle readExtensionBundle(const std::string& worldRoot, const std::string& bundlePath);

}  // namespace tessamir::sim
