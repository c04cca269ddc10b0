#include "platform/SystemRoot.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/TempDir.h"

namespace tessamir {
namespace {

TEST(SystemRoot, PathsUnderTheRoot) {
    const struct {
        std::string dir, path, expected;
    } cases[] = {
        {"/", "/usr/bin/pluginkit", "/usr/bin/pluginkit"},
        {"", "/usr/bin/pluginkit", "/usr/bin/pluginkit"},
        {"///", "/bin/ps", "/bin/ps"},
        {"/w", "/usr/bin/pluginkit", "/w/usr/bin/pluginkit"},
        {"/w/", "/Applications/X.app", "/w/Applications/X.app"},
        {"/w//", "relative", "/w/relative"},
        {"w", "/bin/ps", "w/bin/ps"},
    };
    for (const auto& c : cases) EXPECT_EQ(SystemRoot(c.dir).path(c.path), c.expected) << c.dir << " " << c.path;
    EXPECT_EQ(SystemRoot("/w").killall(), "/w/usr/bin/killall");
    EXPECT_EQ(SystemRoot("/w").qlmanage(), "/w/usr/bin/qlmanage");
    EXPECT_TRUE(SystemRoot("//").isHostRoot());
}

TEST(SystemRoot, ResolvedFromTheCommandLineThenTheEnvironment) {
    ::setenv("TESSAMIR_SYSTEM_ROOT", "/from-env", 1);
    EXPECT_EQ(SystemRoot::resolve("/given").dir(), "/given");
    EXPECT_EQ(SystemRoot::resolve("").dir(), "/from-env");
    ::setenv("TESSAMIR_SYSTEM_ROOT", "", 1);
    EXPECT_EQ(SystemRoot::resolve("").dir(), "/");
    ::unsetenv("TESSAMIR_SYSTEM_ROOT");
    EXPECT_EQ(SystemRoot::resolve("").dir(), "/");
}

TEST(SystemRoot, CanonicalIsAbsoluteAndWithoutLinks) {
    tessamir::testing::TempDir dir;
    const std::string real = std::filesystem::canonical(dir.path()).string();
    std::filesystem::create_directories(real + "/world");
    std::filesystem::create_symlink(real + "/world", real + "/link");
    EXPECT_EQ(SystemRoot(real + "/link/").canonical().dir(), real + "/world");
    EXPECT_EQ(SystemRoot("/").canonical().dir(), "/");
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(SystemRoot("no-such-world-here").canonical().dir(),
              std::filesystem::weakly_canonical(here + "/no-such-world-here").string());
}

TEST(SystemRoot, DefaultsFile) {
    EXPECT_EQ(SystemRoot("/w").defaultsFile(), "/w/Library/Preferences/com.halverin.Tessamir.plist");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(SystemRoot("/").defaultsFile(), "/cfg/Tessamir/com.halverin.Tessamir.plist");
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", "/home/me", 1);
    EXPECT_EQ(SystemRoot("/").defaultsFile(), "/home/me/.config/Tessamir/com.halverin.Tessamir.plist");
}

TEST(Utf8, Validation) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii, longer than eight bytes", true},
        {"\u00e9\u4e2d\U0001F600", true},
        {"\xc3", false},               // truncated
        {"\xc0\xaf", false},           // overlong
        {"\xe0\x80\xaf", false},       // overlong
        {"\xed\xa0\x80", false},       // surrogate
        {"\xf4\x90\x80\x80", false},   // above U+10FFFF
        {"\xff", false},
        {"abcdefgh\x80", false},       // after an ASCII run
        {std::string("a\0b", 3), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::isValid(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(utf8::decodeOrEmpty(c.bytes), c.valid ? c.bytes : "");
    }
}

// One U+FFFD for each invalid sequence: the longest start of a well-formed sequence, or
// else a single byte.
TEST(Utf8, InvalidSequencesAreReplacedOneForOne) {
    const std::string r = "\uFFFD";
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"valid \u00e9\U0001F600", "valid \u00e9\U0001F600"},
        {"caf\xe9 au lait", "caf" + r + " au lait"},          // Latin-1
        {"\xc3", r},                                            // truncated at the end
        {"\xe2\x82", r},                                        // one truncated sequence
        {"\xe2\x82x", r + "x"},
        {"\xf0\x9f\x98", r},
        {"\xc0\xaf", r + r},                                    // overlong: no valid start
        {"\xe0\x80\xaf", r + r + r},
        {"\xed\xa0\x80", r + r + r},                            // surrogate
        {"\xf4\x90\x80\x80", r + r + r + r},                    // above U+10FFFF
        {"\xff\xfe", r + r},
        {"\x80\x80", r + r},                                    // stray continuations
        {"a\xe2\x82\xe2\x82\xac" "b", "a" + r + "\u20ac" + "b"},
        {std::string("nul\0\xff", 5), std::string("nul\0", 4) + r},
    };
    for (const auto& c : cases) {
        const std::string decoded = utf8::decodeReplacingInvalid(c.bytes);
        EXPECT_EQ(decoded, c.text) << ::testing::PrintToString(c.bytes);
        EXPECT_TRUE(utf8::isValid(decoded));
    }
}

TEST(Utf8, AppendEncodesEveryLength) {
    std::string out;
    for (char32_t cp : {U'A', U'\u00e9', U'\u20ac', U'\U0001F600'}) utf8::append(out, cp);
    EXPECT_EQ(out, "A\u00e9\u20ac\U0001F600");
}

}  // namespace
}  // namespace tessamir
