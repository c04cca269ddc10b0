#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "platform/PropertyListReader.h"
#include "platform/PropertyListXmlWriter.h"
#include "tests/platform/user_defaults_test_support.h"

namespace tessamir {
namespace {

namespace tool = testing::user_defaults_tool;
using testing::DefaultsTempDir;
using testing::readBytes;
using testing::temporariesBeside;
using testing::writeBytes;

PropertyListData bytesOf(std::string_view text) { return PropertyListData(text.begin(), text.end()); }

PropertyList dictionaryOf(std::vector<PropertyListDictionary::Entry> entries) {
    return PropertyList(PropertyListDictionary::fromEntries(std::move(entries)));
}

// Values of every kind, one key each.
PropertyList everyKind() {
    return dictionaryOf({
        {"name", PropertyList("Tessamir")},
        {"blob", PropertyList(bytesOf("\x00\x01\xff"))},
        {"count", PropertyList::integer(-42)},
        {"ratio", PropertyList::real(0.1 + 0.2)},
        {"flag", PropertyList::boolean(true)},
        {"when", PropertyList::date(787000000)},
        {"list", PropertyList(PropertyListArray{PropertyList("a"), PropertyList::integer(1)})},
        {"nested", dictionaryOf({{"inner", PropertyList("value")}})},
    });
}

std::string xmlOf(const PropertyList& value) {
    Expected<std::string> xml = writeXmlPropertyList(value);
    EXPECT_TRUE(xml.hasValue());
    return xml ? *xml : std::string();
}

// The file as the reader sees it, or an array holding the reader's error text.
PropertyList storedContent(const std::string& file) {
    Expected<PropertyList> read = readPropertyListFile(file);
    if (!read) return PropertyList(PropertyListArray{PropertyList(read.error().description)});
    return *read;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

class UserDefaultsTest : public ::testing::Test {
protected:
    DefaultsTempDir dir;
    // Folders below the temporary one do not exist yet.
    std::string file = dir.file("Library/Preferences/com.halverin.Tessamir.plist");
    UserDefaults defaults{file};
};

TEST_F(UserDefaultsTest, MissingFileReadsAsEmptyWithoutCreatingAnything) {
    EXPECT_EQ(defaults.file(), file);
    EXPECT_EQ(defaults.value("any"), std::nullopt);
    EXPECT_EQ(defaults.data("any"), std::nullopt);
    EXPECT_TRUE(defaults.remove("any").hasValue());
    EXPECT_FALSE(std::filesystem::exists(dir.file("Library")));
}

TEST_F(UserDefaultsTest, FirstWriteCreatesFoldersAndAPrivateXmlFile) {
    ASSERT_TRUE(defaults.setData("key", bytesOf("bytes")).hasValue());

    EXPECT_EQ(modeOf(dir.file("Library")), 0700u);
    EXPECT_EQ(modeOf(dir.file("Library/Preferences")), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_TRUE(readBytes(file).starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    EXPECT_EQ(storedContent(file), dictionaryOf({{"key", PropertyList(bytesOf("bytes"))}}));
    EXPECT_TRUE(temporariesBeside(file).empty());
}

TEST_F(UserDefaultsTest, ValuesKeepTheirKindAndOnlyDataReadsAsData) {
    ASSERT_TRUE(defaults.setData("asData", bytesOf("{\"a\":1}")).hasValue());
    ASSERT_TRUE(defaults.setValue("asString", PropertyList("{\"a\":1}")).hasValue());
    ASSERT_TRUE(defaults.setData("emptyData", {}).hasValue());

    EXPECT_EQ(defaults.data("asData"), bytesOf("{\"a\":1}"));
    EXPECT_EQ(defaults.value("asData"), PropertyList(bytesOf("{\"a\":1}")));
    EXPECT_EQ(defaults.data("asString"), std::nullopt);
    EXPECT_EQ(defaults.value("asString"), PropertyList("{\"a\":1}"));
    EXPECT_EQ(defaults.data("emptyData"), PropertyListData{});

    // Every kind comes back as it went in, through a fresh store on the same file.
    const PropertyList kinds = everyKind();
    for (const auto& entry : *kinds.asDictionary()) {
        ASSERT_TRUE(defaults.setValue(entry.key, entry.value).hasValue()) << entry.key;
    }
    const UserDefaults reopened(file);
    for (const auto& entry : *kinds.asDictionary()) {
        EXPECT_EQ(reopened.value(entry.key), entry.value) << entry.key;
        EXPECT_EQ(reopened.data(entry.key).has_value(), entry.value.isData()) << entry.key;
    }
}

TEST_F(UserDefaultsTest, WritesKeepEveryOtherKeyInPlace) {
    writeBytes(file, xmlOf(everyKind()));

    ASSERT_TRUE(defaults.setValue("count", PropertyList::integer(7)).hasValue());
    ASSERT_TRUE(defaults.setData("added", bytesOf("new")).hasValue());
    PropertyListDictionary expected = *everyKind().asDictionary();
    expected.set("count", PropertyList::integer(7));
    expected.set("added", PropertyList(bytesOf("new")));
    EXPECT_EQ(storedContent(file), PropertyList(expected));

    ASSERT_TRUE(defaults.remove("added").hasValue());
    ASSERT_TRUE(defaults.remove("name").hasValue());
    expected.erase("added");
    expected.erase("name");
    EXPECT_EQ(storedContent(file), PropertyList(expected));
}

TEST_F(UserDefaultsTest, BinaryFileIsReadAndRewrittenAsXmlWithItsKeys) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "fromBinary", plist_new_string("kept"));
    plist_dict_set_item(root, "bytes", plist_new_data("\x01\x02", 2));
    char* binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    writeBytes(file, std::string(binary, length));
    plist_to_bin_free(binary);
    plist_free(root);
    ASSERT_TRUE(readBytes(file).starts_with("bplist00"));

    EXPECT_EQ(defaults.value("fromBinary"), PropertyList("kept"));
    EXPECT_EQ(defaults.data("bytes"), (PropertyListData{1, 2}));
    ASSERT_TRUE(defaults.setValue("added", PropertyList("x")).hasValue());

    EXPECT_TRUE(readBytes(file).starts_with("<?xml"));
    EXPECT_EQ(storedContent(file), dictionaryOf({{"fromBinary", PropertyList("kept")},
                                                 {"bytes", PropertyList(PropertyListData{1, 2})},
                                                 {"added", PropertyList("x")}}));
}

TEST_F(UserDefaultsTest, RemovingAnAbsentKeyLeavesTheFileUntouched) {
    ASSERT_TRUE(defaults.setValue("present", PropertyList("yes")).hasValue());
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const std::string bytes = readBytes(file);

    EXPECT_TRUE(defaults.remove("absent").hasValue());

    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // not even rewritten with the same bytes
    EXPECT_EQ(readBytes(file), bytes);
}

TEST_F(UserDefaultsTest, AnEmptyFileHoldsNothingToLoseAndIsWrittenOver) {
    writeBytes(file, "");
    EXPECT_EQ(defaults.value("key"), std::nullopt);
    ASSERT_TRUE(defaults.setValue("key", PropertyList("value")).hasValue());
    EXPECT_EQ(defaults.value("key"), PropertyList("value"));
}

struct DamagedCase {
    const char* name;
    std::string bytes;
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

const std::string kGoodXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "\t<key>key</key>\n\t<string>value</string>\n\t<key>other</key>\n\t<data>AAE=</data>\n</dict>\n</plist>\n";

const DamagedCase kDamaged[] = {
    {"BinaryJunk", std::string("\x00\xff\x13\x37junk\x00\x01", 10)},
    {"TruncatedXml", kGoodXml.substr(0, kGoodXml.size() / 2)},
    {"TopLevelArray",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n\t<string>key</string>\n"
     "</array>\n</plist>\n"},
    {"TopLevelString", "<plist version=\"1.0\"><string>key</string></plist>"},
    {"BinaryHeaderOnly", "bplist00"},
    {"PlainText", "key = value;\n"},
};

class UserDefaultsDamagedFileTest : public UserDefaultsTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(UserDefaultsDamagedFileTest, ReadsAsEmptyAndIsNeverReplaced) {
    writeBytes(file, GetParam().bytes);

    EXPECT_EQ(defaults.value("key"), std::nullopt);
    EXPECT_EQ(defaults.data("other"), std::nullopt);

    const Expected<void> set = defaults.setValue("key", PropertyList("new"));
    ASSERT_FALSE(set.hasValue());
    EXPECT_EQ(set.error().domain, kUserDefaultsErrorDomain);
    EXPECT_NE(set.error().description.find("refusing to replace the defaults file " + file), std::string::npos)
        << set.error().description;
    const Expected<void> removed = defaults.remove("key");
    ASSERT_FALSE(removed.hasValue());
    EXPECT_EQ(removed.error().domain, kUserDefaultsErrorDomain);

    EXPECT_EQ(readBytes(file), GetParam().bytes);
    EXPECT_TRUE(temporariesBeside(file).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, UserDefaultsDamagedFileTest, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserDefaultsTest, AFolderInPlaceOfTheFileIsRefusedAndKept) {
    std::filesystem::create_directories(file);
    writeBytes(file + "/inside", "keep me");

    EXPECT_EQ(defaults.value("key"), std::nullopt);
    const Expected<void> set = defaults.setValue("key", PropertyList("new"));
    ASSERT_FALSE(set.hasValue());
    EXPECT_EQ(set.error().domain, kUserDefaultsErrorDomain);
    EXPECT_EQ(set.error().code, EISDIR);
    EXPECT_EQ(readBytes(file + "/inside"), "keep me");
}

TEST_F(UserDefaultsTest, AFifoInPlaceOfTheFileIsNeitherWaitedOnNorReplaced) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);

    EXPECT_EQ(defaults.value("key"), std::nullopt);
    const Expected<void> set = defaults.setValue("key", PropertyList("new"));
    ASSERT_FALSE(set.hasValue());
    EXPECT_EQ(set.error().domain, kUserDefaultsErrorDomain);
    EXPECT_EQ(set.error().code, EINVAL);
    EXPECT_TRUE(std::filesystem::is_fifo(file));
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsRefusedAndKept) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from reading";
    writeBytes(file, kGoodXml);
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);

