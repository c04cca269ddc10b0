#include "platform/UserDefaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/PropertyListReader.h"
#include "platform/PropertyListXmlWriter.h"
#include "platform/UniqueFd.h"

namespace tessamir {
namespace {

Error systemError(const std::string& file, const std::string& what, int code) {
    return Error{kUserDefaultsErrorDomain, code,
                 "couldn't save user defaults " + file + ": " + what + ": " + std::strerror(code)};
}

Error wrapped(const std::string& file, const Error& error) {
    return Error{kUserDefaultsErrorDomain, error.code, "couldn't save user defaults " + file + ": " + error.description};
}

struct Location {
    std::string folder;  // "." for a bare file name
    std::string name;
};

Location locate(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return {".", file};
    return {slash == 0 ? "/" : file.substr(0, slash), file.substr(slash + 1)};
}

// The stored dictionary; nothing when the file is missing, damaged, foreign or unreadable.
std::optional<PropertyListDictionary> readDictionary(const std::string& file) {
    Expected<PropertyList> read = readPropertyListFile(file);
    if (!read) return std::nullopt;
    PropertyListDictionary* dictionary = read->asDictionary();
    if (!dictionary) return std::nullopt;
    return std::move(*dictionary);
}

bool isEmptyRegularFile(const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

// The dictionary a save starts from. A missing or empty file starts empty; anything else
// that is not a readable dictionary is refused so that its bytes are not lost.
Expected<PropertyListDictionary> readForUpdate(const std::string& file) {
    Expected<PropertyList> read = readPropertyListFile(file);
    if (!read) {
        const Error& error = read.error();
        if (error.code == ENOENT) return PropertyListDictionary{};
        if (error.code == 0 && isEmptyRegularFile(file)) return PropertyListDictionary{};
        return Error{kUserDefaultsErrorDomain, error.code,
                     "refusing to replace the defaults file " + file +
                         ", which could not be read; it was left as it is (" + error.description + ")"};
    }
    PropertyListDictionary* dictionary = read->asDictionary();
    if (!dictionary) {
        return Error{kUserDefaultsErrorDomain, 0,
                     "refusing to replace the defaults file " + file +
                         ": its top level is not a dictionary; it was left as it is"};
    }
    return std::move(*dictionary);
}

// Temporary files of this domain left by a save that was killed. Called with the
// domain's lock held, so no live save owns one.
void removeStaleTemporaries(const Location& at) {
    DIR* dir = ::opendir(at.folder.c_str());
    if (!dir) return;
    const std::string prefix = at.name + std::string(kReplacementInfix);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() == prefix.size() + kReplacementRandomLength && name.starts_with(prefix)) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// The file a save replaces: the target of a symbolic link, so that the link stays and the
// file it names is the one kept current; the path itself otherwise (also for a dangling link).
std::string fileToReplace(const std::string& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return file;
    char* resolved = ::realpath(file.c_str(), nullptr);
    if (!resolved) return file;
    std::string target = resolved;
    std::free(resolved);
    return target;
}

}  // namespace

UserDefaults::UserDefaults(std::string domainFile) : file_(std::move(domainFile)) {}

std::optional<PropertyList> UserDefaults::value(std::string_view key) const {
    std::optional<PropertyListDictionary> dictionary = readDictionary(file_);
    if (!dictionary) return std::nullopt;
    PropertyList* found = dictionary->find(key);
    if (!found) return std::nullopt;
    return std::move(*found);
}

std::optional<PropertyListData> UserDefaults::data(std::string_view key) const {
    std::optional<PropertyList> found = value(key);
    if (!found || !found->isData()) return std::nullopt;
    return *found->asData();
}

Expected<void> UserDefaults::setValue(std::string_view key, PropertyList value) {
    return update([&](PropertyListDictionary& dictionary) {
        dictionary.set(std::string(key), std::move(value));
        return true;
    });
}

Expected<void> UserDefaults::setData(std::string_view key, PropertyListData bytes) {
    return setValue(key, PropertyList(std::move(bytes)));
}

Expected<void> UserDefaults::remove(std::string_view key) {
    return removeIf(key, [](const PropertyList&) { return true; });
}

Expected<void> UserDefaults::removeIf(std::string_view key, const std::function<bool(const PropertyList&)>& stillCurrent) {
    // Nothing to remove: done without creating folders or a lock file.
    struct stat info {};
    if (::stat(file_.c_str(), &info) != 0 && errno == ENOENT) return {};
    if (std::optional<PropertyListDictionary> dictionary = readDictionary(file_); dictionary && !dictionary->contains(key)) {
        return {};
    }
    return update([&](PropertyListDictionary& dictionary) {
        const PropertyList* current = dictionary.find(key);
        return current && stillCurrent(*current) && dictionary.erase(key);
    });
}

Expected<void> UserDefaults::update(const std::function<bool(PropertyListDictionary&)>& change) {
    const std::lock_guard<std::mutex> threads(writeMutex_);
    const std::string file = fileToReplace(file_);
    const Location at = locate(file);
    if (at.name.empty()) return Error{kUserDefaultsErrorDomain, EISDIR, "the defaults file " + file + " names a folder"};
    if (Expected<void> made = makeFolders(at.folder, 0700); !made) return wrapped(file, made.error());

    const std::string lockFile = file + ".lock";
    const UniqueFd lock(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
    if (lock.get() < 0) return systemError(file, "couldn't open lock file " + lockFile, errno);
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return systemError(file, "couldn't lock " + lockFile, errno);
    }
    // The lock is released when the descriptor closes.

    Expected<PropertyListDictionary> dictionary = readForUpdate(file);
    if (!dictionary) return dictionary.error();
    if (!change(*dictionary)) return {};

    Expected<std::string> xml = writeXmlPropertyList(PropertyList(std::move(*dictionary)));
    if (!xml) {
        return Error{kUserDefaultsErrorDomain, 0, "couldn't save user defaults " + file + ": " + xml.error().description};
    }
    // A file the reader would refuse would lock every later save out.
    const std::size_t readLimit = PropertyListLimits{}.maxInputBytes;
    if (xml->size() > readLimit) {
        return Error{kUserDefaultsErrorDomain, EFBIG,
                     "couldn't save user defaults " + file + ": the file would be " + std::to_string(xml->size()) +
                         " bytes, more than the " + std::to_string(readLimit) + " it can be read back with"};
    }
    removeStaleTemporaries(at);
    // The domain file always holds either the old or the new content.
    if (Expected<void> replaced = replaceFileAtomically(file, *xml, 0600); !replaced) return wrapped(file, replaced.error());
    return {};
}

}  // namespace tessamir
