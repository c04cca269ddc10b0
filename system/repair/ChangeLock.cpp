#include "system/repair/ChangeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/text/ChangeText.h"
#include "platform/Files.h"
#include "platform/Utf8.h"

namespace tessamir {
namespace {

constexpr const char* kChangeLockDomain = "RepairApplicator";

// The name the holder wrote, or a stand-in when it wrote none that can be shown.
std::string holderOf(int fd) {
    char buffer[256];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    std::string name = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    name = name.substr(0, name.find('\n'));
    const bool printable = std::all_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
    });
    if (name.empty() || !printable || !utf8::isValid(name)) return "another program";
    return name;
}

std::string folderOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

std::string anotherChangeMessage(std::string_view holder) {
    return "Another change is being applied (by " + std::string(holder) + "). Try again when it has finished.";
}

bool isChangeLockBusy(const Error& error) {
    return error.domain == std::string_view(kChangeLockDomain) && (error.code == ETIMEDOUT || error.code == ECANCELED);
}

std::string changeLockFile(const UserDefaults& defaults) { return defaults.file() + ".change-lock"; }

Expected<ChangeLock> ChangeLock::take(const std::string& lockFile, const ChangeTurn& turn,
                                      const std::function<bool()>& stopRequested) {
    const auto failed = [&](const std::string& what, int code) {
        return Error{kChangeLockDomain, code, "couldn't " + what + " the change lock " + lockFile + ": " + std::strerror(code)};
    };
    if (Expected<void> made = makeFolders(folderOf(lockFile), 0700); !made)
        return Error{kChangeLockDomain, made.error().code, "couldn't make the change lock " + lockFile + ": " + made.error().description};
    // A link planted at the lock's name is not followed: the change is refused instead.
    UniqueFd fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
    if (!fd) return failed("open", errno);

    const auto deadline = std::chrono::steady_clock::now() + turn.wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) break;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return failed("take", errno);
        if (stopRequested && stopRequested()) return Error{kChangeLockDomain, ECANCELED, std::string(kChangeStopped)};
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return Error{kChangeLockDomain, ETIMEDOUT, anotherChangeMessage(holderOf(fd.get()))};
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    // The name is only for those who wait: a failure to write it does not stop the change.
    // Written before the old one is cut, so a reader sees one name or the other.
    const std::string name = turn.holder + "\n";
    if (::pwrite(fd.get(), name.data(), name.size(), 0) == static_cast<ssize_t>(name.size()))
        (void)::ftruncate(fd.get(), static_cast<off_t>(name.size()));
    return ChangeLock(std::move(fd));
}

}  // namespace tessamir
