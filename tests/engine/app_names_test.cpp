#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/AppNames.h"
#include "engine/Inventory.h"
#include "engine/text/ExtensionName.h"

namespace tessamir {
namespace {

using testing::MemoryFiles;

// An app's Info.plist in XML with only the given name keys.
std::string appPlist(const std::optional<std::string>& displayName, const std::optional<std::string>& name) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>CFBundleIdentifier</key><string>com.example.app</string>";
    if (displayName) out += "<key>CFBundleDisplayName</key><string>" + *displayName + "</string>";
    if (name) out += "<key>CFBundleName</key><string>" + *name + "</string>";
    return out + "</dict></plist>\n";
}

const std::string kApp = "/Applications/Highland 2.app";
const std::string kExtension = kApp + "/Contents/PlugIns/Highland QuickLook.appex";

TEST(ContainingAppPath, TheNearestEnclosingAppOrNone) {
    struct Case {
        std::string bundle;
        std::optional<std::string> app;
    };
    const std::vector<Case> cases{
        {kExtension, kApp},
        {kExtension + "/", kApp},
        {"/Applications/Outer.app/Contents/Helpers/Inner.app/Contents/PlugIns/X.appex",
         "/Applications/Outer.app/Contents/Helpers/Inner.app"},
        {"/System/Library/ExtensionKit/Extensions/Preview.appex", std::nullopt},
        {"/Applications/Lone.app", std::nullopt},  // a bundle is not its own container
        {"/Applications/.app/Contents/PlugIns/X.appex", std::nullopt},
        {"/Applications/Notes.application/X.appex", std::nullopt},
        {"X.appex", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(containingAppPath(c.bundle), c.app) << c.bundle;
}

TEST(AppNameAt, TheDisplayNameElseTheNameElseTheFolder) {
    struct Case {
        const char* what;
        std::optional<std::string> plist;  // absent: no Info.plist
        bool unreadable = false;
        std::string name;
    };
    const std::vector<Case> cases{
        {"display name and name", appPlist("Highland 2", "Highland"), false, "Highland 2"},
        {"name only", appPlist(std::nullopt, "Highland"), false, "Highland"},
        {"an empty display name", appPlist("", "Highland"), false, "Highland"},
        {"neither", appPlist(std::nullopt, std::nullopt), false, "Highland 2"},
        {"no Info.plist", std::nullopt, false, "Highland 2"},
        {"an unreadable Info.plist", std::nullopt, true, "Highland 2"},
        {"a damaged Info.plist", std::string("<?xml version=\"1.0\"?><plist><dict><key>CFBundleName"), false,
         "Highland 2"},
        {"not a dictionary", std::string("<plist version=\"1.0\"><string>Highland</string></plist>"), false,
         "Highland 2"},
        {"a display name that is no text",
         std::string("<plist version=\"1.0\"><dict><key>CFBundleDisplayName</key><integer>2</integer>"
                     "<key>CFBundleName</key><string>Highland</string></dict></plist>"),
         false, "Highland"},
    };
    for (const Case& c : cases) {
        MemoryFiles files;
        if (c.plist) files.add(kApp + "/Contents/Info.plist", *c.plist);
        if (c.unreadable) files.addUnreadable(kApp + "/Contents/Info.plist");
        EXPECT_EQ(appNameAt(files, kApp), c.name) << c.what;
    }
}

TEST(NameApps, EveryRecordGetsItsAppsNameAndEachAppIsReadOnce) {
    MemoryFiles files;
    files.add(kApp + "/Contents/Info.plist", appPlist("Highland 2", "Highland"));
    files.add("/Applications/Nova.app/Contents/Info.plist", "not a property list");
    std::vector<QLExtensionRecord> records{
        {"com.quoteunquoteapps.highland2.qlplugin", QLRegistrationState::enabled, "2.8.4", kExtension},
        {"com.quoteunquoteapps.highland2.qlplugin", QLRegistrationState::superseded, "2.8.4", kExtension},
        {"com.panic.Nova.QuickLookPreviewExtension", QLRegistrationState::enabled, "11.8",
         "/Applications/Nova.app/Contents/PlugIns/QuickLookPreviewExtension.appex"},
        {"com.apple.InternalFiltersXPC", QLRegistrationState::unmarked, "2.0",
         "/System/Library/ExtensionKit/Extensions/InternalFiltersXPC.appex"},
        {"com.example.nopath", QLRegistrationState::unmarked, std::nullopt, std::nullopt, "stale"},
    };
    nameApps(records, files);
    EXPECT_EQ(records[0].appName, "Highland 2");
    EXPECT_EQ(records[1].appName, "Highland 2");
    EXPECT_EQ(records[2].appName, "Nova");  // damaged: the folder's name, nothing else lost
    EXPECT_EQ(records[2].version, "11.8");
    EXPECT_EQ(records[3].appName, std::nullopt);
    EXPECT_EQ(records[4].appName, std::nullopt);
    EXPECT_EQ(files.reads(), 2u);
}

TEST(ExtensionName, TheIdentifierFirstForScriptsTheAppFirstForPeople) {
    EXPECT_EQ(identifierAndApp("com.quoteunquoteapps.highland2.qlplugin", std::string("Highland 2")),
              "com.quoteunquoteapps.highland2.qlplugin (Highland 2)");
    EXPECT_EQ(identifierAndApp("com.x", std::nullopt), "com.x");
    EXPECT_EQ(identifierAndApp("com.x", std::string()), "com.x");
    EXPECT_EQ(appAndIdentifier("com.quoteunquoteapps.highland2.qlplugin", "Highland 2"),
              "Highland 2 (com.quoteunquoteapps.highland2.qlplugin)");
    EXPECT_EQ(appAndIdentifier("com.x", ""), "com.x");
}

}  // namespace
}  // namespace tessamir

namespace tessamir {
namespace {

TEST(IdentifierCaption, TheIdentifierUnderTheAppAndCopiesByVersionAndPath) {
    const QLExtensionRecord named{"com.x", QLRegistrationState::enabled, "2.0", "/Applications/X.app/Contents/PlugIns/x.appex",
                                  "X"};
    const QLExtensionRecord unnamed{"com.y", QLRegistrationState::enabled, "1.0", "/Library/y.appex"};
    const QLExtensionRecord bare{"com.z", QLRegistrationState::unmarked, std::nullopt, std::nullopt, "Z"};
    EXPECT_EQ(identifierCaption(named, false), "com.x");
    EXPECT_EQ(identifierCaption(named, true), "com.x · 2.0 · /Applications/X.app/Contents/PlugIns/x.appex");
    EXPECT_EQ(identifierCaption(unnamed, false), "");
    EXPECT_EQ(identifierCaption(unnamed, true), "1.0 · /Library/y.appex");
    EXPECT_EQ(identifierCaption(bare, true), "com.z");
    EXPECT_EQ(identifiersWithCopies({named, unnamed, named, bare, named}), (std::set<std::string>{"com.x"}));
}

}  // namespace
}  // namespace tessamir