    EXPECT_EQ(defaults.value("key"), std::nullopt);
    const Expected<void> set = defaults.setValue("key", PropertyList("new"));
    ASSERT_FALSE(set.hasValue());
    EXPECT_EQ(set.error().code, EACCES);
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(readBytes(file), kGoodXml);
}

TEST_F(UserDefaultsTest, ValuesTheFileCannotHoldAreRefusedAndLoseNothing) {
    ASSERT_TRUE(defaults.setValue("key", PropertyList("old")).hasValue());
    const std::string bytes = readBytes(file);

    // XML cannot carry a key that is not UTF-8.
    const Expected<void> badKey = defaults.setValue("bad\xff", PropertyList("x"));
    ASSERT_FALSE(badKey.hasValue());
    EXPECT_EQ(badKey.error().domain, kUserDefaultsErrorDomain);

    // A file over the reader's size limit could never be read back (nor saved over).
    const Expected<void> huge = defaults.setData("huge", PropertyListData(PropertyListLimits{}.maxInputBytes, 0));
    ASSERT_FALSE(huge.hasValue());
    EXPECT_EQ(huge.error().domain, kUserDefaultsErrorDomain);
    EXPECT_EQ(huge.error().code, EFBIG);

    EXPECT_EQ(readBytes(file), bytes);
    EXPECT_TRUE(temporariesBeside(file).empty());
}

TEST_F(UserDefaultsTest, NextWriteRemovesTemporaryFilesLeftByAKilledSave) {
    ASSERT_TRUE(defaults.setValue("key", PropertyList("old")).hasValue());
    const std::string folder = std::filesystem::path(file).parent_path();
    writeBytes(file + ".tmp-a1B2c3", "half a save");
    writeBytes(file + ".tmp-zzzzzz", "");
    // Not of this domain's pattern: left alone.
    writeBytes(file + ".tmp-toolong", "other");
    writeBytes(folder + "/other.plist.tmp-a1B2c3", "other domain");

    ASSERT_TRUE(defaults.setValue("key", PropertyList("new")).hasValue());

    EXPECT_EQ(temporariesBeside(file), std::vector<std::string>{"com.halverin.Tessamir.plist.tmp-toolong"});
    EXPECT_TRUE(std::filesystem::exists(folder + "/other.plist.tmp-a1B2c3"));
    EXPECT_EQ(defaults.value("key"), PropertyList("new"));
}

TEST_F(UserDefaultsTest, LeavesNoDescriptorOpen) {
    const auto openCount = [] {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
        return count;
    };
    const std::size_t before = openCount();
    ASSERT_TRUE(defaults.setValue("key", PropertyList("value")).hasValue());
    (void)defaults.value("key");
    ASSERT_TRUE(defaults.remove("key").hasValue());
    (void)defaults.setValue("bad\xff", PropertyList("x"));
    writeBytes(file, "junk");
    (void)defaults.setValue("key", PropertyList("value"));
    EXPECT_EQ(openCount(), before);
}

// Writers on threads of one process, through one shared store and a second one on the same
// file, each reading back its own key after every save, while a reader checks that the file
// is whole at every moment.
TEST_F(UserDefaultsTest, ThreadsSavingAtOnceKeepEachOthersKeys) {
    ASSERT_TRUE(defaults.setValue("seed", PropertyList("kept")).hasValue());
    UserDefaults second(file);
    constexpr int kRounds = 60;
    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};

