#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Expected.h"
#include "platform/PropertyList.h"

namespace tessamir {

// Domain of every error of the defaults store.
inline constexpr const char* kUserDefaultsErrorDomain = "UserDefaults";

// One property-list domain file holding a dictionary of values.
//
// Reading takes no lock: writers replace the file by renaming a complete temporary file
// over it, so a reader always sees a whole old or a whole new file. A file that cannot be
// read as a dictionary (damaged, truncated, of a foreign shape, unreadable) reads as empty.
//
// Writing is a read-modify-write that keeps every other key. It holds this object's mutex
// and an exclusive flock on FILE.lock, so threads and processes saving at once keep each
// other's keys. A missing file is created (with missing folders, mode 0700; the file 0600).
// A file that exists but could not be read as a dictionary is never replaced: the write
// fails and the file stays as it is, since whatever it holds would otherwise be lost. An
// empty (zero-byte) file holds nothing to lose and is written over.
class UserDefaults {
public:
    explicit UserDefaults(std::string domainFile);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& file() const { return file_; }

    // The value under key; nothing when it is absent or the file is not readable.
    std::optional<PropertyList> value(std::string_view key) const;
    // Only a <data> value: any other kind (a <string>, say) reads as absent.
    std::optional<PropertyListData> data(std::string_view key) const;

    Expected<void> setValue(std::string_view key, PropertyList value);
    Expected<void> setData(std::string_view key, PropertyListData bytes);
    // An absent key (or a missing file) is success and leaves the file untouched.
    Expected<void> remove(std::string_view key);
    // Removes the key only if its value, read under the lock, satisfies stillCurrent: what
    // another process stored meanwhile is kept.
    Expected<void> removeIf(std::string_view key, const std::function<bool(const PropertyList&)>& stillCurrent);

private:
    // Applies change to the stored dictionary under both locks; change returns false when
    // it changed nothing, and then nothing is written.
    Expected<void> update(const std::function<bool(PropertyListDictionary&)>& change);

    std::string file_;
    std::mutex writeMutex_;
};

}  // namespace tessamir
