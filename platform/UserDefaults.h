#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Expected.h"
#include "platform/plist/PropertyList.h"

namespace tessamir {

// Domain of every error of a defaults store.
inline constexpr const char* kUserDefaultsErrorDomain = "UserDefaults";

// The user's defaults for the domain com.halverin.Tessamir: keys holding property-list
// values, shared by every Tessamir program of the user. Each store is safe for several
// threads, and for several processes using the same domain at once. A store keeps every key
// it is not asked to change exactly as it found it. On Linux the store is one file
// (platform/UserDefaultsFile.h); the macOS build puts the system's preferences service here.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // The file that holds the domain: messages name it, and a window watches its folder to
    // see what another program stored.
    virtual const std::string& file() const = 0;

    // The value under key; nothing when it is absent or the domain cannot be read.
    virtual std::optional<PropertyList> value(std::string_view key) const = 0;
    virtual Expected<void> setValue(std::string_view key, PropertyList value) = 0;
    // Removes the key only while its value satisfies stillCurrent: what another process
    // stored meanwhile is kept. An absent key is success.
    virtual Expected<void> removeIf(std::string_view key,
                                    const std::function<bool(const PropertyList&)>& stillCurrent) = 0;
    // Success when the domain can be read: it holds a dictionary, or nothing yet. Otherwise
    // why not, naming the file; value() then reads every key as absent.
    virtual Expected<void> readable() const = 0;

    // Only a data value: any other kind (a string, say) reads as absent.
    std::optional<PropertyListData> data(std::string_view key) const {
        std::optional<PropertyList> found = value(key);
        if (!found || !found->isData()) return std::nullopt;
        return *found->asData();
    }
    Expected<void> setData(std::string_view key, PropertyListData bytes) {
        return setValue(key, PropertyList(std::move(bytes)));
    }
    Expected<void> remove(std::string_view key) {
        return removeIf(key, [](const PropertyList&) { return true; });
    }
};

}  // namespace tessamir
