#include "system/repair/RepairSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "platform/plist/PropertyListReader.h"
#include "platform/plist/PropertyListXmlWriter.h"
#include "tests/platform/user_defaults_test_support.h"
#include "tests/support/SavedSnapshot.h"
#include "platform/UserDefaultsFile.h"

// GCC 12 at -O2 wrongly warns that the maps of the static case tables may be used
// uninitialized, in the code it generates to initialise them.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace tessamir {

void PrintTo(const QLRepairSnapshot& snapshot, std::ostream* os) {
    *os << "createdAt " << snapshot.createdAt << ", states {";
    for (const auto& [id, state] : snapshot.states) *os << " " << ::testing::PrintToString(id) << ": " << rawString(state);
    *os << " }";
    if (!snapshot.registrations.empty()) *os << ", registrations " << ::testing::PrintToString(snapshot.registrations);
}

namespace {

namespace tool = testing::user_defaults_tool;
using testing::DefaultsTempDir;
using testing::readBytes;
using testing::writeBytes;
using State = QLRegistrationState;
using namespace std::string_literals;

PropertyListData bytesOf(std::string_view text) { return PropertyListData(text.begin(), text.end()); }

// --- JSON form ---

struct EncodeCase {
    const char* name;
    QLRepairSnapshot snapshot;
    std::string json;
};
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

const EncodeCase kEncoded[] = {
    {"EmptyStates", {0, {}}, R"({"createdAt":0.0,"states":{}})"},
    {"EveryState",
     {787000000.5, {{"com.a.x", State::enabled}, {"com.b.y", State::ignored}, {"com.c.z", State::unmarked}}},
     R"({"createdAt":787000000.5,"states":{"com.a.x":"enabled","com.b.y":"ignored","com.c.z":"unmarked"}})"},
    {"Negative", {-1.25, {{"com.a.x", State::ignored}}}, R"({"createdAt":-1.25,"states":{"com.a.x":"ignored"}})"},
    {"NeedsEscaping",
     {1, {{"com.\"quoted\".x", State::enabled}, {"com.back\\slash", State::ignored}, {"com.ctl\x01\n\t", State::unmarked}}},
     R"({"createdAt":1.0,"states":{"com.\"quoted\".x":"enabled","com.back\\slash":"ignored","com.ctl\u0001\n\t":"unmarked"}})"},
    // Text is UTF-8 as it is, not \u-escaped.
    {"NonAscii", {2, {{"com.été.日本.🎉", State::enabled}}}, "{\"createdAt\":2.0,\"states\":{\"com.été.日本.🎉\":\"enabled\"}}"},
    // Removed registrations, in the order removed; without any the member is left out, so
    // such a snapshot is written exactly as before there were any.
    {"Registrations",
     {3, {{"dev.x.Preview", State::unmarked}}, {"/Users/me/DerivedData/X.appex", "/Applications/A b/\"é\".appex"}},
     R"({"createdAt":3.0,"registrations":["/Users/me/DerivedData/X.appex","/Applications/A b/\"é\".appex"],)"
     R"("states":{"dev.x.Preview":"unmarked"}})"},
};

class SnapshotEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(SnapshotEncodeTest, WritesCompactJsonAndReadsItBack) {
    const EncodeCase& c = GetParam();
    const std::optional<std::string> json = encodeSnapshot(c.snapshot);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(*json, c.json);
    EXPECT_EQ(decodeSnapshot(*json), c.snapshot);
}

INSTANTIATE_TEST_SUITE_P(Snapshots, SnapshotEncodeTest, ::testing::ValuesIn(kEncoded),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SnapshotJsonTest, CreatedAtReadsBackToTheSameDouble) {
    const double values[] = {0.1 + 0.2,
                             1e-300,
                             787000000.123456789,
                             -787000000.123456789,
                             1.0 / 3.0,
                             -0.0,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             std::nextafter(787000000.0, 0.0),
                             9007199254740993.0};
    for (const double value : values) {
        const std::optional<std::string> json = encodeSnapshot({value, {{"com.a.x", State::enabled}}});
        ASSERT_TRUE(json.has_value()) << value;
        const std::optional<QLRepairSnapshot> back = decodeSnapshot(*json);
        ASSERT_TRUE(back.has_value()) << *json;
        EXPECT_EQ(std::memcmp(&back->createdAt, &value, sizeof value), 0) << *json;
    }
}

