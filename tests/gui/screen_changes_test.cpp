// ScreenChanges on its own: two screens sharing one runner and one store worker see each
// other's change, a second change is refused, a finish reaches only a screen that lives, and
// a read of the store brings its undo.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "GuiTestSupport.h"
#include "gui/changes/ScreenChanges.h"
#include "system/HostServices.h"
#include "system/repair/RepairSnapshot.h"
#include "tests/support/SavedSnapshot.h"

namespace tessamir {
namespace {

using namespace guitest;
using namespace testing::demo;

// Counts the reads of the stored undo, passing everything on.
class CountingDefaults final : public UserDefaults {
public:
    explicit CountingDefaults(std::shared_ptr<UserDefaults> inner) : inner_(std::move(inner)) {}
    const std::string& file() const override { return inner_->file(); }
    std::optional<PropertyList> value(std::string_view key) const override {
        if (key == kLastRepairSnapshotKey) ++snapshotReads;
        return inner_->value(key);
    }
    Expected<void> setValue(std::string_view key, PropertyList value) override { return inner_->setValue(key, std::move(value)); }
    Expected<void> removeIf(std::string_view key, const std::function<bool(const PropertyList&)>& stillCurrent) override {
        return inner_->removeIf(key, stillCurrent);
    }
    Expected<void> readable() const override { return inner_->readable(); }
    mutable std::atomic<int> snapshotReads{0};

private:
    std::shared_ptr<UserDefaults> inner_;
};

class ScreenChangesTest : public ::testing::Test {
protected:
    DemoWorld world;
    Services services = hostServices(SystemRoot(world.root()), quickProbe());
    std::atomic<bool> open{false};

    // A change that waits until the test opens it, then finishes by setting finished.
    ScreenChanges::Work gated(bool& finished) {
        return [this, &finished](const RepairHooks&) -> ScreenChanges::Finish {
            while (!open) std::this_thread::yield();
            return [&finished] { finished = true; };
        };
    }
};

TEST_F(ScreenChangesTest, ReadsAskedForWhileOneWaitsForTheWorkerAreThatOneRead) {
    auto counting = std::make_shared<CountingDefaults>(services.defaults);
    services.defaults = counting;
    services.store = std::make_shared<SerialWorker>();
    services.store->hold();  // as at the application's start, before its first paint
    ScreenChanges changes(services);
    changes.rereadUndo();
    changes.rereadUndo();
    services.store->release();
    ASSERT_TRUE(waitUntil([&] { return counting->snapshotReads == 1 && !changes.isReadingUndo(); }));
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(counting->snapshotReads, 1);

    // Asked once the read has begun: a read of its own.
    changes.rereadUndo();
    ASSERT_TRUE(waitUntil([&] { return !changes.isReadingUndo(); }));
    EXPECT_EQ(counting->snapshotReads, 2);
}

TEST_F(ScreenChangesTest, OneChangeRunsForBothScreensAndASecondIsRefused) {
    ScreenChanges repair(services);
    ScreenChanges extensions(services);
    bool finished = false;
    bool second = false;
    ASSERT_TRUE(repair.start(gated(finished)));
    ASSERT_TRUE(waitUntil([&] { return repair.anyChangeRuns() && extensions.anyChangeRuns(); }));
    EXPECT_TRUE(repair.ownChangeRuns());
    EXPECT_FALSE(extensions.ownChangeRuns());
    EXPECT_FALSE(extensions.start(gated(second)));
    EXPECT_FALSE(repair.start(gated(second)));
    open = true;
    ASSERT_TRUE(waitUntil([&] { return finished && !repair.anyChangeRuns() && !extensions.anyChangeRuns(); }));
    EXPECT_FALSE(repair.ownChangeRuns());
    EXPECT_FALSE(second);
    EXPECT_TRUE(extensions.start([](const RepairHooks&) { return ScreenChanges::Finish{}; }));
    EXPECT_TRUE(waitUntil([&] { return !extensions.anyChangeRuns(); }));
}

TEST_F(ScreenChangesTest, AFinishIsDroppedWhenItsScreenIsGoneAndTheOtherScreenHearsTheEnd) {
    ScreenChanges other(services);
    bool finished = false;
    {
        ScreenChanges gone(services);
        ASSERT_TRUE(gone.start(gated(finished)));
    }
    ASSERT_TRUE(waitUntil([&] { return other.anyChangeRuns(); }));
    open = true;
    ASSERT_TRUE(waitUntil([&] { return !other.anyChangeRuns(); }));
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(finished);
}

TEST_F(ScreenChangesTest, ARereadBringsTheStoredUndoAndAnEmptyStoreClearsIt) {
    const QLRepairSnapshot stored{1.0, {{"com.example.Peek", QLRegistrationState::ignored}}};
    saveLastSnapshot(*services.defaults, stored);
    ScreenChanges changes(services);
    changes.rereadUndo();
    ASSERT_TRUE(waitUntil([&] { return !changes.isReadingUndo() && changes.undo(); }));
    EXPECT_EQ(changes.undo()->states, stored.states);

    clearLastSnapshot(*services.defaults);
    changes.rereadUndo();
    EXPECT_TRUE(waitUntil([&] { return !changes.isReadingUndo() && !changes.undo(); }));
}

}  // namespace
}  // namespace tessamir
