#include "platform/Clock2001.h"

#include <chrono>

namespace tessamir {

double secondsSince2001Now() {
    const auto sinceUnixEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceUnixEpoch).count() - kUnixTimeOf2001;
}

}  // namespace tessamir
