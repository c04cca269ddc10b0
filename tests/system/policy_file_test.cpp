#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/policy/Policy.h"
#include "engine/policy/PolicyProfile.h"
#include "platform/plist/PropertyListBinaryWriter.h"
#include "platform/plist/PropertyListXmlWriter.h"
#include "system/policy/PolicyFile.h"

namespace tessamir {
namespace {

const Policy kPolicy{{{"com.tarnwell.Peek.Preview", Election::ignore},
                      {"com.panic.Nova.QuickLookPreviewExtension", Election::byDefault}},
                     {{"net.daringfireball.markdown", "com.quoteunquoteapps.highland2.qlplugin"}},
                     true};

constexpr const char* kJson = R"({
  "tessamirPolicy": 1,
  "elections": { "com.tarnwell.Peek.Preview": "ignore", "com.panic.Nova.QuickLookPreviewExtension": "default" },
  "prefer": [ { "type": "net.daringfireball.markdown", "extension": "com.quoteunquoteapps.highland2.qlplugin" } ],
  "removeDerivedDataCopies": true
})";

TEST(PolicyFile, JsonXmlAndBinaryFormsReadAsTheSamePolicy) {
    Expected<std::string> xml = writeXmlPropertyList(policyValue(kPolicy));
    Expected<std::string> binary = writeBinaryPropertyList(policyValue(kPolicy));
    ASSERT_TRUE(xml);
    ASSERT_TRUE(binary);
    for (const std::string& bytes : {std::string(kJson), *xml, *binary}) {
        Expected<PropertyList> value = policyValueFromBytes(bytes);
        ASSERT_TRUE(value) << value.error().description;
        const PolicyReading reading = readPolicy(*value);
        EXPECT_TRUE(reading.problems.empty());
        EXPECT_EQ(reading.policy, kPolicy);
    }
}

TEST(PolicyFile, BytesThatAreNoPolicyValueAreRefusedWithTheReason) {
    const struct {
        const char* name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"truncated JSON", R"({"tessamirPolicy": 1,)", "not valid JSON at byte 22"},
        {"a key twice", R"({"tessamirPolicy": 1, "elections": {"com.x": "use", "com.x": "ignore"}})",
         "the key \"com.x\" is given twice in one object"},
        {"null", R"({"tessamirPolicy": null})", "null is not a policy value"},
        {"invalid UTF-8", "{\"tessamirPolicy\": 1, \"elections\": {\"com.x\": \"\xff\"}}", "not valid JSON"},
        {"nested too deep", std::string(600, '[') + std::string(600, ']'), "nested deeper than 512 levels"},
        {"over 1 MiB", std::string(1024 * 1024 + 1, ' '), "larger than 1 MiB"},
        {"a damaged property list", "<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>", "not a property list"},
    };
    for (const auto& c : cases) {
        Expected<PropertyList> value = policyValueFromBytes(c.bytes);
        ASSERT_FALSE(value) << c.name;
        EXPECT_NE(value.error().description.find(c.error), std::string::npos)
            << c.name << ": " << value.error().description;
    }
}

class ManagedPolicy : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("tessamir-managed-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "Library/Managed Preferences/alice");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    void write(const std::string& relative, const PropertyList& value) {
        Expected<std::string> bytes = writeBinaryPropertyList(value);
        ASSERT_TRUE(bytes);
        std::ofstream(root_ / relative, std::ios::binary) << *bytes;
    }
    static PropertyList preferencesWith(const Policy& policy) {
        PropertyListDictionary d;
        d.set(kManagedPolicyKey, policyValue(policy));
        return PropertyList(std::move(d));
    }
    std::filesystem::path root_;
};

TEST_F(ManagedPolicy, TheUsersFileComesFirstThenTheOneForEveryUser) {
    const SystemRoot root(root_.string());
    const Policy forEveryone{{{"com.a", Election::use}}, {}, false};
    write("Library/Managed Preferences/com.halverin.Tessamir.plist", preferencesWith(forEveryone));
    Expected<std::optional<PropertyList>> value = readManagedPolicyValue(root, "alice");
    ASSERT_TRUE(value && value->has_value());
    EXPECT_EQ(readPolicy(**value).policy, forEveryone);

    write("Library/Managed Preferences/alice/com.halverin.Tessamir.plist", preferencesWith(kPolicy));
    value = readManagedPolicyValue(root, "alice");
    ASSERT_TRUE(value && value->has_value());
    EXPECT_EQ(readPolicy(**value).policy, kPolicy);
    // A name that would climb out of the folder is never used as one.
    EXPECT_EQ(managedPreferencesFiles(root, "../alice").size(), 1u);
}

TEST_F(ManagedPolicy, NoFileIsNoPolicyAndADamagedOneIsNamed) {
    const SystemRoot root(root_.string());
    Expected<std::optional<PropertyList>> none = readManagedPolicyValue(root, "alice");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    std::ofstream(root_ / "Library/Managed Preferences/alice/com.halverin.Tessamir.plist") << "bplist00 damaged";
    Expected<std::optional<PropertyList>> damaged = readManagedPolicyValue(root, "alice");
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error().description.find("alice/com.halverin.Tessamir.plist"), std::string::npos)
        << damaged.error().description;
}

TEST(PolicyFile, AFileThatCannotBeAPolicyIsNamedWithTheReason) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tessamir-policy-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string large = (folder / "large.json").string();
    std::ofstream(large) << std::string(kPolicyMaxBytes + 1, ' ');
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"/nonexistent/policy.json", "/nonexistent/policy.json: No such file or directory"},
        {folder.string(), folder.string() + ": not a regular file"},
        {large, large + ": larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        Expected<PropertyList> value = readPolicyValueFile(c.path);
        ASSERT_FALSE(value) << c.path;
        EXPECT_EQ(value.error().description, c.error);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tessamir
