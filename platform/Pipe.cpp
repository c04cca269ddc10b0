#include "platform/Pipe.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessamir {

int makeCloseOnExecPipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    int fds[2];
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
#else
    if (::pipe(fds) != 0) return errno;
    for (const int fd : fds) {
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
            const int failure = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            return failure;
        }
    }
#endif
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return 0;
}

}  // namespace tessamir