    auto writer = [&](UserDefaults& store, std::string key) {
        for (int round = 0; round < kRounds; ++round) {
            const std::string expected = tool::roundValue(key, round);
            if (!store.setValue(key, PropertyList(expected)) || store.value(key) != PropertyList(expected)) {
                ++failures;
            }
        }
    };
    std::thread reader([&] {
        while (writing) {
            if (second.value("seed") != PropertyList("kept")) ++failures;
        }
    });
    std::thread a(writer, std::ref(defaults), "alpha");
    std::thread b(writer, std::ref(defaults), "beta");
    std::thread c(writer, std::ref(second), "gamma");
    a.join();
    b.join();
    c.join();
    writing = false;
    reader.join();

    EXPECT_EQ(failures, 0);
    const PropertyList stored = storedContent(file);
    ASSERT_TRUE(stored.isDictionary());
    EXPECT_EQ(stored.asDictionary()->size(), 4u);
    for (const char* key : {"alpha", "beta", "gamma"}) {
        EXPECT_EQ(defaults.value(key), PropertyList(tool::roundValue(key, kRounds - 1))) << key;
    }
    EXPECT_EQ(defaults.value("seed"), PropertyList("kept"));
}

TEST_F(UserDefaultsTest, TwoProcessesSavingDifferentKeysAtOnceKeepBoth) {
    ASSERT_TRUE(defaults.setValue("seed", PropertyList("kept")).hasValue());
    constexpr int kRounds = 80;
    tool::Process first({tool::kRounds, file, "first", std::to_string(kRounds)});
    tool::Process second({tool::kRounds, file, "second", std::to_string(kRounds)});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(second.started());

    EXPECT_TRUE(first.succeeded());
    EXPECT_TRUE(second.succeeded());
    // Either process may have saved its key first, so the order of the keys is open.
    const PropertyList stored = storedContent(file);
    ASSERT_TRUE(stored.isDictionary());
    EXPECT_EQ(stored.asDictionary()->size(), 3u);
    EXPECT_EQ(defaults.value("seed"), PropertyList("kept"));
    EXPECT_EQ(defaults.value("first"), PropertyList(tool::roundValue("first", kRounds - 1)));
    EXPECT_EQ(defaults.value("second"), PropertyList(tool::roundValue("second", kRounds - 1)));
}

