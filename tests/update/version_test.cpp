#include "update/Version.h"

#include <gtest/gtest.h>

namespace tessamir {
namespace {

struct Case {
    const char* older;
    const char* newer;  // equal to older when same is set
    bool same = false;
};

// Each pair is checked both ways round.
const Case kCases[] = {
    {"1.2", "1.2", true},
    {"1.2", "1.2.0", true},
    {"1.02", "1.2", true},
    {"0", "0.0.0", true},
    {"1.2-3", "1.2.3", true},  // separators count alike
    {"1.9", "1.10"},
    {"1.99.99", "2"},
    {"0.1.0", "0.1.1"},
    {"1.2", "1.2.0.1"},
    {"99999999999999999999998", "99999999999999999999999"},
    {"1.2b4", "1.2"},
    {"1.2", "1.2.1"},
    {"1.2b4", "1.2.1"},
    {"1.2a", "1.2b"},
    {"1.2b3", "1.2b4"},
    {"1.2b9", "1.2b10"},
    {"1.3.1b2", "1.3.1"},
    {"1.6.0b3", "1.6.0"},
    {"1.18.3", "1.18.3-2"},
    {"1.18.3-2", "1.18.4"},
    {"2.4-fba3a7f", "2.4.1"},
    {"2.3", "2.4-fba3a7f"},
    {"1.2-beta", "1.2"},
    {"beta", "1"},      // letters only: older than any number
    {"alpha", "beta"},  // and among themselves as text
    {"1.2 (5)", "1.2 (6)"},
};

TEST(Versions, ComparedByRunsOfDigitsLettersAndOtherCharacters) {
    for (const Case& c : kCases) {
        if (c.same) {
            EXPECT_EQ(compareVersions(c.older, c.newer), std::strong_ordering::equal) << c.older << " = " << c.newer;
            EXPECT_EQ(compareVersions(c.newer, c.older), std::strong_ordering::equal) << c.newer << " = " << c.older;
        } else {
            EXPECT_EQ(compareVersions(c.older, c.newer), std::strong_ordering::less) << c.older << " < " << c.newer;
            EXPECT_EQ(compareVersions(c.newer, c.older), std::strong_ordering::greater) << c.newer << " > " << c.older;
        }
    }
}

TEST(Versions, AnEmptyVersionIsOlderThanAnyNumberAndEqualToZero) {
    EXPECT_EQ(compareVersions("", "0.1"), std::strong_ordering::less);
    EXPECT_EQ(compareVersions("", "0"), std::strong_ordering::equal);
    EXPECT_EQ(compareVersions("", ""), std::strong_ordering::equal);
}

}  // namespace
}  // namespace tessamir
