#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/RecentFiles.h"
#include "platform/UserDefaultsFile.h"
#include "tests/support/TempDir.h"

namespace tessamir {
namespace {

using Files = std::vector<std::string>;

Files numbered(int from, int to) {
    Files files;
    for (int i = from; i <= to; ++i) files.push_back("/f/" + std::to_string(i));
    return files;
}

TEST(RecentFiles, NewestFirstWithoutRepeatsAndAtMostTen) {
    struct Case {
        const char* what;
        Files before;
        std::string added;
        Files after;
    };
    Files tenthGone = numbered(1, 9);
    tenthGone.insert(tenthGone.begin(), "/f/new");
    Files movedUp = numbered(1, 10);
    movedUp.erase(movedUp.begin() + 4);
    movedUp.insert(movedUp.begin(), "/f/5");
    const std::vector<Case> cases = {
        {"first", {}, "/a", {"/a"}},
        {"in front", {"/a"}, "/b", {"/b", "/a"}},
        {"a repeat moves up", {"/a", "/b", "/c"}, "/c", {"/c", "/a", "/b"}},
        {"the eleventh drops the oldest", numbered(1, 10), "/f/new", tenthGone},
        {"a repeat of a full list keeps ten", numbered(1, 10), "/f/5", movedUp},
        {"an empty path is no file", {"/a"}, "", {"/a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(withRecentFile(c.before, c.added), c.after) << c.what;
}

TEST(RecentFiles, StoredInTheDefaultsAndReadBackSkippingForeignEntries) {
    testing::TempDir dir;
    UserDefaultsFile defaults(dir.path() + "/domain.plist");
    EXPECT_TRUE(loadRecentFiles(defaults).empty());
    const std::string one = dir.path() + "/one.md", two = dir.path() + "/two.png";
    std::ofstream(one) << "1";
    std::ofstream(two) << "2";
    ASSERT_TRUE(addRecentFile(defaults, one));
    const auto stored = addRecentFile(defaults, two);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (Files{two, one}));
    EXPECT_EQ(loadRecentFiles(UserDefaultsFile(dir.path() + "/domain.plist")), *stored);

    // Written by something else: only the strings count, once each, ten at most.
    PropertyListArray foreign{PropertyList("/x"), PropertyList::boolean(true), PropertyList(""), PropertyList("/x")};
    for (const std::string& file : numbered(1, 12)) foreign.emplace_back(file);
    ASSERT_TRUE(defaults.setValue(kRecentFilesKey, PropertyList(std::move(foreign))));
    Files expected = numbered(1, 9);
    expected.insert(expected.begin(), "/x");
    EXPECT_EQ(loadRecentFiles(defaults), expected);
    ASSERT_TRUE(defaults.setValue(kRecentFilesKey, PropertyList("/not/a/list")));
    EXPECT_TRUE(loadRecentFiles(defaults).empty());

    ASSERT_TRUE(clearRecentFiles(defaults));
    EXPECT_TRUE(loadRecentFiles(defaults).empty());
    EXPECT_FALSE(defaults.value(kRecentFilesKey));
}

TEST(RecentFiles, AnUnwritableDomainIsAnErrorAndAMissingFileWritesNothing) {
    testing::TempDir dir;
    std::ofstream(dir.path() + "/blocker") << "a file, not a folder";
    UserDefaultsFile unwritable(dir.path() + "/blocker/Preferences/domain.plist");
    EXPECT_FALSE(addRecentFile(unwritable, dir.path() + "/blocker"));

    // A missing file under a root that does not exist: no domain (nor its folders) is made.
    UserDefaultsFile elsewhere(dir.path() + "/no-root/Library/Preferences/domain.plist");
    const auto kept = addRecentFile(elsewhere, dir.path() + "/no-root/notes.md");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/no-root"));
}

TEST(RecentFiles, TheOpenPanelStartsInTheLastFilesFolderElseDocumentsElseHome) {
    testing::TempDir dir;
    const std::string home = dir.path() + "/home";
    std::filesystem::create_directories(home + "/work");
    EXPECT_EQ(openPanelStartFolder({home + "/work/notes.md"}, home), home + "/work");
    EXPECT_EQ(openPanelStartFolder({home + "/gone/notes.md", home + "/work/x"}, home), home);
    EXPECT_EQ(openPanelStartFolder({}, home), home);
    std::filesystem::create_directories(home + "/Documents");
    EXPECT_EQ(openPanelStartFolder({home + "/gone/notes.md"}, home), home + "/Documents");
    EXPECT_EQ(openPanelStartFolder({}, home), home + "/Documents");
    EXPECT_EQ(openPanelStartFolder({"notes.md"}, home), home + "/Documents");  // no folder named
}

}  // namespace
}  // namespace tessamir
