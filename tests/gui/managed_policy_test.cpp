// The organisation's managed policy, delivered by the world description's managed
// preferences, honoured by both front ends on the demo world: the Extensions screen keeps
// managed rows as they are, a Prefer leaves a managed election alone and says so, and the
// command line still refuses to change one.

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "GuiTestSupport.h"
#include "engine/policy/PolicyText.h"
#include "gui/extensions/ExtensionRow.h"
#include "gui/extensions/ExtensionsView.h"
#include "gui/repair/ClaimantTable.h"
#include "gui/repair/PreferSheet.h"
#include "gui/repair/RepairView.h"
#include "gui/repair/ReportView.h"
#include "gui/widgets/StatusLine.h"
#include "system/HostServices.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/Worlds.h"

namespace tessamir {
namespace {

using namespace guitest;
using namespace testing::demo;
namespace fs = std::filesystem;

// The demo world with the organisation's managed preferences: Highland is used and Peek
// ignored, as the demo has them, for every user of the Mac.
class ManagedWorld : public DialogSeams {
protected:
    static testing::BuiltWorld build(const testing::TempDir& folder) {
        const fs::path demo = testing::demoDescription();
        const fs::path description = folder.path() + "/managed";
        fs::create_directories(description);
        fs::create_directory_symlink(demo / "samples", description / "samples");
        nlohmann::json world = nlohmann::json::parse(std::ifstream(demo / "world.json"));
        world["managedPreferences"] = nlohmann::json::parse(R"([{"domain": "com.halverin.Tessamir",
            "values": {"Policy": {"tessamirPolicy": 1, "elections": {")" + kHighland + R"(": "use", ")" + kPeek +
                                                            R"(": "ignore"}}}}])");
        std::ofstream(description / "world.json") << world.dump();
        return testing::BuiltWorld::fromDescription(description.string());
    }

    void SetUp() override {
        DialogSeams::SetUp();
        ASSERT_TRUE(world.ok()) << world.buildResult().err;
    }

    testing::Outcome tessamir(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--system-root", world.root()});
        return testing::outcomeOf(TESSAMIR_CLI, args);
    }

    testing::TempDir folder;
    testing::BuiltWorld world = build(folder);
    Services services = hostServices(SystemRoot(world.root()), quickProbe());
};

ExtensionRow* rowFor(ExtensionsView& view, const std::string& id) {
    for (ExtensionRow* row : view.rows())
        if (row->record().bundleID == id) return row;
    return nullptr;
}

TEST_F(ManagedWorld, TheExtensionsScreenKeepsAManagedRowAsItIsAndSaysWhy) {
    ExtensionsView view(services);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isLoading(); }));
    settle();

    const struct {
        std::string id;
        bool managed;
        std::string reason;
    } rows[] = {
        {kHighland, true, "Its election is managed by your organization (use)."},
        {kPeek, true, "Its election is managed by your organization (ignore)."},
        {kNova, false, ""},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.id);
        ExtensionRow* row = rowFor(view, c.id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->managedCaption()->isVisible(), c.managed);
        EXPECT_EQ(row->managedCaption()->text(), QStringLiteral("Managed by your organization"));
        for (QPushButton* button : {row->useButton(), row->defaultButton(), row->ignoreButton()}) {
            EXPECT_EQ(button->toolTip().toStdString(), c.reason) << button->text().toStdString();
            EXPECT_EQ(button->accessibleDescription().toStdString(), c.reason);
            if (c.managed) {
                EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
            }
        }
        EXPECT_EQ(row->accessibleDescription().contains(QStringLiteral("Managed by your organization")), c.managed);
    }
    // Nova has no election: the user's own to change.
    EXPECT_TRUE(rowFor(view, kNova)->useButton()->isEnabled());
    EXPECT_TRUE(rowFor(view, kNova)->ignoreButton()->isEnabled());
}

TEST_F(ManagedWorld, APreferLeavesAManagedElectionAloneListsItAsKeptAndSaysSo) {
    RepairView view(services);
    view.resize(900, 700);
    view.show();
    view.screen().takeFile(testing::demoDocument(world, "notes.md"));
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isDiagnosing(); }, 60s));

    // Prefer Inkwell: Highland would be ignored, which the organisation keeps in use; Peek
    // is ignored already, as it manages it.
    view.screen().selectClaimant(kInkwell);
    view.preferButton()->click();
    PreferSheet* sheet = view.preferSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->keptLabels().size(), 1u);
    EXPECT_EQ(sheet->keptLabels()[0]->text().toStdString(), kHighland + " kept: managed by your organization");
    ASSERT_TRUE(sheet->peersArea());
    QStringList texts;
    for (QLabel* label : sheet->peersArea()->widget()->findChildren<QLabel*>()) texts << label->text();
    const QString peers = texts.join(QStringLiteral("\n"));
    EXPECT_FALSE(peers.contains(QString::fromStdString(kHighland))) << peers.toStdString();
    EXPECT_TRUE(peers.contains(QString::fromStdString(kNova))) << peers.toStdString();

    sheet->confirmButton()->click();
    ASSERT_TRUE(changeDone(view.screen()));
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isDiagnosing(); }, 60s));
    EXPECT_TRUE(MessageBox::shown().isEmpty()) << MessageBox::lastShown()->text.toStdString();
    EXPECT_EQ(view.changeStatus()->text().toStdString(), "Preferred Inkwell (" + kInkwell +
                                                             ") for notes.md; 2 others ignored. Undo with Ctrl+Z. " +
                                                             kHighland + " kept: managed by your organization.");

    const std::string listed = tessamir({"list"}).out;
    EXPECT_NE(listed.find("+ " + kHighland), std::string::npos) << listed;
    EXPECT_NE(listed.find("+ " + kInkwell), std::string::npos) << listed;
    EXPECT_NE(listed.find("- " + kNova), std::string::npos) << listed;
    // The Mac still complies with the managed policy, and the command line still refuses.
    EXPECT_EQ(tessamir({"policy", "check", "--managed"}).status, 0);
    const testing::Outcome refused = tessamir({"ignore", kHighland, "--yes"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, managedRefusalText(kHighland) + "\n");
}

}  // namespace
}  // namespace tessamir