// Waits until the helper reports a finished save; false when it ended first.
bool awaitProgress(int fd) {
    pollfd poller{fd, POLLIN, 0};
    if (::poll(&poller, 1, 60'000) != 1) return false;
    char byte = 0;
    return ::read(fd, &byte, 1) == 1;
}

// Waits until a temporary file of a save shows up beside the file; false after a while.
bool awaitTemporaryFile(const std::string& file) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (temporariesBeside(file).empty()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
    }
    return true;
}

// A save killed at any moment leaves the old or the new content, never a torn file. Half
// of the kills land anywhere in the save, the other half while its temporary file is
// being written, flushed and renamed.
TEST_F(UserDefaultsTest, ASaveKilledAtAnyMomentLeavesAWholeFile) {
    constexpr std::size_t kSize = 1 << 19;  // 512 KiB of data, about 700 KB of XML
    constexpr int kKills = 40;
    ASSERT_TRUE(defaults.setValue("seed", PropertyList("kept")).hasValue());
    ASSERT_TRUE(defaults.setData("big", PropertyListData(kSize, 0xff)).hasValue());

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> anywhereMicroseconds(0, 100'000);
    std::uniform_int_distribution<int> whileWritingMicroseconds(0, 5'000);
    int killedMidSave = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        tool::Process saver({tool::kSpin, file, "big", std::to_string(kSize)}, /*captureStdout=*/true);
        ASSERT_TRUE(saver.started());
        // The first save also removed what the previous kill left, so a temporary file seen
        // from now on is this saver's.
        ASSERT_TRUE(awaitProgress(saver.stdoutFd())) << "the saver ended before its first save";
        if (kill % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(anywhereMicroseconds(random)));
        } else {
            awaitTemporaryFile(file);
            std::this_thread::sleep_for(std::chrono::microseconds(whileWritingMicroseconds(random)));
        }
        saver.kill(SIGKILL);
        const int status = saver.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended on its own, status " << status;
        if (!temporariesBeside(file).empty()) ++killedMidSave;

        const Expected<PropertyList> read = readPropertyListFile(file);
        ASSERT_TRUE(read.hasValue()) << "kill " << kill << ": " << read.error().description;
        ASSERT_EQ(read->find("seed") ? *read->find("seed") : PropertyList(), PropertyList("kept"));
        const PropertyList* big = read->find("big");
        ASSERT_TRUE(big && big->isData());
        const PropertyListData& bytes = *big->asData();
        ASSERT_EQ(bytes.size(), kSize);
        ASSERT_TRUE(std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == bytes[0]; }))
            << "kill " << kill << " left a value mixing two saves";
    }
    // How many kills hit a save between creating its temporary file and renaming it.
    RecordProperty("KilledWhileATemporaryFileExisted", killedMidSave);

    ASSERT_TRUE(defaults.setValue("seed", PropertyList("still kept")).hasValue());
    EXPECT_TRUE(temporariesBeside(file).empty());
}

}  // namespace
}  // namespace tessamir

