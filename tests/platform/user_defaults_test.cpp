/*
 * Exercises a key-value store that keeps its entries in one property list file, mostly by saving
 * through the store and then checking the result by another route: raw bytes, the property list
 * reader, libplist or a second store on the same path. The fixture gives a test its own temporary
 * folder and two stores, one of which collects notices in a vector. Many tests first plant a file
 * in some state (foreign, damaged, unreadable, linked, left over from a killed save) and then
 * check both what the store answers and what it leaves on disk. The later ones contend for the
 * file from threads, helper processes and a lock held through a separate descriptor.
 */
#include "platform/UserDefaultsFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <plist/plist.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

#include "platform/plist/PropertyListBinaryWriter.h"
#include "platform/plist/PropertyListReader.h"
#include "platform/plist/PropertyListXmlWriter.h"
#include "tests/platform/user_defaults_test_support.h"

namespace tessamir {
namespace {

namespace tool = testing::user_defaults_tool;
using testing::DefaultsTempDir;
using testing::readBytes;
using testing::temporariesBeside;
using testing::writeBytes;

// The length of the view decides how many bytes are copied, so text with NUL bytes inside has to
// arrive as a std::string built with an explicit length.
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

// A failed write is recorded with EXPECT, since a fatal assertion needs a function that returns
// void; the caller then goes on with an empty string.
std::string xmlOf(const PropertyList& value) {
    Expected<std::string> xml = writeXmlPropertyList(value);
    EXPECT_TRUE(xml.hasValue());
    return xml ? *xml : std::string();
}

// The file as the reader sees it, or an array holding the reader's error text.
PropertyList storedContent(const std::string& file) {
    // An array never equals the dictionaries that tests compare with, so a file that cannot be
    // read shows up as a mismatch that prints the reader's reason.
    Expected<PropertyList> read = readPropertyListFile(file);
    if (!read) return PropertyList(PropertyListArray{PropertyList(read.error().description)});
    return *read;
}

// The mask keeps the permission, set-id and sticky bits and drops the file type, so results
// compare directly with values such as 0600. A path that cannot be examined gives 0, which matches
// no mode expected here. stat follows links, so a linked path reports the mode of its target.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

class UserDefaultsTest : public ::testing::Test {
protected:
    // Members are initialized in the order they are declared, and each of the next ones needs an
    // earlier one: the path comes from the folder, and both stores come from the path. Keep this
    // order when adding members.
    DefaultsTempDir dir;
    // Folders below the temporary one do not exist yet.
    std::string file = dir.file("Library/Preferences/com.halverin.Tessamir.plist");
    UserDefaultsFile defaults{file};
    // A second store of the same file that hands its notices to the test.
    std::vector<std::string> notices;
    // The handler captures the fixture and appends to the vector above. Because that vector is
    // declared first, it is built before this store and destroyed after it.
    UserDefaultsFile told{file, UserDefaultsOptions{.onNotice = [this](const std::string& n) { notices.push_back(n); }}};
};

// Reading a store that has no file is not an error, and removing a key from it succeeds without
// doing anything. The check looks at the topmost folder that would have to be made, so a stray
// lock file or an empty parent folder would fail it too.
TEST_F(UserDefaultsTest, MissingFileReadsAsEmptyWithoutCreatingAnything) {
    EXPECT_EQ(defaults.file(), file);
    EXPECT_EQ(defaults.value("any"), std::nullopt);
    EXPECT_EQ(defaults.data("any"), std::nullopt);
    EXPECT_TRUE(defaults.remove("any").hasValue());
    EXPECT_FALSE(std::filesystem::exists(dir.file("Library")));
}

TEST_F(UserDefaultsTest, FirstWriteCreatesFoldersAndAPrivateBinaryFile) {
    ASSERT_TRUE(defaults.setData("key", bytesOf("bytes")).hasValue());

    // Both folder levels made by the save are open to the owner alone, and so is the file. The
    // leading "bplist00" is the signature of a binary property list.
    EXPECT_EQ(modeOf(dir.file("Library")), 0700u);
    EXPECT_EQ(modeOf(dir.file("Library/Preferences")), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_TRUE(readBytes(file).starts_with("bplist00"));
    EXPECT_EQ(storedContent(file), dictionaryOf({{"key", PropertyList(bytesOf("bytes"))}}));
    EXPECT_TRUE(temporariesBeside(file).empty());
}

// The same characters are stored once as data and once as a string to show that nothing is
// converted: data() answers only for the first, while value() returns each with its own kind.
// Empty data is a stored value, distinct from the nullopt of an absent key.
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
    // This store is created after the saves, so its answers can only come from the file and not
    // from anything the writing store might hold in memory.
    const UserDefaultsFile reopened(file);
    for (const auto& entry : *kinds.asDictionary()) {
        EXPECT_EQ(reopened.value(entry.key), entry.value) << entry.key;
        EXPECT_EQ(reopened.data(entry.key).has_value(), entry.value.isData()) << entry.key;
    }
}

TEST_F(UserDefaultsTest, WritesKeepEveryOtherKeyInPlace) {
    writeBytes(file, xmlOf(everyKind()));

    ASSERT_TRUE(defaults.setValue("count", PropertyList::integer(7)).hasValue());
    ASSERT_TRUE(defaults.setData("added", bytesOf("new")).hasValue());
    // The same edits are made to a dictionary in memory and the whole contents are compared, so a
    // key that was lost, altered or added by a save fails the test, not just a wrong value under
    // the edited key.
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

// Takes ownership of the tree and frees it, items included, so the caller must not touch root
// afterwards. The bytes are copied into the string before libplist's buffer is released.
std::string libplistBinaryOf(plist_t root) {
    char* binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    std::string bytes(binary, length);
    plist_to_bin_free(binary);
    plist_free(root);
    return bytes;
}

TEST_F(UserDefaultsTest, FilesOfEitherFormatAreReadAndRewrittenAsBinaryWithTheirKeys) {
    plist_t root = plist_new_dict();
    // plist_dict_set_item hands the new item over to the dictionary, so it needs no free of its
    // own.
    plist_dict_set_item(root, "fromBinary", plist_new_string("kept"));
    plist_dict_set_item(root, "bytes", plist_new_data("\x01\x02", 2));
    const std::string written[] = {libplistBinaryOf(root),
                                   xmlOf(dictionaryOf({{"fromBinary", PropertyList("kept")},
                                                       {"bytes", PropertyList(PropertyListData{1, 2})}}))};
    // Each round overwrites the file, so the second starts from XML without the "added" key of the
    // first. Both rounds must end in the binary format, whatever they began with.
    for (const std::string& bytes : written) {
        writeBytes(file, bytes);
        EXPECT_EQ(defaults.value("fromBinary"), PropertyList("kept"));
        EXPECT_EQ(defaults.data("bytes"), (PropertyListData{1, 2}));
        ASSERT_TRUE(defaults.setValue("added", PropertyList("x")).hasValue());

        EXPECT_TRUE(readBytes(file).starts_with("bplist00"));
        EXPECT_EQ(storedContent(file), dictionaryOf({{"fromBinary", PropertyList("kept")},
                                                     {"bytes", PropertyList(PropertyListData{1, 2})},
                                                     {"added", PropertyList("x")}}));
    }
}

// Values another program stored under its own keys, of every kind and edge that a
// property list holds, including what XML cannot carry.
PropertyList foreignValues() {
    // Strings with a NUL inside are given their length, because a plain literal would end at the
    // NUL: "before\0after" is 6 + 1 + 5 = 12 characters and would otherwise shrink to 6. The
    // numbers sit at the edges of their types: 5e-324 is the smallest positive double, and the
    // largest unsigned value does not fit a signed 64-bit integer. The date -978307199.999 is one
    // millisecond after the start of 1970, which lies 978307200 seconds before 2001.
    return dictionaryOf({
        {"nulString", PropertyList(std::string("before\0after", 12))},
        {"onlyNul", PropertyList(std::string(1, '\0'))},
        {std::string("key\0with nul", 13), PropertyList("value")},
        {"utf16", PropertyList("caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\x89")},
        {"controls", PropertyList("\x01\x1F\x7F\xEF\xBF\xBE\xEF\xBF\xBF")},
        {"longString", PropertyList(std::string(5000, 'L'))},
        {"dateWithFraction", PropertyList::date(787000000.123456789)},
        {"dateBefore2001", PropertyList::date(-978307199.999)},
        {"dateFarAway", PropertyList::date(1e15)},
        {"realThird", PropertyList::real(1.0 / 3)},
        {"realNegativeZero", PropertyList::real(-0.0)},
        {"realTiny", PropertyList::real(5e-324)},
        {"realNaN", PropertyList::real(NAN)},
        {"realInfinity", PropertyList::real(-INFINITY)},
        {"intMin", PropertyList::integer(std::numeric_limits<std::int64_t>::min())},
        {"intMinusOne", PropertyList::integer(-1)},
        {"intMax", PropertyList::integer(std::numeric_limits<std::int64_t>::max())},
        {"uintMax", PropertyList::unsignedInteger(std::numeric_limits<std::uint64_t>::max())},
        {"bool", PropertyList::boolean(false)},
        {"data", PropertyList(bytesOf(std::string("\x00\xff\x00bplist00", 11)))},
        {"emptyData", PropertyList(PropertyListData{})},
        {"nested", dictionaryOf({{"list", PropertyList(PropertyListArray{PropertyList(PropertyListArray{}),
                                                                           dictionaryOf({}),
                                                                           PropertyList::date(0.5)})},
                                 {"inner", dictionaryOf({{"deeper", PropertyList(std::string("x\0", 2))}})}})},
    });
}

TEST_F(UserDefaultsTest, ForeignValuesOfEveryKindSurviveEverySaveExactly) {
    const Expected<std::string> foreign = writeBinaryPropertyList(foreignValues());
    ASSERT_TRUE(foreign) << foreign.error().description;
    writeBytes(file, *foreign);

    // Four saves in a row each carry the foreign entries through the store again, so a loss too
    // small to notice in one pass has the chance to add up. They cover a new key, a replaced key
    // and a removed key.
    ASSERT_TRUE(defaults.setData("ours", bytesOf("1")).hasValue());
    ASSERT_TRUE(defaults.setData("ours", bytesOf("2")).hasValue());
    ASSERT_TRUE(defaults.setValue("also", PropertyList("x")).hasValue());
    ASSERT_TRUE(defaults.remove("also").hasValue());

    PropertyListDictionary expected = *foreignValues().asDictionary();
    expected.set("ours", PropertyList(bytesOf("2")));
    // The dictionary contains a NaN, which compares unequal to itself as a plain double. This
    // check can pass only while equality of property lists treats a stored NaN as equal to the
    // same NaN.
    EXPECT_EQ(storedContent(file), PropertyList(expected));
    const UserDefaultsFile reopened(file);
    for (const auto& entry : expected) EXPECT_EQ(reopened.value(entry.key), entry.value) << entry.key;
    // Dates and reals to the last bit, the sign of zero included.
    const PropertyList stored = storedContent(file);
    const double fraction = stored.find("dateWithFraction")->asDate()->secondsSince2001;
    const double meant = 787000000.123456789;
    // The bytes are compared instead of the numbers so that the check depends on the exact
    // representation.
    EXPECT_EQ(std::memcmp(&fraction, &meant, sizeof fraction), 0);
    // -0.0 == 0.0 is true, so an equality check would miss a lost sign; only signbit tells the two
    // apart.
    EXPECT_TRUE(std::signbit(*stored.find("realNegativeZero")->asReal()));
}

// libplist, reading the saved file independently, sees the values it can express (its
// strings end at U+0000, its integers are 64-bit, its dates are kept in microseconds).
TEST_F(UserDefaultsTest, LibplistReadsTheSavedFileAsSaved) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "text", plist_new_string("caf\xC3\xA9 \xF0\x9F\x8E\x89"));
    // The cast wraps -5 to 2^64 - 5, which is the same 64 bits. The cast back to a signed integer
    // further down undoes it, so the check sees -5 again.
    plist_dict_set_item(root, "number", plist_new_uint(static_cast<std::uint64_t>(-5)));
    plist_dict_set_item(root, "real", plist_new_real(0.1 + 0.2));
    // Seconds and microseconds together make 787000000.25. A quarter is exact in binary, so the
    // microseconds can be compared for equality after the trip through a double.
    plist_dict_set_item(root, "when", plist_new_date(787000000, 250000));
    plist_dict_set_item(root, "bytes", plist_new_data("\x00\x01", 2));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_bool(1));
    plist_dict_set_item(root, "list", list);
    writeBytes(file, libplistBinaryOf(root));

