// A second process for the user-defaults tests; see user_defaults_test_support.h for its commands.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/UserDefaultsFile.h"
#include "tests/platform/user_defaults_test_support.h"

namespace tool = tessamir::testing::user_defaults_tool;
using tessamir::PropertyList;
using tessamir::PropertyListData;
using tessamir::UserDefaults;
using tessamir::UserDefaultsFile;

namespace {

// Fills the whole value with one byte per round, 250 being followed by 0 at round 251, so a value
// with two different bytes in it mixes two saves. The loop ends only on failure: 3 for a save that
// failed, 5 when the progress byte could not be written.
int spin(UserDefaults& defaults, const std::string& key, std::size_t size) {
    for (unsigned round = 0;; ++round) {
        const auto fill = static_cast<std::uint8_t>(round % tool::kSpinModulus);
        if (auto saved = defaults.setData(key, PropertyListData(size, fill)); !saved) {
            std::fprintf(stderr, "save failed: %s\n", saved.error().description.c_str());
            return 3;
        }
        // Sent only once setData has succeeded, so a reader holding n of these bytes knows that
        // rounds 0 to n - 1 were saved.
        const char progress = '.';
        if (::write(STDOUT_FILENO, &progress, 1) != 1) return 5;
    }
}

// With key "a" and count 2 this stores "a:0", then "a:1". A count of zero or less saves nothing
// and returns 0.
int rounds(UserDefaults& defaults, const std::string& key, int count, const char* dataKey, const char* dataValue) {
    for (int round = 0; round < count; ++round) {
        const std::string expected = tool::roundValue(key, round);
        if (auto saved = defaults.setValue(key, PropertyList(expected)); !saved) {
            std::fprintf(stderr, "save failed: %s\n", saved.error().description.c_str());
            return 3;
        }
        // Every later save keeps this key, so reading back anything else means a save
        // started from a dictionary older than this one.
        const std::optional<PropertyList> read = defaults.value(key);
        // A missing key and a value that is not a string are ruled out first, because the last
        // test dereferences both.
        if (!read || !read->asString() || *read->asString() != expected) {
            std::fprintf(stderr, "lost update of %s in round %d\n", key.c_str(), round);
            return 4;
        }
        // main passes dataKey and dataValue together or both null, so this check covers both.
        if (dataKey) {
            const std::string bytes = dataValue;
            if (auto saved = defaults.setData(dataKey, PropertyListData(bytes.begin(), bytes.end())); !saved) {
                std::fprintf(stderr, "save failed: %s\n", saved.error().description.c_str());
                return 3;
            }
        }
    }
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: tessamir_user_defaults_tool spin FILE KEY SIZE\n"
                 "       tessamir_user_defaults_tool rounds FILE KEY N [DATA_KEY DATA]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // argc counts the program name, so from here on argv[1] to argv[4] exist.
    if (argc < 5) return usage();
    const std::string command = argv[1];
    UserDefaultsFile defaults(argv[2]);
    if (command == tool::kSpin && argc == 5) return spin(defaults, argv[3], std::strtoul(argv[4], nullptr, 10));
    // An argc of 6 would be a DATA_KEY without its DATA and falls through to usage().
    if (command == tool::kRounds && (argc == 5 || argc == 7)) {
        return rounds(defaults, argv[3], std::atoi(argv[4]), argc == 7 ? argv[5] : nullptr,
                      argc == 7 ? argv[6] : nullptr);
    }
    return usage();
}