TEST(SnapshotJsonTest, WhatJsonCannotHoldIsNotEncoded) {
    for (const char* id : {"com.bad\xff", "com.overlong\xc0\xaf", "com.surrogate\xed\xa0\x80", "com.cut\xe6\x97"}) {
        EXPECT_EQ(encodeSnapshot({1, {{"com.good", State::enabled}, {id, State::ignored}}}), std::nullopt)
            << ::testing::PrintToString(id);
    }
    EXPECT_EQ(encodeSnapshot({1, {{"com.good", State::enabled}}, {"/ok.appex", "/Users/Ren\xe9/X.appex"}}), std::nullopt);
    for (const double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(encodeSnapshot({value, {}}), std::nullopt) << value;
    }
}

struct DecodeCase {
    const char* name;
    std::string json;
    std::optional<QLRepairSnapshot> snapshot;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

const QLRepairSnapshot kOne{5.5, {{"com.a.x", State::ignored}}};
const QLRepairSnapshot kOneRemoved{5.5, {{"com.a.x", State::ignored}}, {"/b.appex", "/a.appex"}};

const DecodeCase kDecoded[] = {
    {"MembersInOtherOrder", R"({"states":{"com.a.x":"ignored"},"createdAt":5.5})", kOne},
    {"OtherMembersIgnored", R"({"version":2,"createdAt":5.5,"extra":{"x":[1]},"states":{"com.a.x":"ignored"}})", kOne},
    {"WhitespaceBetweenTokens", " {\n\t\"createdAt\" : 5.5 ,\r\n \"states\" : { \"com.a.x\" : \"ignored\" } } ", kOne},
    {"IntegerCreatedAt", R"({"createdAt":787000000,"states":{}})", QLRepairSnapshot{787000000, {}}},
    {"ExponentCreatedAt", R"({"createdAt":5.5e0,"states":{"com.a.x":"ignored"}})", kOne},
    {"EscapedId", R"({"createdAt":5.5,"states":{"com.\u0061.x":"ignored"}})", kOne},
    // The parser keeps the last of a member given twice.
    {"DuplicateMemberTakesLast", R"({"createdAt":1,"createdAt":5.5,"states":{"com.a.x":"enabled","com.a.x":"ignored"}})",
     kOne},
    {"RegistrationsInTheirOrder", R"({"registrations":["/b.appex","/a.appex"],"createdAt":5.5,"states":{"com.a.x":"ignored"}})",
     kOneRemoved},
    {"RegistrationsEmpty", R"({"createdAt":5.5,"states":{"com.a.x":"ignored"},"registrations":[]})", kOne},
    {"RegistrationsText", R"({"createdAt":5.5,"states":{},"registrations":"/a.appex"})", std::nullopt},
    {"RegistrationsNull", R"({"createdAt":5.5,"states":{},"registrations":null})", std::nullopt},
    {"RegistrationsObject", R"({"createdAt":5.5,"states":{},"registrations":{"/a.appex":true}})", std::nullopt},
    {"RegistrationNotText", R"({"createdAt":5.5,"states":{},"registrations":["/a.appex",7]})", std::nullopt},
    {"MissingCreatedAt", R"({"states":{}})", std::nullopt},
    {"MissingStates", R"({"createdAt":1})", std::nullopt},
    {"CreatedAtText", R"({"createdAt":"5.5","states":{}})", std::nullopt},
    {"CreatedAtBool", R"({"createdAt":true,"states":{}})", std::nullopt},
    {"CreatedAtNull", R"({"createdAt":null,"states":{}})", std::nullopt},
    {"CreatedAtBeyondDouble", R"({"createdAt":1e400,"states":{}})", std::nullopt},
    {"StatesArray", R"({"createdAt":1,"states":[]})", std::nullopt},
    {"StatesText", R"({"createdAt":1,"states":"enabled"})", std::nullopt},
    {"UnknownStateText", R"({"createdAt":1,"states":{"com.a.x":"disabled"}})", std::nullopt},
    {"StateTextWrongCase", R"({"createdAt":1,"states":{"com.a.x":"Enabled"}})", std::nullopt},
    {"StateEmptyText", R"({"createdAt":1,"states":{"com.a.x":""}})", std::nullopt},
    {"StateNumber", R"({"createdAt":1,"states":{"com.a.x":0}})", std::nullopt},
    {"StateNull", R"({"createdAt":1,"states":{"com.a.x":null}})", std::nullopt},
    {"OneBadStateAmongGood", R"({"createdAt":1,"states":{"com.a.x":"enabled","com.b.y":"on"}})", std::nullopt},
    {"TopLevelArray", R"([{"createdAt":1,"states":{}}])", std::nullopt},
    {"TopLevelNumber", "1", std::nullopt},
    {"Truncated", R"({"createdAt":1,"states":{"com.a.x":"ena)", std::nullopt},
    {"TrailingText", R"({"createdAt":1,"states":{}} x)", std::nullopt},
    {"Empty", "", std::nullopt},
    {"NotJson", "createdAt=1", std::nullopt},
    {"InvalidUtf8InId", "{\"createdAt\":1,\"states\":{\"com.\xff\":\"enabled\"}}", std::nullopt},
    {"NulInside", "{\"createdAt\":1,\0\"states\":{}}"s, std::nullopt},
};

class SnapshotDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SnapshotDecodeTest, ReadsOrRefuses) { EXPECT_EQ(decodeSnapshot(GetParam().json), GetParam().snapshot); }