    ASSERT_TRUE(defaults.setValue("ours", PropertyList("added")).hasValue());

    const std::string saved = readBytes(file);
    // Starts as null so that a refusal by libplist is visible. The assertion after the call is
    // fatal because the getters below need a real tree.
    plist_t read = nullptr;
    plist_from_bin(saved.data(), static_cast<std::uint32_t>(saved.size()), &read);
    ASSERT_NE(read, nullptr) << "libplist refused the saved file";
    // libplist hands out strings as copies that the caller frees. Starting from null makes a
    // missing key a failed comparison, and freeing null does nothing.
    char* text = nullptr;
    plist_get_string_val(plist_dict_get_item(read, "text"), &text);
    EXPECT_STREQ(text, "caf\xC3\xA9 \xF0\x9F\x8E\x89");
    std::free(text);
    std::uint64_t number = 0;
    plist_get_uint_val(plist_dict_get_item(read, "number"), &number);
    EXPECT_EQ(static_cast<std::int64_t>(number), -5);
    double real = 0;
    plist_get_real_val(plist_dict_get_item(read, "real"), &real);
    EXPECT_EQ(real, 0.1 + 0.2);
    std::int32_t seconds = 0;
    std::int32_t micros = 0;
    plist_get_date_val(plist_dict_get_item(read, "when"), &seconds, &micros);
    EXPECT_EQ(seconds, 787000000);
    EXPECT_EQ(micros, 250000);
    char* ours = nullptr;
    plist_get_string_val(plist_dict_get_item(read, "ours"), &ours);
    EXPECT_STREQ(ours, "added");
    std::free(ours);
    EXPECT_EQ(plist_array_get_size(plist_dict_get_item(read, "list")), 1u);
    plist_free(read);
}

