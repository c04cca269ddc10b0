#include "engine/ParallelParts.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tessamir {

void runParts(unsigned parts, const std::function<void(unsigned part)>& work) {
    std::mutex mutex;
    std::exception_ptr failure;
    const auto run = [&](unsigned part) {
        try {
            work(part);
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    unsigned next = 1;
    try {
        for (; next < parts; ++next) helpers.emplace_back(run, next);
    } catch (const std::system_error&) {
        // No more threads: this one runs the parts that got none.
    }
    for (unsigned part = next; part < parts; ++part) run(part);
    if (parts > 0) run(0);
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

unsigned partsFor(std::size_t size, std::size_t perPart, unsigned maxParts) {
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t wanted = perPart == 0 ? 1 : size / perPart;
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>({wanted, maxParts, processors})));
}

}  // namespace tessamir
