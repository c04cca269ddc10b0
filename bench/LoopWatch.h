#pragma once

// Turns of the GUI thread's event loop, timed by a zero-interval timer: it fires once per
// turn, so the longest gap between two firings is the longest the loop was held up. The
// same gap in the thread's own processor time leaves out the moments a busy machine gave
// the thread no processor: what the program itself held the loop up with.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace tessamir::bench {

class LoopWatch {
public:
    LoopWatch() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 cpu = threadCpuNanoseconds();
            if (last_ >= 0) {
                longest_ = std::max(longest_, now - last_);
                longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
            }
            last_ = now;
            lastCpu_ = cpu;
        });
        clock_.start();
        timer_.start();
    }
    double longestMilliseconds() const { return static_cast<double>(longest_) / 1e6; }
    double longestCpuMilliseconds() const { return static_cast<double>(longestCpu_) / 1e6; }

private:
    static qint64 threadCpuNanoseconds() {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 longest_ = 0;
    qint64 lastCpu_ = 0;
    qint64 longestCpu_ = 0;
};

inline void runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit.count()) QApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace tessamir::bench