TEST_F(UserDefaultsTest, RemovingAnAbsentKeyLeavesTheFileUntouched) {
    ASSERT_TRUE(defaults.setValue("present", PropertyList("yes")).hasValue());
    // A save renames a new file into place, which changes the inode number even when the bytes are
    // identical. Comparing the inode therefore catches a needless rewrite that comparing contents
    // would miss.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const std::string bytes = readBytes(file);

    EXPECT_TRUE(defaults.remove("absent").hasValue());

    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // not even rewritten with the same bytes
    EXPECT_EQ(readBytes(file), bytes);
}

// A file of zero bytes is treated like a store with no entries, not like a damaged one: the read
// finds nothing and the save goes ahead.
TEST_F(UserDefaultsTest, AnEmptyFileHoldsNothingToLoseAndIsWrittenOver) {
    writeBytes(file, "");
    EXPECT_EQ(defaults.value("key"), std::nullopt);
    ASSERT_TRUE(defaults.setValue("key", PropertyList("value")).hasValue());
    EXPECT_EQ(defaults.value("key"), PropertyList("value"));
}

// The name becomes the last part of the generated test's name, so it must be unique among the
// cases and made of characters that GoogleTest accepts there.
struct DamagedCase {
    const char* name;
    std::string bytes;
};
// GoogleTest finds this function by argument-dependent lookup and prints the case name in messages
// instead of the raw bytes of the struct.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// Has to stay above the table of damaged files: one entry is cut from this string, and globals in
// one source file are initialized from top to bottom.
const std::string kGoodXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "\t<key>key</key>\n\t<string>value</string>\n\t<key>other</key>\n\t<data>AAE=</data>\n</dict>\n</plist>\n";

