// What the Repair and the Extensions screens do alike, as one table over the two.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "ExtensionsTestSupport.h"
#include "GuiTestSupport.h"
#include "engine/Inventory.h"
#include "gui/extensions/ExtensionsScreen.h"
#include "gui/repair/RepairScreen.h"
#include "system/HostServices.h"
#include "system/repair/RepairSnapshot.h"
#include "tests/support/SavedSnapshot.h"

namespace tessamir {
namespace {

using namespace guitest;
using namespace testing::demo;

class BothScreens : public DialogSeams {
protected:
    static std::map<std::string, QLRegistrationState> states(const Services& services) {
        std::map<std::string, QLRegistrationState> all;
        const auto listing = services.pluginkit->listPreviewExtensions();
        EXPECT_TRUE(listing.hasValue());
        if (!listing) return all;
        const std::vector<QLExtensionRecord> records = parsePluginkitOutput(*listing);
        for (const QLExtensionRecord& record : records) all[record.bundleID] = *listedState(records, record.bundleID);
        return all;
    }

    // A snapshot stored by an earlier run is the screen's undo as soon as it is read (off the
    // GUI thread), and undoing it restores what it holds.
    template <class Screen>
    void takesTheStoredUndoAndUndoesIt() {
        const QLRepairSnapshot left{700'000'000, {{kPeek, QLRegistrationState::unmarked}}};
        const DemoWorld world;  // each screen its own Mac
        Services services = demoServices(world);
        saveLastSnapshot(*services.defaults, left);
        ASSERT_EQ(states(services).at(kPeek), QLRegistrationState::ignored);
        Screen screen(services);
        ASSERT_TRUE(waitUntil([&] { return screen.canUndo(); }));
        EXPECT_EQ(screen.undoSnapshot(), left);
        screen.undoLastRepair();
        ASSERT_TRUE(changeDone(screen));
        EXPECT_FALSE(screen.canUndo());
        EXPECT_FALSE(loadLastSnapshot(*services.defaults));
        EXPECT_EQ(states(services).at(kPeek), QLRegistrationState::unmarked);
    }
};

TEST_F(BothScreens, AStoredUndoIsTakenAtCreationAndUndone) {
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"Repair", [this] { takesTheStoredUndoAndUndoesIt<RepairScreen>(); }},
        {"Extensions", [this] { takesTheStoredUndoAndUndoesIt<ExtensionsScreen>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

}  // namespace
}  // namespace tessamir
