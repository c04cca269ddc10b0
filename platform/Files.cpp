#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/UniqueFd.h"

namespace tessamir {
namespace {

Error fileError(const std::string& what, int code) {
    return Error{kFileErrorDomain, code, what + ": " + std::strerror(code)};
}

// The folder holding path: "." for a bare name, "/" for a name at the root.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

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

Expected<void> makeFolders(const std::string& folder, mode_t mode) {
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        const std::string prefix = folder.substr(0, pos);
        if (prefix.empty() || prefix == "." || prefix == "..") continue;
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
            return fileError("couldn't create folder " + prefix, errno);
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return fileError("couldn't create folder " + folder, errno);
    if (!S_ISDIR(info.st_mode)) return fileError("couldn't create folder " + folder, ENOTDIR);
    return {};
}

Expected<void> replaceFileAtomically(const std::string& file, std::string_view bytes, mode_t mode) {
    const std::string folder = folderOf(file);
    std::string temporary = file + std::string(kReplacementInfix) + std::string(kReplacementRandomLength, 'X');
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
    if (!fd) return fileError("couldn't create a temporary file in " + folder, errno);

    auto fail = [&](const std::string& what) {
        const int code = errno;
        fd.close();
        ::unlink(temporary.c_str());
        return fileError(what + " " + temporary, code);
    };
    // Best effort, as a copy would be: the content matters, not the mode.
    if (mode != 0600) (void)::fchmod(fd.get(), mode);
    if (!writeAll(fd.get(), bytes)) return fail("couldn't write");
    if (::fsync(fd.get()) != 0) return fail("couldn't flush");
    if (fd.close() != 0) return fail("couldn't close");
    if (::rename(temporary.c_str(), file.c_str()) != 0) return fail("couldn't rename over the file");

    // Makes the rename itself durable.
    const UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd && ::fsync(folderFd.get()) != 0 && errno != EINVAL) {
        return fileError("saved, but couldn't flush folder " + folder, errno);
    }
    return {};
}

}  // namespace tessamir