// The entries are of two sorts: bytes that do not parse, and well-formed property lists whose top
// level is not a dictionary. The store has to treat both as damaged. The readable() test further
// down refers to the top-level array as kDamaged[2], so put new cases after it or adjust that
// index.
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

// Adds the parameter to the shared fixture. Only the TEST_P below runs once for each damaged file;
// the plain tests of the base fixture are not repeated.
class UserDefaultsDamagedFileTest : public UserDefaultsTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(UserDefaultsDamagedFileTest, ReadsAsEmptyThenIsKeptBesideAFreshFile) {
    writeBytes(file, GetParam().bytes);

    // Reads only report that nothing is there. They neither send a notice nor start a fresh file;
    // that happens at the first save.
    EXPECT_EQ(told.value("key"), std::nullopt);
    EXPECT_EQ(told.data("other"), std::nullopt);
    EXPECT_TRUE(notices.empty());

    ASSERT_TRUE(told.setValue("key", PropertyList("new")).hasValue());
    // The old bytes must be found under the .damaged name, and the new file must hold the saved
    // key alone, with nothing salvaged from the old contents.
    EXPECT_EQ(readBytes(file + ".damaged"), GetParam().bytes);
    EXPECT_EQ(storedContent(file), dictionaryOf({{"key", PropertyList("new")}}));
    ASSERT_EQ(notices.size(), 1u);
    // The text in parentheses depends on how the file is damaged, so only the fixed beginning and
    // end are compared.
    EXPECT_THAT(notices[0], ::testing::StartsWith("The defaults file " + file + " could not be read ("));
    EXPECT_THAT(notices[0], ::testing::EndsWith("). Its contents were kept in " + file +
                                                ".damaged, and a fresh defaults file was started."));

