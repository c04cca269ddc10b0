#include "platform/UserDefaultsFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/plist/PropertyListBinaryWriter.h"
#include "platform/plist/PropertyListReader.h"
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

// The dictionary a save starts from, and why the file was found damaged when it was.
struct StartingPoint {
    PropertyListDictionary dictionary;
    std::optional<std::string> damage;
};

// A missing or empty file starts empty, and so does a damaged one (with the reason); a file
// that could not be read at all (permissions, a folder, a FIFO) is refused.
Expected<StartingPoint> readForUpdate(const std::string& file) {
    Expected<PropertyList> read = readPropertyListFile(file);
    if (!read) {
        const Error& error = read.error();
        if (error.code == ENOENT) return StartingPoint{};
        if (error.code == 0 && isEmptyRegularFile(file)) return StartingPoint{};
        if (error.code == 0) {
            static constexpr std::string_view kPrefix = "not a property list: ";
            std::string_view reason = error.description;
            if (reason.starts_with(kPrefix)) reason.remove_prefix(kPrefix.size());
            if (reason.starts_with(file + ": ")) reason.remove_prefix(file.size() + 2);
            return StartingPoint{{}, "it holds no property list: " + std::string(reason)};
        }
        return Error{kUserDefaultsErrorDomain, error.code,
                     "refusing to replace the defaults file " + file +
                         ", which could not be read; it was left as it is (" + error.description + ")"};
    }
    PropertyListDictionary* dictionary = read->asDictionary();
    if (!dictionary) return StartingPoint{{}, std::string("its top level is not a dictionary")};
    return StartingPoint{std::move(*dictionary), std::nullopt};
}

bool copyInto(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!writeAll(to, std::string_view(buffer, static_cast<std::size_t>(n)))) return false;
    }
}

// Keeps the damaged file's bytes under the first free name of FILE.damaged, FILE.damaged-2,
// ...: a hard link where the file system has them, else an exclusive copy. The name of the
// kept copy, or why there is none.
Expected<std::string> keepDamaged(const std::string& file) {
    constexpr int kNames = 1000;
    const auto fail = [&](const std::string& what, int code) {
        return Error{kUserDefaultsErrorDomain, code,
                     "refusing to replace the defaults file " + file + ", which could not be read: " + what + ": " +
                         std::strerror(code) + "; it was left as it is"};
    };
    for (int n = 1; n <= kNames; ++n) {
        // Appended piece by piece: GCC 12 misreads "-" + std::to_string(n) as an overlapping copy.
        std::string kept = file + ".damaged";
        if (n > 1) kept.append("-").append(std::to_string(n));
        // A link at the domain path is kept as a link: what it names is never touched.
        if (::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, kept.c_str(), 0) == 0) return kept;
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)
            return fail("couldn't keep its bytes as " + kept, errno);

        const UniqueFd from(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (from.get() < 0) return fail("couldn't open it to keep its bytes", errno);
        UniqueFd to(::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
        if (to.get() < 0) {
            if (errno == EEXIST) continue;
            return fail("couldn't create " + kept, errno);
        }
        if (!copyInto(from.get(), to.get()) || ::fsync(to.get()) != 0 || to.close() != 0) {
            const int code = errno;
            ::unlink(kept.c_str());
            return fail("couldn't copy its bytes to " + kept, code);
        }
        return kept;
    }
    return fail("every name from " + file + ".damaged to " + file + ".damaged-" + std::to_string(kNames) + " is taken",
                EEXIST);
}

