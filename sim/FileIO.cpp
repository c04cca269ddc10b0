#include "sim/FileIO.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "sim/Errors.h"

namespace tessamir::sim {
namespace {

Error fileError(const std::string& what, const std::string& path, int err) { return osError(what + " " + path, err); }

// The platform's file errors, in the simulated host's domain.
Error asSimError(const Error& error) { return simError(error.description, error.code); }

}  // namespace

Expected<std::string> readFile(const std::string& path) {
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fileError("cannot open", path, errno);
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fileError("cannot read", path, errno);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

Expected<void> writeFileAtomic(const std::string& path, const std::string& content) {
    if (auto replaced = replaceFileAtomically(path, content, 0644); !replaced) return asSimError(replaced.error());
    return {};
}

Expected<void> writeNewFile(const std::string& path, const std::string& content, unsigned mode) {
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (!fd) return fileError("cannot create", path, errno);
    if (!writeAll(fd.get(), content)) return fileError("cannot write", path, errno);
    if (fd.close() != 0) return fileError("cannot write", path, errno);
    return {};
}

Expected<void> appendRecord(const std::string& path, const std::string& bytes) {
    const UniqueFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) return fileError("cannot open", path, errno);
    ssize_t n;
    do {
        n = write(fd.get(), bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fileError("cannot append to", path, errno);
    if (static_cast<std::size_t>(n) != bytes.size()) return simError("short write to " + path);
    return {};
}

Expected<void> makeDirectories(const std::string& path) {
    if (auto made = makeFolders(path, 0755); !made) return asSimError(made.error());
    return {};
}

Expected<FileLock> FileLock::acquire(const std::string& lockFile) {
    UniqueFd fd(open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) return fileError("cannot open lock file", lockFile, errno);
    while (flock(fd.get(), LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        return fileError("cannot lock", lockFile, errno);
    }
    return FileLock(std::move(fd));
}

}  // namespace tessamir::sim