    // Said once: the fresh file is not damaged.
    ASSERT_TRUE(told.setValue("key", PropertyList("newer")).hasValue());
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_TRUE(temporariesBeside(file).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, UserDefaultsDamagedFileTest, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserDefaultsTest, EveryDamagedFileIsKeptUnderItsOwnName) {
    writeBytes(file + ".damaged-2", "kept by hand, not ours to overwrite");
    // The name ending in -2 is already taken, so it must be skipped: the first damage goes to
    // .damaged, the second to .damaged-3 and the third to .damaged-4.
    const std::string damage[] = {"first damage", "<plist><array/></plist>", "third damage"};
    for (const std::string& bytes : damage) {
        writeBytes(file, bytes);
        // A removal also starts the fresh file, though the key is absent.
        ASSERT_TRUE(told.remove("absent").hasValue());
        // The fresh file is a real property list with an empty dictionary, not an absent or
        // zero-length file.
        EXPECT_EQ(storedContent(file), dictionaryOf({}));
    }
    EXPECT_EQ(readBytes(file + ".damaged"), damage[0]);
    EXPECT_EQ(readBytes(file + ".damaged-2"), "kept by hand, not ours to overwrite");
    EXPECT_EQ(readBytes(file + ".damaged-3"), damage[1]);
    EXPECT_EQ(readBytes(file + ".damaged-4"), damage[2]);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_THAT(notices[1], ::testing::HasSubstr("(its top level is not a dictionary)"));
    EXPECT_THAT(notices[2], ::testing::HasSubstr("kept in " + file + ".damaged-4,"));
}

TEST_F(UserDefaultsTest, ADamagedFileOverTheSizeLimitIsKeptWhole) {
    // The limit plus 4096 bytes makes the reader refuse the file for its size. Keeping the bytes
    // aside must not be bound by the same limit, or the copy would be cut short.
    const std::string junk(PropertyListLimits{}.maxInputBytes + 4096, 'j');
    writeBytes(file, junk);

    ASSERT_TRUE(told.setValue("key", PropertyList("new")).hasValue());
    // Compared inside EXPECT_TRUE so that a failure does not print two very long strings.
    EXPECT_TRUE(readBytes(file + ".damaged") == junk);
    EXPECT_EQ(told.value("key"), PropertyList("new"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_THAT(notices[0], ::testing::HasSubstr("larger than"));
}

TEST_F(UserDefaultsTest, WithoutAHandlerTheNoticeGoesToStandardErrorOnce) {
    writeBytes(file, "junk");
    ::testing::internal::CaptureStderr();
    // The results are stored and asserted only after the capture has ended, because a fatal
    // assertion returns at once and would leave standard error captured for later tests.
    const bool first = defaults.setValue("key", PropertyList("new")).hasValue();
    const bool second = defaults.setValue("key", PropertyList("newer")).hasValue();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first && second);
    // The comparison covers the whole output, so it also shows that the second save printed
    // nothing.
    EXPECT_EQ(said, "The defaults file " + file + " could not be read (it holds no property list: XML error at line 1: "
                    "syntax error). Its contents were kept in " + file +
                    ".damaged, and a fresh defaults file was started.\n");
}

// When the bytes cannot be kept beside the file (here: every name for them is taken), the
// file is not replaced and no kept copy is touched.
TEST_F(UserDefaultsTest, ADamagedFileWhoseBytesCannotBeKeptStaysAsItIs) {
    writeBytes(file, "junk");
    writeBytes(file + ".damaged", "kept 1");
    // Counting starts at 2 because the first copy carries no number. With .damaged and the names
    // from -2 to -1000, all 1000 names are taken.
    for (int n = 2; n <= 1000; ++n) writeBytes(file + ".damaged-" + std::to_string(n), "kept " + std::to_string(n));

    const Expected<void> set = told.setValue("key", PropertyList("new"));
    ASSERT_FALSE(set.hasValue());
    EXPECT_EQ(set.error().domain, kUserDefaultsErrorDomain);
    // The store gives up with EEXIST instead of going on to a name ending in -1001, which is
    // checked below. No notice is sent, because nothing was kept and no fresh file was started.
    EXPECT_EQ(set.error().code, EEXIST);
    EXPECT_THAT(set.error().description, ::testing::StartsWith("refusing to replace the defaults file " + file));
    EXPECT_THAT(set.error().description, ::testing::HasSubstr("it was left as it is"));
    EXPECT_EQ(readBytes(file), "junk");
    EXPECT_EQ(readBytes(file + ".damaged-1000"), "kept 1000");
    EXPECT_FALSE(std::filesystem::exists(file + ".damaged-1001"));
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(temporariesBeside(file).empty());
}

TEST_F(UserDefaultsTest, AFolderInPlaceOfTheFileIsRefusedAndKept) {
    // Creates a folder at the very path where the store expects its file. The file placed inside
    // shows afterwards that the folder was neither emptied nor replaced.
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
    // The parent folder must be made here, because no save has run yet that would have created it.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);

    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A store that waited would hang the test at this read instead of failing it.
    EXPECT_EQ(defaults.value("key"), std::nullopt);
    const Expected<void> set = defaults.setValue("key", PropertyList("new"));
    ASSERT_FALSE(set.hasValue());
    EXPECT_EQ(set.error().domain, kUserDefaultsErrorDomain);
    EXPECT_EQ(set.error().code, EINVAL);
    EXPECT_TRUE(std::filesystem::is_fifo(file));
}

// Permissions do not stop root, so as root the case runs in a child that has become the
// unprivileged user "nobody" and owns the folder. Returns what the body returned, or -1.
int asUnprivilegedUser(const std::string& folder, int (*body)(const std::string&), const std::string& file) {
    constexpr uid_t kNobody = 65534;
    // Without root the permissions already apply, so the body runs directly in this process.
    if (::geteuid() != 0) return body(file);
    // The entries are handed over before the fork, while the process still has the right to do so.
    // lchown changes a link itself and not the file it points to.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return -1;
    if (::chown(folder.c_str(), kNobody, kNobody) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The order matters: supplementary groups and the group id must go first, since after
        // setuid the process may no longer change them. Exit code 100 stays apart from the small
        // codes that the body returns. _exit skips the exit handlers and buffered output that the
        // child inherited from the test program.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
        ::_exit(body(file));
    }
    int status = 0;
    // A child ended by a signal has no exit code and is reported as -1. An exit status carries 8
    // bits, so the body must return values from 0 to 255.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// 0 when an unreadable domain file reads as absent and refuses a write with EACCES.
int refusesUnreadable(const std::string& file) {
    // The outcome is returned as a number because this may run in a forked child, where a failed
    // assertion would not reach the parent: 1 means the read found a value, 2 means the save
    // succeeded, and 3 means it failed with another code.
    UserDefaultsFile defaults{file};
    if (defaults.value("key") != std::nullopt) return 1;
    const Expected<void> set = defaults.setValue("key", PropertyList("new"));
    if (set.hasValue()) return 2;
    return set.error().code == EACCES ? 0 : 3;
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsRefusedAndKept) {
    writeBytes(file, kGoodXml);
    // Mode 0 denies access even to the owner, so it makes no difference that the helper may hand
    // the file to the user running the body. The mode is restored afterwards so that the contents
    // can be compared.
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);

    EXPECT_EQ(asUnprivilegedUser(dir.path(), refusesUnreadable, file), 0);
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
    // The data alone is as long as the limit, so together with its key, the existing entry and the
    // format's own bytes the file must exceed it. The save has to fail before the old file is
    // replaced.
    ASSERT_FALSE(huge.hasValue());
    EXPECT_EQ(huge.error().domain, kUserDefaultsErrorDomain);
    EXPECT_EQ(huge.error().code, EFBIG);

    EXPECT_EQ(readBytes(file), bytes);
    EXPECT_TRUE(temporariesBeside(file).empty());
}

TEST_F(UserDefaultsTest, NextWriteRemovesTemporaryFilesLeftByAKilledSave) {
    ASSERT_TRUE(defaults.setValue("key", PropertyList("old")).hasValue());
    const std::string folder = std::filesystem::path(file).parent_path();
    // The names a save cleans up consist of this file's own name, ".tmp-" and six characters.
    // "a1B2c3" and "zzzzzz" fit, whatever the files contain; "toolong" has seven characters and
    // stays, as does a temporary file that belongs to another property list.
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
        // Listing this folder opens a descriptor that is counted as well. It is there in both
        // counts, so it cancels out.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
        return count;
    };
    const std::size_t before = openCount();
    // From here to the final count the calls take different ways through the store: a plain save,
    // a read, a removal, a save refused for its key, and a save that first sets a damaged file
    // aside. An early return that forgot to close its descriptor would raise the count.
    ASSERT_TRUE(told.setValue("key", PropertyList("value")).hasValue());
    (void)told.value("key");
    ASSERT_TRUE(told.remove("key").hasValue());
    (void)told.setValue("bad\xff", PropertyList("x"));
    writeBytes(file, "junk");
    (void)told.setValue("key", PropertyList("value"));
    EXPECT_EQ(openCount(), before);
}

// Writers on threads of one process, through one shared store and a second one on the same
// file, each reading back its own key after every save, while a reader checks that the file
// is whole at every moment.
TEST_F(UserDefaultsTest, ThreadsSavingAtOnceKeepEachOthersKeys) {
    ASSERT_TRUE(defaults.setValue("seed", PropertyList("kept")).hasValue());
    UserDefaultsFile second(file);
    constexpr int kRounds = 60;
    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};