std::string durationText(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

// Takes the exclusive lock, polling so that the wait has an end.
Expected<void> lockWithin(int fd, const std::string& file, const std::string& lockFile,
                          std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::microseconds(500);
    constexpr auto kLongestPause = std::chrono::microseconds(20'000);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return systemError(file, "couldn't lock " + lockFile, errno);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return Error{kUserDefaultsErrorDomain, ETIMEDOUT,
                         "couldn't save user defaults " + file + ": its lock " + lockFile +
                             " was held by another save for more than " + durationText(timeout)};
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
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

}  // namespace

UserDefaultsFile::UserDefaultsFile(std::string domainFile)
    : UserDefaultsFile(std::move(domainFile), UserDefaultsOptions{}) {}

UserDefaultsFile::UserDefaultsFile(std::string domainFile, UserDefaultsOptions options)
    : file_(std::move(domainFile)), lockTimeout_(options.lockTimeout), onNotice_(std::move(options.onNotice)) {}

void UserDefaultsFile::tell(const std::string& notice) {
    if (onNotice_) {
        onNotice_(notice);
    } else {
        std::fprintf(stderr, "%s\n", notice.c_str());
        std::fflush(stderr);
    }
}

std::optional<PropertyList> UserDefaultsFile::value(std::string_view key) const {
    std::optional<PropertyListDictionary> dictionary = readDictionary(file_);
    if (!dictionary) return std::nullopt;
    PropertyList* found = dictionary->find(key);
    if (!found) return std::nullopt;
    return std::move(*found);
}

Expected<void> UserDefaultsFile::setValue(std::string_view key, PropertyList value) {
    return update([&](PropertyListDictionary& dictionary) {
        dictionary.set(std::string(key), std::move(value));
        return true;
    });
}

Expected<void> UserDefaultsFile::readable() const {
    // The store reads a file it cannot use as empty: tell that from one that holds nothing.
    struct stat status {};
    if (::stat(file_.c_str(), &status) != 0) {
        if (errno == ENOENT) return {};
    } else if (S_ISREG(status.st_mode) && status.st_size == 0) {
        return {};
    }
    Expected<PropertyList> read = readPropertyListFile(file_);
    if (!read) return read.error();
    if (!read->asDictionary()) return Error{kUserDefaultsErrorDomain, 0, file_ + " holds no dictionary"};
    return {};
}

Expected<void> UserDefaultsFile::removeIf(std::string_view key, const std::function<bool(const PropertyList&)>& stillCurrent) {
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

Expected<void> UserDefaultsFile::update(const std::function<bool(PropertyListDictionary&)>& change) {
    std::optional<std::string> notice;
    Expected<void> result = [&] {
        const std::lock_guard<std::mutex> threads(writeMutex_);
        return updateLocked(change, notice);
    }();
    if (notice) tell(*notice);
    return result;
}

Expected<void> UserDefaultsFile::updateLocked(const std::function<bool(PropertyListDictionary&)>& change,
                                          std::optional<std::string>& notice) {
    // The domain path itself, also when it is a symbolic link: a save renames its new file
    // over the link, so nothing outside the domain's folder is written. Reading follows the
    // link, so the values kept where it pointed carry over.
    const std::string& file = file_;
    const Location at = locate(file);
    if (at.name.empty()) return Error{kUserDefaultsErrorDomain, EISDIR, "the defaults file " + file + " names a folder"};
    if (Expected<void> made = makeFolders(at.folder, 0700); !made) return wrapped(file, made.error());

    const std::string lockFile = file + ".lock";
    // A link planted at the lock's name is not followed: it fails the save instead.
    const UniqueFd lock(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
    if (lock.get() < 0) return systemError(file, "couldn't open lock file " + lockFile, errno);
    if (Expected<void> locked = lockWithin(lock.get(), file, lockFile, lockTimeout_); !locked) return locked;
    // The lock is released when the descriptor closes.

    Expected<StartingPoint> start = readForUpdate(file);
    if (!start) return start.error();
    const bool changed = change(start->dictionary);
    if (!changed && !start->damage) return {};

    const PropertyList value(std::move(start->dictionary));
    Expected<std::string> bytes = writeBinaryPropertyList(value);
    if (!bytes) return wrapped(file, bytes.error());
    // A file the reader would refuse would lock every later save out.
    const std::size_t readLimit = PropertyListLimits{}.maxInputBytes;
    if (bytes->size() > readLimit) {
        return Error{kUserDefaultsErrorDomain, EFBIG,
                     "couldn't save user defaults " + file + ": the file would be " + std::to_string(bytes->size()) +
                         " bytes, more than the " + std::to_string(readLimit) + " it can be read back with"};
    }
    const Expected<PropertyList> readBack = parsePropertyList(*bytes);
    if (!readBack || !(*readBack == value)) {
        return Error{kUserDefaultsErrorDomain, 0,
                     "couldn't save user defaults " + file + ": the list written would not read back as saved" +
                         (readBack ? std::string() : " (" + readBack.error().description + ")")};
    }

    std::optional<std::string> kept;
    if (start->damage) {
        Expected<std::string> keptAs = keepDamaged(file);
        if (!keptAs) return keptAs.error();
        kept = std::move(*keptAs);
    }
    removeStaleTemporaries(at);
    // The domain file always holds either the old or the new content.
    Expected<void> replaced = replaceFileAtomically(file, *bytes, 0600);
    if (kept) {
        notice = "The defaults file " + file + " could not be read (" + *start->damage + "). Its contents were kept in " +
                 *kept + (replaced ? ", and a fresh defaults file was started." : ".");
    }
    if (!replaced) return wrapped(file, replaced.error());
    return {};
}

}  // namespace tessamir