namespace tessamir {
namespace {

TEST_F(UserDefaultsTest, RemoveIfRemovesOnlyWhatIsStillCurrent) {
    ASSERT_TRUE(defaults.setValue("slot", PropertyList("mine")).hasValue());
    ASSERT_TRUE(defaults.setValue("other", PropertyList("kept")).hasValue());
    const auto isMine = [](const PropertyList& v) { return v.asString() && *v.asString() == "mine"; };

    ASSERT_TRUE(defaults.setValue("slot", PropertyList("theirs")).hasValue());  // someone else saved meanwhile
    EXPECT_TRUE(defaults.removeIf("slot", isMine).hasValue());
    EXPECT_EQ(defaults.value("slot"), PropertyList("theirs"));

    ASSERT_TRUE(defaults.setValue("slot", PropertyList("mine")).hasValue());
    EXPECT_TRUE(defaults.removeIf("slot", isMine).hasValue());
    EXPECT_EQ(defaults.value("slot"), std::nullopt);
    EXPECT_EQ(defaults.value("other"), PropertyList("kept"));
}

TEST_F(UserDefaultsTest, ASymlinkedDomainFileStaysALinkAndItsTargetIsSaved) {
    const std::string target = dir.file("dotfiles/tessamir.plist");
    UserDefaults direct(target);
    ASSERT_TRUE(direct.setValue("before", PropertyList("kept")).hasValue());
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);

    ASSERT_TRUE(defaults.setValue("after", PropertyList("saved")).hasValue());
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(direct.value("after"), PropertyList("saved"));
    EXPECT_EQ(defaults.value("before"), PropertyList("kept"));
}

}  // namespace
}  // namespace tessamir