    // Each writer has a key of its own, so the value read back right after a save must be the one
    // just written. A different value means that another writer's save was built on older contents
    // and overwrote this one.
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
            // A torn file reads as empty, so the seed would be missing at that moment and the
            // failure would be counted.
            if (second.value("seed") != PropertyList("kept")) ++failures;
        }
    });
    std::thread a(writer, std::ref(defaults), "alpha");
    std::thread b(writer, std::ref(defaults), "beta");
    std::thread c(writer, std::ref(second), "gamma");
    // The writers are joined before the flag is cleared, which keeps the reader checking during
    // all of their saves. The reader is joined before the failures are examined.
    a.join();
    b.join();
    c.join();
    writing = false;
    reader.join();

    EXPECT_EQ(failures, 0);
    const PropertyList stored = storedContent(file);
    ASSERT_TRUE(stored.isDictionary());
    // Four keys: the seed and one for each writer. Rounds count from 0, so the last value is that
    // of round 59.
    EXPECT_EQ(stored.asDictionary()->size(), 4u);
    for (const char* key : {"alpha", "beta", "gamma"}) {
        EXPECT_EQ(defaults.value(key), PropertyList(tool::roundValue(key, kRounds - 1))) << key;
    }
    EXPECT_EQ(defaults.value("seed"), PropertyList("kept"));
}