INSTANTIATE_TEST_SUITE_P(Texts, SnapshotDecodeTest, ::testing::ValuesIn(kDecoded),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SnapshotClockTest, NowCountsFrom2001) {
    const double before = static_cast<double>(std::time(nullptr)) - 978307200.0;
    const double now = secondsSince2001Now();
    const double after = static_cast<double>(std::time(nullptr)) - 978307200.0;
    EXPECT_GE(now, before);
    // time() reads a coarse clock that can still show the previous second while the precise
    // one has passed into the next.
    EXPECT_LT(now, after + 2);
}

// --- the stored slot ---

class SnapshotStoreTest : public ::testing::Test {
protected:
    DefaultsTempDir dir;
    std::string file = dir.file("Library/Preferences/com.halverin.Tessamir.plist");
    UserDefaultsFile defaults{file};
    const QLRepairSnapshot first{787000000.123456789, {{"com.a.x", State::enabled}, {"com.b.y", State::unmarked}}};
    const QLRepairSnapshot second{787000100.25, {{"com.c.z", State::ignored}}};
};

TEST_F(SnapshotStoreTest, SavedSnapshotIsStoredAsDataHoldingItsJson) {
    saveLastSnapshot(defaults, first);

    EXPECT_EQ(loadLastSnapshot(defaults), first);
    EXPECT_EQ(loadLastSnapshot(UserDefaultsFile(file)), first);
    const std::optional<PropertyList> stored = defaults.value(kLastRepairSnapshotKey);
    ASSERT_TRUE(stored && stored->isData());
    EXPECT_EQ(*stored->asData(), bytesOf(*encodeSnapshot(first)));
}

