#include "platform/SerialWorker.h"

#include <gtest/gtest.h>

#include "tests/support/ThreadGate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessamir {
namespace {

using namespace std::chrono_literals;

using Gate = testing::ThreadGate;

TEST(SerialWorker, RunsJobsInTheirOrderOnOneThreadThatIsNotTheCallers) {
    SerialWorker worker;
    EXPECT_TRUE(worker.waitUntilIdle(0ms));  // nothing posted yet
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 50; ++i)
        worker.post([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    ASSERT_TRUE(worker.waitUntilIdle(10s));
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    for (const auto& id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_FALSE(worker.isWorkerThread());
}

TEST(SerialWorker, AHeldWorkerKeepsItsJobsUntilReleasedThenRunsThemInOrder) {
    std::mutex mutex;
    std::vector<int> order;
    std::thread::id ranOn;
    {
        SerialWorker worker;
        EXPECT_FALSE(worker.isHeld());
        worker.hold();
        EXPECT_TRUE(worker.isHeld());
        for (int i = 0; i < 3; ++i)
            worker.post([&, i] {
                std::lock_guard lock(mutex);
                order.push_back(i);
                ranOn = std::this_thread::get_id();
            });
        EXPECT_FALSE(worker.waitUntilIdle(30ms));
        {
            std::lock_guard lock(mutex);
            EXPECT_TRUE(order.empty());
        }
        EXPECT_TRUE(worker.isBusy());
        worker.release();
        worker.release();  // once more changes nothing
        EXPECT_FALSE(worker.isHeld());
        ASSERT_TRUE(worker.waitUntilIdle(10s));
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
        EXPECT_NE(ranOn, std::this_thread::get_id());

        // Held again and dropped: what waited still runs.
        worker.hold();
        worker.post([&] {
            std::lock_guard lock(mutex);
            order.push_back(3);
        });
    }
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard lock(mutex);
            if (order.size() == 4) break;
        }
        std::this_thread::sleep_for(5ms);
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(SerialWorker, PostNeverWaitsForAJobAndIdleWaitsForAllOfThem) {
    SerialWorker worker;
    Gate gate;
    std::atomic<int> ran{0};
    worker.post([&] {
        gate.wait();
        ++ran;
    });
    worker.post([&] { ++ran; });  // returns while the first job still waits
    EXPECT_TRUE(worker.isBusy());
    EXPECT_FALSE(worker.waitUntilIdle(20ms));
    EXPECT_EQ(ran, 0);
    gate.release();
    ASSERT_TRUE(worker.waitUntilIdle(10s));
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(worker.isBusy());
}

TEST(SerialWorker, AJobThatThrowsCountsAsDoneAndTheNextStillRuns) {
    SerialWorker worker;
    bool next = false;
    worker.post([] { throw std::runtime_error("boom"); });
    worker.post([&] { next = true; });
    ASSERT_TRUE(worker.waitUntilIdle(10s));
    EXPECT_TRUE(next);
}

TEST(SerialWorker, DroppingItNeverWaitsAndTheJobsPostedStillRunThenTheirCapturesGo) {
    auto gate = std::make_shared<Gate>();
    auto done = std::make_shared<std::atomic<int>>(0);
    std::weak_ptr<std::atomic<int>> captured = done;
    {
        SerialWorker worker;
        worker.post([gate, done] {
            gate->wait();
            ++*done;
        });
        worker.post([done] { ++*done; });
    }  // returns while the first job waits
    EXPECT_EQ(*done, 0);
    gate->release();
    for (int i = 0; i < 10000 && *done < 2; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(*done, 2);
    done.reset();
    for (int i = 0; i < 10000 && !captured.expired(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(captured.expired());
}

}  // namespace
}  // namespace tessamir