TEST_F(UserDefaultsTest, TwoProcessesSavingDifferentKeysAtOnceKeepBoth) {
    ASSERT_TRUE(defaults.setValue("seed", PropertyList("kept")).hasValue());
    constexpr int kRounds = 80;
    // Separate processes share no memory, so nothing but coordination through the file system can
    // keep both keys. Both are started before either result is looked at, to let their saves
    // overlap.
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
    // Waits up to 60 seconds. When the helper ends and closes its side of the pipe, poll also
    // returns 1, but read then gives 0 bytes, so the result is false.
    pollfd poller{fd, POLLIN, 0};
    if (::poll(&poller, 1, 60'000) != 1) return false;
    char byte = 0;
    return ::read(fd, &byte, 1) == 1;
}

// Waits until a temporary file of a save shows up beside the file; false after a while.
bool awaitTemporaryFile(const std::string& file) {
    // Checks without pausing, because the temporary file may exist only briefly. The deadline uses
    // the steady clock, which changes to the system time do not affect.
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
    // The value is one byte repeated, which is what makes a torn save visible: any mixture of two
    // different fills fails the check at the end of the loop.
    ASSERT_TRUE(defaults.setData("big", PropertyListData(kSize, 0xff)).hasValue());

    // A new seed each run, printed so that a failing run can be repeated with
    // TESSAMIR_TEST_SEED=N.
    const char* given = std::getenv("TESSAMIR_TEST_SEED");
    // An unset or empty variable means a random seed; otherwise the text is read as a decimal
    // number.
    const unsigned seed = given && *given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::printf("kill moments seeded with TESSAMIR_TEST_SEED=%u\n", seed);
    SCOPED_TRACE("TESSAMIR_TEST_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> anywhereMicroseconds(0, 100'000);
    std::uniform_int_distribution<int> whileWritingMicroseconds(0, 5'000);
    int killedMidSave = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        tool::Process saver({tool::kSpin, file, "big", std::to_string(kSize)}, /*captureStdout=*/true);
        ASSERT_TRUE(saver.started());
        // The first save also removed what the previous kill left, so a temporary file seen
        // from now on is this saver's.
        ASSERT_TRUE(awaitProgress(saver.stdoutFd())) << "the saver ended before its first save";
        // Even rounds kill after 0 to 100 ms. Odd rounds first wait for the temporary file and
        // then 0 to 5 ms more, because random moments alone could miss that short phase. The
        // result of the wait is ignored: if no file shows up within its 5 seconds, the kill simply
        // lands elsewhere.
        if (kill % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(anywhereMicroseconds(random)));
        } else {
            awaitTemporaryFile(file);
            std::this_thread::sleep_for(std::chrono::microseconds(whileWritingMicroseconds(random)));
        }
        saver.kill(SIGKILL);
        const int status = saver.wait();
        // A saver that ended by itself was not interrupted, so the round would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended on its own, status " << status;
        // A temporary file still present means that the kill came after its creation and before
        // the rename. The number is only recorded, not checked, since it depends on timing.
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

    // An ordinary save must still work after the last kill. It also clears away the temporary file
    // that kill may have left.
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
    // Checks the kind before the text, because the predicate is given whatever value is stored at
    // that moment.
    const auto isMine = [](const PropertyList& v) { return v.asString() && *v.asString() == "mine"; };

    ASSERT_TRUE(defaults.setValue("slot", PropertyList("theirs")).hasValue());  // someone else saved meanwhile
    // Keeping the value because the predicate said no still counts as success, so the caller
    // cannot tell from the result whether anything was removed.
    EXPECT_TRUE(defaults.removeIf("slot", isMine).hasValue());
    EXPECT_EQ(defaults.value("slot"), PropertyList("theirs"));

    ASSERT_TRUE(defaults.setValue("slot", PropertyList("mine")).hasValue());
    EXPECT_TRUE(defaults.removeIf("slot", isMine).hasValue());
    EXPECT_EQ(defaults.value("slot"), std::nullopt);
    EXPECT_EQ(defaults.value("other"), PropertyList("kept"));
}

// A link at the domain path is read through, but a save writes only beside the domain path:
// the file it named keeps its bytes and mode, and nothing appears beside it.
TEST_F(UserDefaultsTest, ASymlinkedDomainFileIsReplacedByAFileAndItsTargetIsNeverWritten) {
    const std::string elsewhere = dir.file("dotfiles");
    const std::string target = elsewhere + "/tessamir.plist";
    std::filesystem::create_directories(elsewhere);
    const std::string targetBytes = *writeBinaryPropertyList(dictionaryOf({{"before", PropertyList("kept")}}));
    writeBytes(target, targetBytes);
    // This mode differs from the 0600 the store gives its own files, so a save that reached the
    // target would show in its mode as well as in its bytes.
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
    EXPECT_EQ(defaults.value("before"), PropertyList("kept"));

    ASSERT_TRUE(defaults.setValue("after", PropertyList("saved")).hasValue());
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(defaults.value("before"), PropertyList("kept"));  // carried over from where the link pointed
    EXPECT_EQ(defaults.value("after"), PropertyList("saved"));
    EXPECT_EQ(readBytes(target), targetBytes);
    EXPECT_EQ(modeOf(target), 0644u);
    // The folder still has exactly one entry, the target, so neither a lock nor a temporary file
    // was made there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), {}), 1);
    EXPECT_TRUE(std::filesystem::exists(file + ".lock"));
}

// A link to a file that is no property list: the save keeps the link aside as FILE.damaged,
// beside the domain path, and the text it names stays as it was.
TEST_F(UserDefaultsTest, ALinkToADamagedFileIsKeptAsideBesideTheDomainPath) {
    const std::string elsewhere = dir.file("notes");
    const std::string target = elsewhere + "/todo.txt";
    std::filesystem::create_directories(elsewhere);
    writeBytes(target, "buy milk\n");
    // Set to something other than the store's own 0600, so that a change of mode on the target
    // would be noticed.
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);

    ASSERT_TRUE(told.setValue("slot", PropertyList("saved")).hasValue());
    EXPECT_EQ(readBytes(target), "buy milk\n");
    EXPECT_EQ(modeOf(target), 0664u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), {}), 1);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(told.value("slot"), PropertyList("saved"));
    // Reading the kept name yields the original text, because the link set aside there still leads
    // to it.
    EXPECT_EQ(readBytes(file + ".damaged"), "buy milk\n");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(file + ".damaged"), std::string::npos) << notices[0];
}

// A link planted at the lock's name is never followed.
TEST_F(UserDefaultsTest, ALinkAtTheLockNameFailsTheSaveAndCreatesNothingElsewhere) {
    const std::string elsewhere = dir.file("elsewhere");
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // The link points to a file that does not exist. Opening the lock with O_CREAT and following
    // the link would create that file, and the check at the end would find it.
    ASSERT_EQ(::symlink((elsewhere + "/planted").c_str(), (file + ".lock").c_str()), 0);

    const Expected<void> saved = defaults.setValue("slot", PropertyList("saved"));
    ASSERT_FALSE(saved.hasValue());
    EXPECT_NE(saved.error().description.find(file + ".lock"), std::string::npos) << saved.error().description;
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/planted"));
}

}  // namespace
}  // namespace tessamir

