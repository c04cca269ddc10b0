#include <gtest/gtest.h>

#include "sim/Versions.h"

namespace {

using tessamir::sim::compareVersions;

struct Case {
    const char* a;
    const char* b;
    int expected;
};

TEST(CompareVersions, OrdersComponentsNumerically) {
    const Case cases[] = {
        {"3.10", "3.9", 1},  {"3.9", "3.10", -1}, {"2", "2.0", 0},    {"2.0.0", "2", 0},
        {"1.0.1", "1.0", 1}, {"10", "9", 1},      {"01.2", "1.2", 0}, {"", "", 0},
        {"", "0.1", -1},     {"1.2b", "1.2", 1},  {"1.2a", "1.2b", -1}, {"11.8", "11.8", 0},
    };
    for (const Case& c : cases) {
        const int got = compareVersions(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.a << " vs " << c.b;
    }
}

}  // namespace
