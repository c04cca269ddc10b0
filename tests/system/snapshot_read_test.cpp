// Reading the stored snapshot for undo tells "nothing stored" from "stored but unreadable".
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/plist/PropertyListXmlWriter.h"
#include "system/repair/RepairSnapshot.h"
#include "tests/support/TempDir.h"
#include "tests/support/SavedSnapshot.h"
#include "platform/UserDefaultsFile.h"

namespace tessamir {
namespace {

using testing::TempDir;

PropertyListData bytesOf(std::string_view text) { return PropertyListData(text.begin(), text.end()); }

class SnapshotRead : public ::testing::Test {
public:
    TempDir dir;
    std::string file = dir.file("Library/Preferences/com.halverin.Tessamir.plist");
    UserDefaultsFile defaults{file};
    const QLRepairSnapshot stored{787000000.5, {{"com.a.x", QLRegistrationState::ignored}}};

    void storeValue(const PropertyList& value) { ASSERT_TRUE(defaults.setValue(kLastRepairSnapshotKey, value).hasValue()); }
    void writeFile(const std::string& bytes) { dir.write("Library/Preferences/com.halverin.Tessamir.plist", bytes); }
    // The error's description, or "" when reading succeeded.
    std::string problem() const {
        const auto read = readLastSnapshot(defaults);
        return read ? std::string() : read.error().description;
    }
};

TEST_F(SnapshotRead, NothingStored) {
    const struct {
        const char* name;
        void (*arrange)(SnapshotRead&);
    } cases[] = {
        {"no file", [](SnapshotRead&) {}},
        {"an empty file", [](SnapshotRead& t) { t.writeFile(""); }},
        {"other keys only", [](SnapshotRead& t) {
             ASSERT_TRUE(t.defaults.setValue("other", PropertyList(std::string("x"))).hasValue());
         }},
        {"a cleared slot", [](SnapshotRead& t) {
             saveLastSnapshot(t.defaults, t.stored);
             clearLastSnapshot(t.defaults);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.file("Library"));
        c.arrange(*this);
        const auto read = readLastSnapshot(defaults);
        ASSERT_TRUE(read.hasValue()) << read.error().description;
        EXPECT_EQ(*read, std::nullopt);
    }
}

TEST_F(SnapshotRead, AStoredSnapshot) {
    saveLastSnapshot(defaults, stored);
    const auto read = readLastSnapshot(defaults);
    ASSERT_TRUE(read.hasValue()) << read.error().description;
    EXPECT_EQ(*read, stored);
}

TEST_F(SnapshotRead, AStoredValueThatIsNotASnapshotSaysSo) {
    storeValue(PropertyList(std::string(*encodeSnapshot(stored))));
    EXPECT_EQ(problem(), "the last repair's snapshot in " + file + " is not a byte string");
    storeValue(PropertyList(bytesOf(R"({"createdAt":1.0,"states":{"com.a.x":"paused"}})")));
    EXPECT_EQ(problem(), "the last repair's snapshot in " + file + " is damaged: it is not the JSON form of a snapshot");
}

TEST_F(SnapshotRead, AFileThatCannotBeReadSaysWhy) {
    const struct {
        const char* name;
        void (*arrange)(SnapshotRead&);
        std::string reasonPart;
    } cases[] = {
        {"junk", [](SnapshotRead& t) { t.writeFile("\x89PNG\r\n\x1a\n junk"); }, "not a property list"},
        {"a top-level array",
         [](SnapshotRead& t) { t.writeFile(*writeXmlPropertyList(PropertyList(PropertyListArray{}))); },
         "holds no dictionary"},
        {"a folder in its place",
         [](SnapshotRead& t) { std::filesystem::create_directories(t.file); }, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.file("Library"));
        c.arrange(*this);
        const std::string said = problem();
        EXPECT_TRUE(said.starts_with("the last repair's snapshot could not be read: ")) << said;
        EXPECT_NE(said.find(file), std::string::npos) << said;
        EXPECT_NE(said.find(c.reasonPart), std::string::npos) << said;
        EXPECT_EQ(loadLastSnapshot(defaults), std::nullopt);  // loading still reads none
    }
}

}  // namespace
}  // namespace tessamir