namespace tessamir {
namespace {

// Holds the domain's lock through a descriptor of its own, as another process's save would.
class HeldLock {
public:
    // An flock belongs to the open file description, not to the process. Opening the lock file
    // separately therefore shuts out a store in this same process, which is why no helper process
    // is needed. The file is created if no save has made it yet.
    explicit HeldLock(const std::string& file) : fd_(::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // LOCK_EX without LOCK_NB waits until the lock is free. A failed open leaves locked_
        // false, which tests check before relying on the lock.
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
    }
    // A copy would hold the same descriptor number and close it a second time.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { release(); }
    // Tells whether the constructor obtained the lock. It stays true after release().
    bool locked() const { return locked_; }
    void release() {
        // Closing the only descriptor of this open file description drops the lock. Setting it to
        // -1 makes the later call from the destructor do nothing, so an early release by a test is
        // fine.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool locked_ = false;
};

TEST_F(UserDefaultsTest, ASaveWaitsForTheLockOnlyUpToItsLimit) {
    ASSERT_TRUE(defaults.setValue("key", PropertyList("old")).hasValue());
    const std::string bytes = readBytes(file);
    // A short limit keeps the test quick; the default of 10 seconds would be waited out in full.
    UserDefaultsFile impatient(file, UserDefaultsOptions{.lockTimeout = std::chrono::milliseconds(300)});
    HeldLock held(file);
    ASSERT_TRUE(held.locked());

    const auto started = std::chrono::steady_clock::now();
    const Expected<void> set = impatient.setValue("key", PropertyList("new"));
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(set.hasValue());
    EXPECT_EQ(set.error().domain, kUserDefaultsErrorDomain);
    EXPECT_EQ(set.error().code, ETIMEDOUT);
    EXPECT_EQ(set.error().description, "couldn't save user defaults " + file + ": its lock " + file +
                                           ".lock was held by another save for more than 300 ms");
    // Only the lower bound is checked, since a busy machine may take any amount longer.
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_EQ(readBytes(file), bytes);

    held.release();
    // The same store is used again to show that a timeout leaves it fit to save once the lock is
    // free.
    ASSERT_TRUE(impatient.setValue("key", PropertyList("new")).hasValue());
    EXPECT_EQ(defaults.value("key"), PropertyList("new"));
}

TEST_F(UserDefaultsTest, ASaveGetsTheLockWhenItIsReleasedWithinTheLimit) {
    ASSERT_TRUE(defaults.setValue("key", PropertyList("old")).hasValue());
    HeldLock held(file);
    ASSERT_TRUE(held.locked());
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        held.release();
    });
    // The lock is released after about 200 ms, far inside the default limit, so this save has to
    // wait and then succeed.
    const Expected<void> set = defaults.setValue("key", PropertyList("new"));  // the product's 10 s
    // Joined before the fatal assertion, because destroying a std::thread that is still joinable
    // ends the program. It also makes sure that the thread is done with the lock before that is
    // destroyed.
    releaser.join();
    ASSERT_TRUE(set.hasValue()) << set.error().description;
    EXPECT_EQ(defaults.value("key"), PropertyList("new"));
}

// What every store promises, through the interface the product holds.
TEST_F(UserDefaultsTest, TheStoreKeepsTheContractOfEveryStore) {
    // Calls go through the base class so that the checks rest on the interface alone. They follow
    // one store from empty through saving, a refused conditional removal and a real removal, with
    // "blob" there to show that removing "text" leaves other keys alone.
    UserDefaults& store = defaults;
    EXPECT_EQ(store.file(), file);
    EXPECT_TRUE(store.readable().hasValue());
    EXPECT_TRUE(store.remove("absent").hasValue());
    ASSERT_TRUE(store.setData("blob", bytesOf("\x00\x01")).hasValue());
    ASSERT_TRUE(store.setValue("text", PropertyList("words")).hasValue());
    EXPECT_EQ(store.data("blob"), bytesOf("\x00\x01"));
    EXPECT_EQ(store.data("text"), std::nullopt);  // only data reads as data
    EXPECT_EQ(store.value("text"), PropertyList("words"));
    EXPECT_TRUE(store.removeIf("text", [](const PropertyList& v) { return v == PropertyList("other"); }).hasValue());
    EXPECT_EQ(store.value("text"), PropertyList("words"));  // not current: kept
    EXPECT_TRUE(store.remove("text").hasValue());
    EXPECT_EQ(store.value("text"), std::nullopt);
    EXPECT_EQ(store.data("blob"), bytesOf("\x00\x01"));
    EXPECT_TRUE(store.readable().hasValue());
}

// A domain that holds nothing yet is readable; one whose file cannot be used says why.
TEST_F(UserDefaultsTest, ReadableTellsADomainWithNothingFromOneThatCannotBeRead) {
    const struct Case {
        const char* name;
        std::optional<std::string> bytes;  // absent: no file
        std::optional<std::string> problem;  // absent: readable; else what the reason says
    } cases[] = {
        {"NoFile", std::nullopt, std::nullopt},
        {"EmptyFile", "", std::nullopt},
        {"Dictionary", kGoodXml, std::nullopt},
        {"TopLevelArray", kDamaged[2].bytes, file + " holds no dictionary"},
        {"PlainText", "key = value;\n", file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so the file of the previous one has to go first. Removing a
        // file that is not there is no error, which covers the first case.
        std::filesystem::remove(file);
        if (c.bytes) writeBytes(file, *c.bytes);
        // The cast to const shows that asking whether the store is readable is possible on a store
        // that may not be changed.
        const Expected<void> readable = static_cast<const UserDefaults&>(defaults).readable();
        EXPECT_EQ(readable.hasValue(), !c.problem);
        // The error exists only when the call failed. If the outcome is not the expected one, the
        // line above has already reported it, and this condition avoids reading an error that is
        // not there.
        if (c.problem && !readable) {
            EXPECT_THAT(readable.error().description, ::testing::HasSubstr(*c.problem));
        }
    }
}

TEST(UserDefaultsOptions, TheProductWaitsTenSecondsForTheLock) {
    // Pins the default limit, which the test with the 200 ms release relies on. The comparison
    // converts between units, so the type of the field may be finer than seconds.
    EXPECT_EQ(UserDefaultsOptions{}.lockTimeout, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tessamir
