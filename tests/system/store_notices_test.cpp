// Notices about the defaults store, routed to whichever capture the thread holds.
#include "system/repair/StoreNotices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

namespace tessamir {
namespace {

TEST(StoreNotices, ACaptureTakesTheNoticesOfItsThreadAndWhatItDoesNotTakeGoesOn) {
    StoreNoticeCapture outer;
    {
        StoreNoticeCapture inner;
        routeStoreNotice("first");
        routeStoreNotice("second");
        EXPECT_EQ(inner.take(), "first\nsecond");
        EXPECT_EQ(inner.take(), std::nullopt);
        routeStoreNotice("left");
    }
    std::optional<std::string> elsewhere;
    std::thread([&] {
        ::testing::internal::CaptureStderr();
        routeStoreNotice("another thread");
        elsewhere = ::testing::internal::GetCapturedStderr();
    }).join();
    EXPECT_EQ(elsewhere, "another thread\n");
    EXPECT_EQ(outer.take(), "left");
}

}  // namespace
}  // namespace tessamir
