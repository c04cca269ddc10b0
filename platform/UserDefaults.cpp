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

#include "platform/PropertyListReader.h"
#include "platform/PropertyListXmlWriter.h"

namespace tessamir {
namespace {

// Suffix of the temporary files a save writes next to the domain file: FILE.tmp-XXXXXX.
constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr std::size_t kTemporaryRandomLength = 6;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    int get() const { return fd_; }
    // The result of close(2); the descriptor is released either way.
    int close() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

private:
    int fd_;
};

Error systemError(const std::string& file, const std::string& what, int code) {
    return Error{kUserDefaultsErrorDomain, code,
                 "couldn't save user defaults " + file + ": " + what + ": " + std::strerror(code)};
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

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// mkdir -p with mode 0700 for the folders it creates.
Expected<void> makeFolders(const std::string& file, const std::string& folder) {
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        const std::string prefix = folder.substr(0, pos);
        if (prefix.empty() || prefix == "." || prefix == "..") continue;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return systemError(file, "couldn't create folder " + prefix, errno);
        }
    }
    return {};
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

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// Temporary files of this domain left by a save that was killed. Called with the
// domain's lock held, so no live save owns one.
void removeStaleTemporaries(const Location& at) {
    DIR* dir = ::opendir(at.folder.c_str());
    if (!dir) return;
    const std::string prefix = at.name + std::string(kTemporaryInfix);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() == prefix.size() + kTemporaryRandomLength && name.starts_with(prefix)) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// Writes a complete temporary file beside the domain file and renames it over, so that
// the domain file always holds either the old or the new content.
Expected<void> replaceFile(const std::string& file, const Location& at, std::string_view bytes) {
    std::string temporary =
        inFolder(at.folder, at.name + std::string(kTemporaryInfix) + std::string(kTemporaryRandomLength, 'X'));
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
    if (fd.get() < 0) return systemError(file, "couldn't create a temporary file in " + at.folder, errno);

    auto fail = [&](const std::string& what) {
        const int code = errno;
        fd.close();
        ::unlink(temporary.c_str());
        return systemError(file, what + " " + temporary, code);
    };
    if (!writeAll(fd.get(), bytes)) return fail("couldn't write");
    if (::fsync(fd.get()) != 0) return fail("couldn't flush");
    if (fd.close() != 0) return fail("couldn't close");
    if (::rename(temporary.c_str(), file.c_str()) != 0) return fail("couldn't rename over the file");

    // Makes the rename itself durable.
    Descriptor folder(::open(at.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0 && ::fsync(folder.get()) != 0 && errno != EINVAL) {
        return systemError(file, "saved, but couldn't flush folder " + at.folder, errno);
    }
    return {};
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
    if (Expected<void> made = makeFolders(file, at.folder); !made) return made;

    const std::string lockFile = file + ".lock";
    Descriptor lock(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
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
    return replaceFile(file, at, *xml);
}

}  // namespace tessamir
