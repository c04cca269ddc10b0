/*
 * Builds the registration record of a plug-in bundle on disk: it finds the bundle's Info.plist,
 * reads it and takes the identifier, extension point and version from it. It also formats the
 * current time in the form such a record carries.
 */
#include "sim/BundleRegistration.h"

#include <sys/stat.h>

#include <ctime>

#include "platform/plist/PropertyListReader.h"
#include "sim/Errors.h"
#include "sim/Identifiers.h"

namespace tessamir::sim {
namespace {

// Follows the keys through nested dictionaries. Null stands for an absent value, and info must
// outlive the returned pointer.
const std::string* stringAt(const PropertyList& info, std::initializer_list<std::string_view> keys) {
    const PropertyList* value = info.find(keys);
    return value ? value->asString() : nullptr;
}

}  // namespace

Expected<Registration> registrationOfBundle(const std::string& worldRoot, const std::string& bundlePath,
                                            const std::string& registeredAt) {
    // Joined without a separator, so bundlePath has to bring its own leading slash.
    const std::string bundle = worldRoot + bundlePath;
    struct stat st {};
    if (stat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return simError("cannot add " + bundlePath + ": no plug-in bundle there");

    const std::string contents = bundle + "/Contents/Info.plist";
    // The flat layout is used only if Contents/Info.plist cannot be found; one that exists but
    // does not parse is an error, not a reason to fall back.
    const bool flat = stat(contents.c_str(), &st) != 0;
    auto info = readPropertyListFile(flat ? bundle + "/Info.plist" : contents);
    if (!info || !info->isDictionary())
        return simError("cannot add " + bundlePath + ": the bundle has no readable Info.plist");

    const std::string* id = stringAt(*info, {"CFBundleIdentifier"});
    const std::string* point = stringAt(*info, {"NSExtension", "NSExtensionPointIdentifier"});
    if (!id || id->empty() || !point || point->empty())
        return simError("cannot add " + bundlePath + ": the bundle is not a plug-in (no identifier or extension point)");
    // The version is optional and becomes an empty string when missing.
    const std::string* version = stringAt(*info, {"CFBundleShortVersionString"});
    return Registration{*id, version ? *version : std::string(), bundlePath, *point, uuidForPath(bundlePath), registeredAt};
}

std::string registrationTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // Converting to UTC is what makes the fixed "+0000" below correct.
    gmtime_r(&now, &tm);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return out;
}

}  // namespace tessamir::sim
