#include "engine/Inventory.h"
#include "engine/text/TextTrim.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tessamir {
namespace {

using State = QLRegistrationState;
constexpr auto enabled = State::enabled;
constexpr auto ignored = State::ignored;
constexpr auto unmarked = State::unmarked;
const std::optional<std::string> none;

QLExtensionRecord rec(std::string id, State s, std::optional<std::string> v = none,
                      std::optional<std::string> p = none) {
    return {std::move(id), s, std::move(v), std::move(p)};
}

struct LineCase {
    const char* name;
    std::string line;
    std::optional<QLExtensionRecord> expected;
};

const std::string kApp = "/Applications/Viewer.app/Contents/PlugIns/Preview.appex";

class ParseLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseLine, YieldsExpectedRecord) {
    const LineCase& c = GetParam();
    // A listing of that one line: one record, or none when it is not a registration line.
    const std::vector<QLExtensionRecord> records = parsePluginkitOutput(c.line);
    ASSERT_LE(records.size(), 1u);
    const std::optional<QLExtensionRecord> record =
        records.empty() ? std::nullopt : std::optional<QLExtensionRecord>(records.front());
    EXPECT_EQ(record, c.expected) << "line: [" << c.line << "]";
}

const LineCase kLineCases[] = {
    {"Empty", "", std::nullopt},
    {"OnlyBlanks", " \t \u00a0\u3000 ", std::nullopt},
    {"FullVerboseLine",
     "+    com.example.viewer.preview(2.1)\t5D4C1D0A-0000-4000-8000-000000000001\t2026-03-01 10:00:00 +0000\t" + kApp,
     rec("com.example.viewer.preview", enabled, "2.1", kApp)},
    {"EnabledBare", "+com.example.a(1)", rec("com.example.a", enabled, "1")},
    {"IgnoredWithoutParentheses", "-   com.example.b", rec("com.example.b", ignored)},
    {"UnmarkedWithoutParenthesisYieldsNothing", "com.example.c", std::nullopt},
    {"NoMatchesMessage", "(no matches)", std::nullopt},
    {"UnmarkedWithVersion", "     com.example.d(3.0)", rec("com.example.d", unmarked, "3.0")},
    {"BundleIdWithoutPeriod", "+ noperiod(1.0)", std::nullopt},
    {"EmptyVersionIsPresent", "+ com.example.e()", rec("com.example.e", enabled, "")},
    {"NestedParentheses", "+ com.example.f(1.0 (42))", rec("com.example.f", enabled, "1.0 (42)")},
    {"CloseBeforeOpen", "+ com.example.g)1(", rec("com.example.g)1(", enabled)},
    {"LastFieldNotAPath", "+ com.example.h(1)\tUUID\tnot/a/path", rec("com.example.h", enabled, "1")},
    {"ParenthesisOnlyInLaterField", "com.example.h\tx(y)", rec("com.example.h", unmarked)},
    {"TabRunsAreOneSeparator", "-\t\tcom.example.i(2)\t\t\tUUID\t\t/Applications/I.app",
     rec("com.example.i", ignored, "2", "/Applications/I.app")},
    {"BlankPieceBetweenTabsIsSkippedOver", "+ com.example.j(1)\t \u00a0\t/Applications/J.app",
     rec("com.example.j", enabled, "1", "/Applications/J.app")},
    {"LastPieceNotAPathAfterBlankPiece", "com.example.j(1)\t/Applications/J.app\t \u00a0\t\r",
     rec("com.example.j", unmarked, "1")},
    {"PiecesAreTrimmed", "+ com.example.k(1)\t  /Applications/K.app  ",
     rec("com.example.k", enabled, "1", "/Applications/K.app")},
    {"BlankBeforeParenthesisStaysInId", "+ com.example.l (1)", rec("com.example.l ", enabled, "1")},
    {"OnePieceIsAlsoTheLastPiece", "+ /com.example.m", rec("/com.example.m", enabled, none, "/com.example.m")},
    {"MarkAlone", "+", std::nullopt},
    {"MarkAndBlanks", "-  \t ", std::nullopt},
    {"UnicodeSpacesTrimmed", "\u2003+\u00a0com.example.n(1)\u202f", rec("com.example.n", enabled, "1")},
    {"CarriageReturnIsNotBlank", "+ com.example.o(1)\t/Applications/O.app\r",
     rec("com.example.o", enabled, "1", "/Applications/O.app\r")},
    {"SupersededCopy", "=    com.example.p(1.2)\tU\tD\t/Users/me/Applications/P.app",
     rec("com.example.p", QLRegistrationState::superseded, "1.2", "/Users/me/Applications/P.app")},
    {"DebugMark", "!    com.example.q(1)", rec("com.example.q", unmarked, "1")},
    {"UnknownElectionMark", "?    com.example.r", rec("com.example.r", unmarked)},
    {"CaseOfIdKept", "+ Com.Example.S(1)", rec("Com.Example.S", enabled, "1")},
    {"InvalidUtf8IsContent", "+ com.example.\xff(1)\xff", rec("com.example.\xff", enabled, "1")},
    // The real tool's flag columns 2 to 4 before the identifier in column 6.
    {"FlaggedSystemExtension", "  H. com.apple.InternalFiltersXPC(2.0)", rec("com.apple.InternalFiltersXPC", unmarked, "2.0")},
    {"FlaggedWithPath", "  H. com.apple.X(2.0)\tU\tD\t/System/Library/X.appex",
     rec("com.apple.X", unmarked, "2.0", "/System/Library/X.appex")},
    {"FlaggedEnabled", "+ H. com.example.t(1)", rec("com.example.t", enabled, "1")},
    {"FlaggedIgnored", "-ABC com.example.u(1)", rec("com.example.u", ignored, "1")},
    {"FlaggedSuperseded", "=.D. com.example.v(1)", rec("com.example.v", QLRegistrationState::superseded, "1")},
    {"FlaggedWithoutParentheses", "  H. com.example.w", rec("com.example.w", unmarked)},
    {"FlaggedIdentifierNeedsAPeriod", "  H. noperiod(1)", std::nullopt},
    // Lines of another shape are read as before.
    {"AllBlankFlagsAreNoFlags", "+    com.example.x(1)", rec("com.example.x", enabled, "1")},
    {"LowerCaseIsNoFlag", "  h. com.example.y(1)", rec("h. com.example.y", unmarked, "1")},
    {"NoBlankInColumn5", "  H.Xcom.example.z(1)", rec("H.Xcom.example.z", unmarked, "1")},
    {"BlankInColumn6", "  H.  com.example.aa(1)", rec("H.  com.example.aa", unmarked, "1")},
    {"TabInColumn6", "  H. \tcom.example.ab(1)", rec("H.", unmarked)},  // "H." is the first field
    {"OtherFirstColumn", "*  H. com.example.ac(1)", rec("*  H. com.example.ac", unmarked, "1")},
    {"TooShort", "  H. ", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseOutput, EmptyAndBlankOutputsYieldNothing) {
    for (const char* text : {"", "\n", "\n\n\n", "   \n\t\n", "(no matches)\n"})
        EXPECT_TRUE(parsePluginkitOutput(text).empty()) << text;
}

TEST(ParseOutput, KeepsListingOrderAndDuplicates) {
    const std::string listing =
        "+    com.example.a(1)\tU1\t2026-01-01 00:00:00 +0000\t/Applications/A.app/Contents/PlugIns/A.appex\n"
        "\n"
        "garbage line without marks\n"
        "-    com.example.b(2)\tU2\t2026-01-01 00:00:00 +0000\t/Applications/B.app/Contents/PlugIns/B.appex\n"
        "     com.example.a(0.9)\tU3\t2026-01-01 00:00:00 +0000\t/Users/me/Applications/A.app/Contents/PlugIns/A.appex";
    const std::vector<QLExtensionRecord> expected = {
        rec("com.example.a", enabled, "1", "/Applications/A.app/Contents/PlugIns/A.appex"),
        rec("com.example.b", ignored, "2", "/Applications/B.app/Contents/PlugIns/B.appex"),
        rec("com.example.a", unmarked, "0.9", "/Users/me/Applications/A.app/Contents/PlugIns/A.appex"),
    };
    EXPECT_EQ(parsePluginkitOutput(listing), expected);
    EXPECT_EQ(parsePluginkitOutput(listing + "\n"), expected);
}

TEST(ParseOutput, OnlyLineFeedEndsALine) {
    const auto records = parsePluginkitOutput("+ com.example.a(1)\r+ com.example.b(2)\v\f\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bundleID, "com.example.a");
    EXPECT_EQ(records[0].version, "1)\r+ com.example.b(2");
}

TEST(StalePath, Rule) {
    const struct { std::optional<std::string> path; bool stale; } cases[] = {
        {"/Applications/X.app/Contents/PlugIns/X.appex", false},
        {"/Applications/Sub/DerivedData/X.app", true},
        {"/Users/me/Library/Developer/Xcode/DerivedData/X-abc/Build/Products/Debug/X.app", true},
        {"/System/Library/QuickLook/X.qlgenerator", true},
        {"/applications/X.app", true},
        {"/Applications", true},
        {"/Applications/", false},
        {none, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasStalePath(rec("com.example.x", enabled, "1", c.path)), c.stale) << c.path.value_or("(none)");
}

// The stale rule stands for the warning; removal leaves out macOS's own folders.
TEST(StalePath, MacOSsOwnExtensionsAreNotOfferedForRemoval) {
    const struct { std::optional<std::string> path; bool stale, macOS, removable; } cases[] = {
        {"/System/Library/Frameworks/QuickLookUI.framework/PlugIns/InternalFiltersXPC.appex", true, true, false},
        {"/Library/Apple/System/Library/PlugIns/X.appex", true, true, false},
        {"/SYSTEM/Library/X.appex", true, true, false},
        {"/library/apple/X.appex", true, true, false},
        {"/System", true, false, true},
        {"/SystemTools/X.appex", true, false, true},
        {"/Library/QuickLook/X.appex", true, false, true},
        {"/Users/me/System/X.appex", true, false, true},
        {"/Applications/X.app/Contents/PlugIns/X.appex", false, false, false},
        {none, false, false, false},
    };
    for (const auto& c : cases) {
        const QLExtensionRecord record = rec("com.example.x", enabled, "1", c.path);
        EXPECT_EQ(hasStalePath(record), c.stale) << c.path.value_or("(none)");
        if (c.path) {
            EXPECT_EQ(belongsToMacOS(*c.path), c.macOS) << *c.path;
        }
        EXPECT_EQ(offersRemoval(record), c.removable) << c.path.value_or("(none)");
    }
}

TEST(QLRegistrationState, RawStringsRoundTrip) {
    for (State s : {enabled, ignored, unmarked, State::superseded}) EXPECT_EQ(registrationStateFromRaw(rawString(s)), s);
    EXPECT_EQ(rawString(ignored), "ignored");
    EXPECT_EQ(rawString(State::superseded), "superseded");
    EXPECT_EQ(registrationStateFromRaw("ignored"), ignored);
    for (const char* bad : {"Ignored", "", "enabled ", "use", "+"})
        EXPECT_EQ(registrationStateFromRaw(bad), std::nullopt) << bad;
}

TEST(QLExtensionRecord, EqualityAndHashCoverEveryField) {
    const auto base = rec("com.example.a", enabled, "1", "/Applications/A.app");
    const QLExtensionRecord variants[] = {
        base,
        rec("com.example.b", enabled, "1", "/Applications/A.app"),
        rec("com.example.a", ignored, "1", "/Applications/A.app"),
        rec("com.example.a", enabled, "2", "/Applications/A.app"),
        rec("com.example.a", enabled, none, "/Applications/A.app"),
        rec("com.example.a", enabled, "", "/Applications/A.app"),
        rec("com.example.a", enabled, "1", "/Applications/B.app"),
        rec("com.example.a", enabled, "1", none),
    };
    std::unordered_set<QLExtensionRecord> set(std::begin(variants), std::end(variants));
    EXPECT_EQ(set.size(), std::size(variants));
    for (std::size_t i = 0; i < std::size(variants); ++i)
        for (std::size_t j = 0; j < std::size(variants); ++j) EXPECT_EQ(variants[i] == variants[j], i == j);
    EXPECT_EQ(std::hash<QLExtensionRecord>{}(base), std::hash<QLExtensionRecord>{}(QLExtensionRecord(base)));
    EXPECT_EQ(base.id(), "com.example.a");
}

TEST(CopyInUse, TheFirstCopyOfTheIdentifierThatIsNotSuperseded) {
    const std::vector<QLExtensionRecord> records = {
        rec("com.example.a", State::superseded, "1", "/Users/me/Downloads/A.app"),
        rec("com.example.b", enabled, "1", "/Applications/B.app"),
        rec("com.example.a", ignored, "2", "/Applications/A.app"),
        rec("com.example.c", State::superseded, "1", "/Applications/C.app"),
    };
    EXPECT_EQ(copyInUse(records, records[0]), &records[2]);
    EXPECT_EQ(copyInUse(records, records[2]), &records[2]);
    EXPECT_EQ(copyInUse(records, records[1]), &records[1]);
    EXPECT_EQ(copyInUse(records, records[3]), nullptr);
}

TEST(TrimBlanks, Cases) {
    const struct { std::string in, out; } cases[] = {
        {"", ""},
        {" \t a b \t ", "a b"},
        {"\u00a0\u1680\u2000\u200a\u202f\u205f\u3000x\u3000", "x"},
        {"\nx\n", "\nx\n"},
        {"\rx\r", "\rx\r"},
        {"\u200bx", "\u200bx"},  // zero width space is not a space separator
        {" x \u00a0 ", "x"},
        {"\xc2 x \xc2", "\xc2 x \xc2"},
        {"\xe3\x80", "\xe3\x80"},  // truncated U+3000
        {"a", "a"},
        {"ab \u3000", "ab"},
        {"\u3000ab", "ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimBlanks(c.in), c.out) << "[" << c.in << "]";
        EXPECT_EQ(trimBlanksFast(c.in), c.out) << "[" << c.in << "]";
    }
}

}  // namespace
}  // namespace tessamir