// A snapshot with removed registrations survives a relaunch whole; one without them is the
// very bytes an earlier version stored, and one stored by an earlier version reads back.
TEST_F(SnapshotStoreTest, RemovedRegistrationsSurviveTheStoreAndTheOldFormatStillReads) {
    QLRepairSnapshot removed = first;
    removed.registrations = {"/Users/me/Library/Developer/Xcode/DerivedData/X/Build/X.app/Contents/PlugIns/X.appex"};
    saveLastSnapshot(defaults, removed);
    EXPECT_EQ(loadLastSnapshot(UserDefaultsFile(file)), removed);
    EXPECT_EQ(readLastSnapshot(UserDefaultsFile(file)).value(), removed);

    ASSERT_TRUE(defaults.setData(kLastRepairSnapshotKey,
                                 bytesOf(R"({"createdAt":787000000.123456789,"states":{"com.a.x":"enabled","com.b.y":"unmarked"}})"))
                    .hasValue());
    const std::optional<QLRepairSnapshot> old = loadLastSnapshot(UserDefaultsFile(file));
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(*old, first);
    EXPECT_TRUE(old->registrations.empty());
    EXPECT_EQ(encodeSnapshot(first), R"({"createdAt":787000000.1234568,"states":{"com.a.x":"enabled","com.b.y":"unmarked"}})");
}

TEST_F(SnapshotStoreTest, SavingTwiceLeavesOnlyTheSecondAndClearingEmptiesTheSlot) {
    ASSERT_TRUE(defaults.setValue("other", PropertyList("kept")).hasValue());
    saveLastSnapshot(defaults, first);
    saveLastSnapshot(defaults, second);
    EXPECT_EQ(loadLastSnapshot(defaults), second);

    clearLastSnapshot(defaults);
    EXPECT_EQ(loadLastSnapshot(defaults), std::nullopt);
    EXPECT_EQ(defaults.value(kLastRepairSnapshotKey), std::nullopt);
    EXPECT_EQ(defaults.value("other"), PropertyList("kept"));
}

TEST_F(SnapshotStoreTest, ClearingAnEmptySlotIsHarmless) {
    clearLastSnapshot(defaults);
    EXPECT_FALSE(std::filesystem::exists(file));  // no file made just to remove nothing

    ASSERT_TRUE(defaults.setValue("other", PropertyList("kept")).hasValue());
    const std::string bytes = readBytes(file);
    clearLastSnapshot(defaults);
    EXPECT_EQ(readBytes(file), bytes);
}

TEST_F(SnapshotStoreTest, ASnapshotThatCannotBeEncodedLeavesThePreviousOne) {
    saveLastSnapshot(defaults, first);
    const std::string bytes = readBytes(file);
    saveLastSnapshot(defaults, {1, {{"com.bad\xff", State::enabled}}});
    saveLastSnapshot(defaults, {std::nan(""), {}});
    EXPECT_EQ(readBytes(file), bytes);
    EXPECT_EQ(loadLastSnapshot(defaults), first);
}

struct StoredCase {
    const char* name;
    PropertyList value;
};
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

