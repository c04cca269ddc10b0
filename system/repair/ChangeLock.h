#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Expected.h"
#include "platform/UniqueFd.h"
#include "platform/UserDefaults.h"

namespace tessamir {

// How long a change waits for one that another program (or window) is applying.
inline constexpr std::chrono::milliseconds kChangeLockWait{30'000};

// Who holds the lock, as the waiting side names it.
inline constexpr std::string_view kWindowChangeHolder = "the Tessamir window";

// Who makes a change, and how long it waits for its turn.
struct ChangeTurn {
    std::string holder = std::string(kWindowChangeHolder);
    std::chrono::milliseconds wait = kChangeLockWait;
};

// "Another change is being applied (by HOLDER). Try again when it has finished."
std::string anotherChangeMessage(std::string_view holder);

// The lock file of every change made to the registry and the store: beside the defaults
// domain, so that every program using that domain shares it.
std::string changeLockFile(const UserDefaults& defaults);

// Whether a take() failed because another change held the lock (or a stop came), not
// because the lock file could not be had.
bool isChangeLockBusy(const Error& error);

// One change at a time across processes: an exclusive flock on the lock file, held while
// this object lives. The kernel drops it with the process, so a crashed holder never blocks.
// The holder's name is written into the file for those who wait.
class ChangeLock {
public:
    // Waits up to turn.wait, checking stopRequested between tries. Fails with
    // anotherChangeMessage after the wait, with the reason when the lock file cannot be
    // opened (a symbolic link there is never followed) and with kChangeStopped on a stop.
    static Expected<ChangeLock> take(const std::string& lockFile, const ChangeTurn& turn,
                                     const std::function<bool()>& stopRequested = {});

    ChangeLock(ChangeLock&&) noexcept = default;
    ChangeLock& operator=(ChangeLock&&) noexcept = default;

private:
    explicit ChangeLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace tessamir
