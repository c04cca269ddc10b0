#pragma once

// What the GUI tests share: a demo world built by the simulator, short probe timings, a host
// whose probe and listing a test controls, and waiting on the event loop.

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/Inventory.h"
#include "system/HostServices.h"
#include "gui/widgets/Dialogs.h"
#include "tests/sim/SimTestSupport.h"

namespace tessamir::guitest {

using namespace std::chrono_literals;

// Short pauses for tests; the product keeps its own.
inline ProbeTimings quickProbe() { return ProbeTimings{300ms, 50ms, 10ms, 500ms, 500ms, 1000ms}; }

// Runs the event loop until done() holds or the limit passes; returns done().
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit.count()) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Waits until the change a screen started has finished, its runner is idle again as the
// screen sees it, and the screen has read the stored undo since.
template <class Screen>
inline bool changeDone(Screen& screen, std::chrono::milliseconds limit = 30s) {
    return waitUntil([&] { return !screen.isChanging() && !screen.waitsForChange() && !screen.isReadingUndo(); }, limit);
}

// Lets posted events (queued reports, deferred deletes, zero timers) run.
inline void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The demo world, freshly built in a folder of its own.
class DemoWorld {
public:
    DemoWorld() { EXPECT_TRUE(world_.ok()) << world_.buildResult().err; }
    const std::string& root() const { return world_.root(); }
    std::string document(const std::string& name) const { return testing::demoDocument(world_, name); }

private:
    testing::BuiltWorld world_ = testing::BuiltWorld::demo();
};

// A probe that reports what a test sets, optionally held until the test releases the file.
class ControlledProbe final : public ActiveHandlerProbing {
public:
    ActiveHandlerProbeResult result{{}, {}, true};

    void hold(const std::string& file) {
        std::lock_guard lock(mutex_);
        held_.insert(file);
    }
    void release(const std::string& file) {
        std::lock_guard lock(mutex_);
        held_.erase(file);
        wake_.notify_all();
    }
    int probes() const {
        std::lock_guard lock(mutex_);
        return probes_;
    }

    ActiveHandlerProbeResult probe(const std::string& file, const std::vector<QLExtensionRecord>&,
                                   const Cancellation& cancellation) override {
        std::unique_lock lock(mutex_);
        ++probes_;
        while (held_.count(file) && !cancellation.isCancelled()) wake_.wait_for(lock, 5ms);
        return result;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::set<std::string> held_;
    int probes_ = 0;
};

// The world's real listing, content types and defaults, with a probe the test controls (so
// no preview is opened and no process list read).
inline Services servicesWithProbe(const std::string& root, std::shared_ptr<ControlledProbe> probe) {
    Services services = hostServices(SystemRoot(root), quickProbe());
    services.probe = std::move(probe);
    return services;
}

// Every dialog is answered through the seams while a test runs.
class DialogSeams : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBox::resetSeam();
        MessageBox::setAnsweredWithoutShowing(true);
        FileDialog::resetSeam();
    }
    void TearDown() override {
        MessageBox::resetSeam();
        FileDialog::resetSeam();
    }
};

}  // namespace tessamir::guitest