const StoredCase kStoredValues[] = {
    {"JsonAsText", PropertyList(R"({"createdAt":1.0,"states":{}})")},
    {"ForeignJson", PropertyList(bytesOf(R"({"name":"something else"})"))},
    {"JsonArray", PropertyList(bytesOf("[1,2]"))},
    {"UnknownStateText", PropertyList(bytesOf(R"({"createdAt":1.0,"states":{"com.a.x":"paused"}})"))},
    {"TruncatedJson", PropertyList(bytesOf(R"({"createdAt":1.0,"sta)"))},
    {"EmptyData", PropertyList(PropertyListData{})},
    {"Integer", PropertyList::integer(1)},
    {"Dictionary", PropertyList(PropertyListDictionary::fromEntries({{"createdAt", PropertyList::real(1)}}))},
};

class SnapshotStoredValueTest : public SnapshotStoreTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(SnapshotStoredValueTest, ReadsAsNoSnapshotAndStaysAsItIs) {
    ASSERT_TRUE(defaults.setValue(kLastRepairSnapshotKey, GetParam().value).hasValue());
    const std::string bytes = readBytes(file);

    EXPECT_EQ(loadLastSnapshot(defaults), std::nullopt);
    EXPECT_EQ(readBytes(file), bytes);
    EXPECT_EQ(defaults.value(kLastRepairSnapshotKey), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, SnapshotStoredValueTest, ::testing::ValuesIn(kStoredValues),
                         [](const auto& info) { return std::string(info.param.name); });

struct DamagedCase {
    const char* name;
    std::string bytes;
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

std::string savedXml(const QLRepairSnapshot& snapshot) {
    const std::string json = *encodeSnapshot(snapshot);
    const PropertyList content(PropertyListDictionary::fromEntries({{kLastRepairSnapshotKey, PropertyList(bytesOf(json))}}));
    return *writeXmlPropertyList(content);
}

const DamagedCase kDamagedFiles[] = {
    {"BinaryJunk", std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16)},
    {"TruncatedXml", savedXml({1, {{"com.a.x", State::enabled}}}).substr(0, 200)},
    {"TopLevelArray",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n\t<data>eyJjcmVhdGVkQXQiOjEsInN0YXRlcyI6e319</data>\n"
     "</array>\n</plist>\n"},
};

class SnapshotDamagedFileTest : public SnapshotStoreTest, public ::testing::WithParamInterface<DamagedCase> {
protected:
    std::vector<std::string> notices;
    UserDefaultsFile told{file, UserDefaultsOptions{.onNotice = [this](const std::string& n) { notices.push_back(n); }}};
};

// A damaged file does not disable undo: the next save keeps its bytes beside it and stores
// the snapshot in a fresh file.
TEST_P(SnapshotDamagedFileTest, ReadsAsNoSnapshotThenIsKeptAsideAndTheNextSnapshotIsStored) {
    writeBytes(file, GetParam().bytes);
    EXPECT_EQ(loadLastSnapshot(told), std::nullopt);
    saveLastSnapshot(told, first);
    EXPECT_EQ(readBytes(file + ".damaged"), GetParam().bytes);
    EXPECT_EQ(loadLastSnapshot(told), first);
    EXPECT_EQ(notices.size(), 1u);
    clearLastSnapshot(told);
    EXPECT_EQ(loadLastSnapshot(told), std::nullopt);
    EXPECT_EQ(notices.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, SnapshotDamagedFileTest, ::testing::ValuesIn(kDamagedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Two processes saving their own snapshot at once: one of the two wins whole, and the
// keys around it survive.
TEST_F(SnapshotStoreTest, TwoProcessesSavingAtOnceLeaveOneWholeSnapshot) {
    ASSERT_TRUE(defaults.setValue("other", PropertyList("kept")).hasValue());
    constexpr int kRounds = 60;
    QLRepairSnapshot big = second;
    for (int i = 0; i < 200; ++i) big.states["com.example.extension" + std::to_string(i)] = State::unmarked;
    const std::string firstJson = *encodeSnapshot(first);
    const std::string bigJson = *encodeSnapshot(big);

    tool::Process a({tool::kRounds, file, "a", std::to_string(kRounds), kLastRepairSnapshotKey, firstJson});
    tool::Process b({tool::kRounds, file, "b", std::to_string(kRounds), kLastRepairSnapshotKey, bigJson});
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b.started());
    EXPECT_TRUE(a.succeeded());
    EXPECT_TRUE(b.succeeded());

    const std::optional<QLRepairSnapshot> loaded = loadLastSnapshot(defaults);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(*loaded == first || *loaded == big);
    EXPECT_EQ(defaults.value("other"), PropertyList("kept"));
    EXPECT_EQ(defaults.value("a"), PropertyList(tool::roundValue("a", kRounds - 1)));
    EXPECT_EQ(defaults.value("b"), PropertyList(tool::roundValue("b", kRounds - 1)));
}

}  // namespace
}  // namespace tessamir

namespace tessamir {
namespace {

TEST_F(SnapshotStoreTest, ClearingWhatWasUndoneKeepsANewerSnapshot) {
    saveLastSnapshot(defaults, second);  // stored by another process after `first` was loaded
    clearLastSnapshot(defaults, first);
    EXPECT_EQ(loadLastSnapshot(defaults), second);
    clearLastSnapshot(defaults, second);
    EXPECT_EQ(loadLastSnapshot(defaults), std::nullopt);
}

}  // namespace
}  // namespace tessamir
