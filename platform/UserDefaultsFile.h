#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Expected.h"
#include "platform/UserDefaults.h"
#include "platform/plist/PropertyList.h"

namespace tessamir {

// How a store waits and what it tells. The defaults are the product's.
struct UserDefaultsOptions {
    // How long a save waits for the lock that another process (or store) holds on the
    // domain, before it fails with ETIMEDOUT.
    std::chrono::milliseconds lockTimeout{10'000};
    // Receives the store's notices (see UserDefaultsFile::NoticeHandler), on the thread that
    // saved, after the save's locks are released. When empty, each notice is written to
    // standard error as one line.
    std::function<void(const std::string& notice)> onNotice = {};
};

// The defaults as one property-list domain file holding a dictionary of values: the store
// on Linux (and wherever the system offers no preferences service).
//
// Reading takes no lock: writers replace the file by renaming a complete temporary file
// over it, so a reader always sees a whole old or a whole new file. Both property-list
// formats are read. A file that cannot be read as a dictionary (damaged, truncated, of a
// foreign shape, unreadable) reads as empty.
//
// Writing is a read-modify-write that keeps every other key exactly: the domain is written
// as a binary property list, which holds every value a property list can (strings with
// U+0000, dates to the last bit, integers of the whole 64-bit range), and each save checks
// that what it wrote reads back as the dictionary it meant. It holds this object's mutex and
// an exclusive flock on FILE.lock, waited for at most options.lockTimeout, so threads and
// processes saving at once keep each other's keys. A missing file is created (with missing
// folders, mode 0700; the file 0600). A symbolic link at the domain path is read through, but
// a save replaces the link itself with a file: what it pointed to is never written, and the
// lock (FILE.lock) and kept-aside files stand beside the domain path.
//
// A damaged file (one that holds no property list, or one whose top level is not a
// dictionary) would otherwise lock every later save out. The next save keeps its bytes
// beside it as FILE.damaged (FILE.damaged-2, -3, ... when that name is taken; an earlier
// kept copy is never overwritten), starts a fresh dictionary, and reports it once through
// the notice. When the bytes cannot be kept, the save fails and the file stays as it is.
// A file that cannot be read for another reason (no permission, a folder or FIFO in its
// place) is never replaced: the save fails and the file stays. An empty (zero-byte) file
// holds nothing to lose and is written over.
class UserDefaultsFile final : public UserDefaults {
public:
    // The text a front end shows when a save started a fresh file in place of a damaged one:
    // "The defaults file FILE could not be read (REASON). Its contents were kept in KEPT,
    // and a fresh defaults file was started."
    using NoticeHandler = std::function<void(const std::string& notice)>;

    explicit UserDefaultsFile(std::string domainFile);
    UserDefaultsFile(std::string domainFile, UserDefaultsOptions options);
    UserDefaultsFile(const UserDefaultsFile&) = delete;
    UserDefaultsFile& operator=(const UserDefaultsFile&) = delete;

    const std::string& file() const override { return file_; }
    // Nothing when the key is absent or the file is not readable.
    std::optional<PropertyList> value(std::string_view key) const override;
    Expected<void> setValue(std::string_view key, PropertyList value) override;
    // An absent key (or a missing file) is success and leaves the file untouched; the value
    // is read under the lock.
    Expected<void> removeIf(std::string_view key,
                            const std::function<bool(const PropertyList&)>& stillCurrent) override;
    // Fails with the reader's error, or "FILE holds no dictionary".
    Expected<void> readable() const override;

private:
    // Applies change to the stored dictionary under both locks; change returns false when
    // it changed nothing, and then nothing is written (unless a damaged file is replaced).
    Expected<void> update(const std::function<bool(PropertyListDictionary&)>& change);
    Expected<void> updateLocked(const std::function<bool(PropertyListDictionary&)>& change,
                                std::optional<std::string>& notice);
    void tell(const std::string& notice);

    std::string file_;
    std::chrono::milliseconds lockTimeout_;
    std::mutex writeMutex_;
    const NoticeHandler onNotice_;
};

}  // namespace tessamir
