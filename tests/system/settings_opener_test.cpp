#include "system/host/SettingsOpener.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/system/ProcessTestSupport.h"

namespace tessamir {
namespace {

// Accepts only the targets it is told to accept and records every request in order.
class RecordingWorkspace final : public Workspace {
public:
    std::set<std::string> accepts;
    std::vector<std::string> requests;  // "url:TARGET" or "app:NAME"

    bool openURL(const std::string& url) override { return answer("url:" + url); }
    bool launchApplication(const std::string& name) override { return answer("app:" + name); }

private:
    bool answer(const std::string& request) {
        requests.push_back(request);
        return accepts.count(request) != 0;
    }
};

const std::string kFirstUrl = "url:x-apple.systempreferences:com.apple.ExtensionsPreferences";
const std::string kSecondUrl = "url:x-apple.systempreferences:com.apple.preference.extensions";
const std::string kSettingsApp = "app:System Settings";
const std::string kPreferencesApp = "app:System Preferences";

struct OpenerCase {
    const char* name;
    std::set<std::string> accepts;
    bool opened;
    std::vector<std::string> requests;
};
void PrintTo(const OpenerCase& c, std::ostream* os) { *os << c.name; }

const OpenerCase kOpenerCases[] = {
    {"FirstUrlOpensNothingElseTried", {kFirstUrl, kSecondUrl, kSettingsApp}, true, {kFirstUrl}},
    {"SecondUrl", {kSecondUrl, kSettingsApp}, true, {kFirstUrl, kSecondUrl}},
    {"BothUrlsFailSystemSettings", {kSettingsApp, kPreferencesApp}, true, {kFirstUrl, kSecondUrl, kSettingsApp}},
    {"SystemPreferencesLast", {kPreferencesApp}, true, {kFirstUrl, kSecondUrl, kSettingsApp, kPreferencesApp}},
    {"NothingAccepted", {}, false, {kFirstUrl, kSecondUrl, kSettingsApp, kPreferencesApp}},
};

class OpenerTest : public ::testing::TestWithParam<OpenerCase> {};

TEST_P(OpenerTest, TriesTheTargetsInOrderUntilOneIsAccepted) {
    RecordingWorkspace workspace;
    workspace.accepts = GetParam().accepts;
    EXPECT_EQ(openExtensionSettings(workspace), GetParam().opened);
    EXPECT_EQ(workspace.requests, GetParam().requests);
}

INSTANTIATE_TEST_SUITE_P(Targets, OpenerTest, ::testing::ValuesIn(kOpenerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostWorkspaceTest, OpensNothingAndStartsNothing) {
    HostWorkspace host;
    EXPECT_FALSE(host.openURL("x-apple.systempreferences:com.apple.ExtensionsPreferences"));
    EXPECT_FALSE(host.openURL("x-apple.systempreferences:com.apple.preference.extensions"));
    EXPECT_FALSE(host.launchApplication("System Settings"));
    EXPECT_FALSE(host.launchApplication("System Preferences"));
    EXPECT_FALSE(openExtensionSettings(host));
    EXPECT_TRUE(testing::hasNoChildren());
}

}  // namespace
}  // namespace tessamir
