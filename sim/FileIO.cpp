#include "sim/FileIO.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/Paths.h"

namespace tessamir::sim {
namespace {

Error osError(const std::string& what, const std::string& path, int err) {
    return Error{"Sim", err, what + " " + path + ": " + std::strerror(err)};
}

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

Expected<std::string> readFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return osError("cannot open", path, errno);
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            close(fd);
            return osError("cannot read", path, err);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return out;
}

Expected<void> writeFileAtomic(const std::string& path, const std::string& content) {
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return osError("cannot create a temporary file for", path, errno);
    fchmod(fd, 0644);
    if (!writeAll(fd, content) || fsync(fd) != 0) {
        const int err = errno;
        close(fd);
        unlink(temp.c_str());
        return osError("cannot write", temp, err);
    }
    if (close(fd) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return osError("cannot write", temp, err);
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return osError("cannot replace", path, err);
    }
    const int dirFd = open(dirName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return {};
}

Expected<void> writeNewFile(const std::string& path, const std::string& content, unsigned mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return osError("cannot create", path, errno);
    if (!writeAll(fd, content)) {
        const int err = errno;
        close(fd);
        return osError("cannot write", path, err);
    }
    if (close(fd) != 0) return osError("cannot write", path, errno);
    return {};
}

Expected<void> appendRecord(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return osError("cannot open", path, errno);
    ssize_t n;
    do {
        n = write(fd, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    const int err = errno;
    close(fd);
    if (n < 0) return osError("cannot append to", path, err);
    if (static_cast<std::size_t>(n) != bytes.size()) return Error{"Sim", 0, "short write to " + path};
    return {};
}

Expected<void> makeDirectories(const std::string& path) {
    std::size_t pos = 1;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string prefix = path.substr(0, end);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return osError("cannot create folder", prefix, errno);
        pos = end + 1;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Error{"Sim", ENOTDIR, "not a folder: " + path};
    return {};
}

Expected<FileLock> FileLock::acquire(const std::string& lockFile) {
    const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return osError("cannot open lock file", lockFile, errno);
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        close(fd);
        return osError("cannot lock", lockFile, err);
    }
    return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock::~FileLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace tessamir::sim
