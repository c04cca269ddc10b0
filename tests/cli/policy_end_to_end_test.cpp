// A fleet's policy on the demo world: each step a separate tessamir process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "engine/policy/Policy.h"
#include "engine/policy/PolicyProfile.h"
#include "platform/plist/PropertyListReader.h"
#include "system/policy/PolicyFile.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/Worlds.h"

namespace tessamir {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using namespace testing::demo;

class PolicyWorld : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(built.ok()) << built.buildResult().err; }
    Outcome tessamir(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--system-root", world});
        return testing::outcomeOf(TESSAMIR_CLI, args);
    }
    std::string policyFile(const std::string& name, const std::string& text) const {
        const std::string path = base + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // The tools' runs that change an election or restart Quick Look.
    std::size_t changeRuns() const {
        std::ifstream log(world + "/Library/Logs/Simulated/tools.log");
        std::size_t count = 0;
        for (std::string line; std::getline(log, line);) {
            const auto json = nlohmann::json::parse(line, nullptr, false);
            if (json.is_discarded()) continue;
            const auto args = json["args"].get<std::vector<std::string>>();
            const std::string tool = json["tool"].get<std::string>();
            if ((tool == "pluginkit" && !args.empty() && (args[0] == "-e" || args[0] == "-r")) || tool == "killall")
                ++count;
        }
        return count;
    }

    const testing::BuiltWorld built = testing::BuiltWorld::demo();
    const std::string base = built.folder().path();
    const std::string world = built.root();
};

TEST_F(PolicyWorld, CheckNamesEachDifferenceChangesNothingAndExitsThree) {
    // The demo elects Highland and ignores Peek; Nova has no election.
    const std::string policy = policyFile(
        "fleet.json", R"({"tessamirPolicy": 1, "elections": {")" + kPeek + R"(": "use", ")" + kHighland +
                          R"(": "use", "com.example.Absent": "ignore"}})");
    const std::size_t before = changeRuns();
    const Outcome checked = tessamir({"policy", "check", policy});
    EXPECT_EQ(checked.status, 3) << checked.err;
    EXPECT_EQ(checked.out, kPeek + " is ignore, the policy wants use\n"
                               "com.example.Absent is not installed; the policy applies to it once it is\n");
    EXPECT_EQ(changeRuns(), before);

    const Outcome json = tessamir({"policy", "check", policy, "--json"});
    EXPECT_EQ(json.status, 3);
    const nlohmann::json result = nlohmann::json::parse(json.out);
    EXPECT_EQ(result["compliant"], false);
    EXPECT_EQ(result["changes"], nlohmann::json::parse(R"([{"identifier": ")" + kPeek +
                                                         R"(", "from": "ignore", "to": "use"}])"));
    EXPECT_EQ(result["notInstalled"], nlohmann::json::parse(R"(["com.example.Absent"])"));
    EXPECT_EQ(result["removed"], nlohmann::json::array());
    EXPECT_EQ(result["errors"], nlohmann::json::array());
}

TEST_F(PolicyWorld, ExportThenCheckOnTheSameMacIsCompliantInBothEncodings) {
    const Outcome asJson = tessamir({"policy", "export", "--json"});
    ASSERT_EQ(asJson.status, 0) << asJson.err;
    EXPECT_EQ(nlohmann::json::parse(asJson.out)["elections"][kPeek], "ignore");
    const Outcome asPlist = tessamir({"policy", "export"});
    ASSERT_EQ(asPlist.status, 0) << asPlist.err;
    EXPECT_TRUE(asPlist.out.starts_with("<?xml")) << asPlist.out;
    for (const auto& [name, text] : {std::pair{"exported.json", asJson.out}, std::pair{"exported.plist", asPlist.out}}) {
        const Outcome checked = tessamir({"policy", "check", policyFile(name, text)});
        EXPECT_EQ(checked.status, 0) << name << checked.out << checked.err;
        EXPECT_EQ(checked.out, "In line with the policy.\n") << name;
    }
}

TEST_F(PolicyWorld, AWrongPolicyIsRefusedAtItsPlaceWithExitTwo) {
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"bad state", R"({"tessamirPolicy": 1, "elections": {"com.x": "on"}})",
         "tessamir: /elections/com.x: expected use, ignore or default\n"},
        {"contradiction", R"({"tessamirPolicy": 1, "elections": {")" + kHighland + R"(": "ignore"},
            "prefer": [{"type": "net.daringfireball.markdown", "extension": ")" + kHighland + R"("}]})",
         "/elections/" + kHighland},
        {"not JSON", "{", "fleet.json"},
    };
    for (const auto& c : cases) {
        const std::size_t before = changeRuns();
        const Outcome checked = tessamir({"policy", "check", policyFile("fleet.json", c.text)});
        EXPECT_EQ(checked.status, 2) << c.name << checked.out;
        EXPECT_NE(checked.err.find(c.error), std::string::npos) << c.name << ": " << checked.err;
        EXPECT_EQ(checked.out, "") << c.name;
        EXPECT_EQ(changeRuns(), before) << c.name;
    }
    EXPECT_EQ(tessamir({"policy", "check"}).status, 2);
    EXPECT_EQ(tessamir({"policy", "frobnicate"}).status, 2);
    EXPECT_EQ(tessamir({"policy", "check", base + "/missing.json"}).status, 2);
}

TEST_F(PolicyWorld, ProfileReadsBackWithThePolicyIntactAndFreshUuids) {
    const std::string text = R"({"tessamirPolicy": 1, "elections": {")" + kPeek + R"(": "use"},
        "prefer": [{"type": "net.daringfireball.markdown", "extension": ")" + kHighland + R"("}],
        "removeDerivedDataCopies": true})";
    const std::string policy = policyFile("fleet.json", text);
    const Outcome first = tessamir({"policy", "profile", policy, "--organization", "Example Org", "--identifier", "org.example.ql"});
    ASSERT_EQ(first.status, 0) << first.err;
    Expected<PropertyList> profile = policyValueFromBytes(first.out);
    ASSERT_TRUE(profile) << profile.error().description;
    EXPECT_EQ(*profile->find("PayloadScope")->asString(), "User");
    EXPECT_EQ(*profile->find("PayloadOrganization")->asString(), "Example Org");
    EXPECT_EQ(*profile->find("PayloadIdentifier")->asString(), "org.example.ql");
    const PropertyList& payload = profile->find("PayloadContent")->asArray()->front();
    const PropertyList* forced = payload.find({"PayloadContent", kPolicyDomain, "Forced"});
    ASSERT_TRUE(forced && forced->isArray());
    const PropertyList* delivered = forced->asArray()->front().find({"mcx_preference_settings", kManagedPolicyKey});
    ASSERT_TRUE(delivered);
    EXPECT_EQ(readPolicy(*delivered).policy, readPolicy(*policyValueFromBytes(text)).policy);

    const Outcome second = tessamir({"policy", "profile", policy});
    ASSERT_EQ(second.status, 0);
    const std::string uuid1 = *profile->find("PayloadUUID")->asString();
    const std::string uuid2 = *policyValueFromBytes(second.out)->find("PayloadUUID")->asString();
    EXPECT_EQ(uuid1.size(), 36u);
    EXPECT_NE(uuid1, uuid2);
    EXPECT_NE(uuid1, *payload.find("PayloadUUID")->asString());
    EXPECT_EQ(tessamir({"policy", "profile", policy, "--identifier", "-x"}).status, 2);
    EXPECT_EQ(tessamir({"policy", "profile", policy, "--identifier"}).status, 2);
}

TEST_F(PolicyWorld, AgentRunsTheManagedApplyAtLoginAndHourly) {
    const Outcome agent = tessamir({"policy", "agent"});
    ASSERT_EQ(agent.status, 0) << agent.err;
    Expected<PropertyList> value = policyValueFromBytes(agent.out);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value->find("Label")->asString(), kPolicyAgentLabel);
    std::vector<std::string> args;
    for (const PropertyList& arg : *value->find("ProgramArguments")->asArray()) args.push_back(*arg.asString());
    EXPECT_EQ(args, (std::vector<std::string>{kMacCommandLinePath, "policy", "apply", "--managed", "--yes"}));
    EXPECT_EQ(value->find("StartInterval")->asInteger(), 3600);
    EXPECT_EQ(value->find("RunAtLoad")->asBoolean(), true);
}

TEST_F(PolicyWorld, CheckManagedReadsTheOrganisationsPreferencesFile) {
    // None managed: nothing is asked of this Mac.
    const Outcome none = tessamir({"policy", "check", "--managed"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "In line with the policy.\n");

    fs::create_directories(world + "/Library/Managed Preferences");
    const std::string file = world + "/Library/Managed Preferences/" + kPolicyDomain + ".plist";
    std::ofstream(file) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Policy</key><dict>"
                           "<key>tessamirPolicy</key><integer>1</integer><key>elections</key><dict><key>" +
                               kHighland + "</key><string>ignore</string></dict></dict></dict></plist>";
    const std::string before = testing::readFile(file);
    const Outcome managed = tessamir({"policy", "check", "--managed"});
    EXPECT_EQ(managed.status, 3) << managed.err;
    EXPECT_EQ(managed.out, kHighland + " is use, the policy wants ignore\n");
    EXPECT_EQ(testing::readFile(file), before);
    EXPECT_EQ(tessamir({"policy", "check", "--managed", policyFile("x.json", "{}")}).status, 2);
}

TEST_F(PolicyWorld, ApplyMakesTheDifferencesOnceAndOneUndoTakesThemBack) {
    const std::string listedBefore = tessamir({"list"}).out;
    const std::string policy = policyFile(
        "fleet.json", R"({"tessamirPolicy": 1, "elections": {")" + kPeek + R"(": "use", ")" + kHighland + R"(": "ignore"}})");
    ASSERT_EQ(tessamir({"policy", "check", policy}).status, 3);

    const std::size_t before = changeRuns();
    const Outcome dry = tessamir({"policy", "apply", policy, "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find(kHighland + " is use, the policy wants ignore\n"), std::string::npos) << dry.out;
    EXPECT_EQ(changeRuns(), before);
    // Off a terminal an ignore needs --yes.
    EXPECT_EQ(tessamir({"policy", "apply", policy}).status, 2);
    EXPECT_EQ(changeRuns(), before);

    const Outcome applied = tessamir({"policy", "apply", policy, "--yes", "--json"});
    ASSERT_EQ(applied.status, 0) << applied.err;
    const nlohmann::json result = nlohmann::json::parse(applied.out);
    EXPECT_EQ(result["compliant"], true);
    EXPECT_EQ(result["changes"].size(), 2u);
    // Two elections and one restart of Quick Look (killall).
    EXPECT_EQ(changeRuns(), before + 3);

    EXPECT_EQ(tessamir({"policy", "check", policy}).status, 0);
    const Outcome again = tessamir({"policy", "apply", policy, "--yes"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "Already in line with the policy.\n");
    EXPECT_EQ(changeRuns(), before + 3);

    const Outcome undone = tessamir({"undo"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(tessamir({"list"}).out, listedBefore);
    EXPECT_EQ(tessamir({"policy", "check", policy}).status, 3);
}

// Elections and the removal of the DerivedData copy, one change: one history entry, one
// restart, and one undo brings back the first state, the removed registration included.
TEST_F(PolicyWorld, ApplyRemovesDerivedDataCopiesAndOneUndoBringsEverythingBack) {
    const std::string derived = "/Users/demo/Library/Developer/Xcode/DerivedData/FountainKit-bqxhzkmfpdtgnoaeylcvwrsuija/"
                                "Build/Products/Debug/FountainKit.app/Contents/PlugIns/FountainKitPreview.appex";
    const std::string listedBefore = tessamir({"list"}).out;
    ASSERT_NE(listedBefore.find(derived), std::string::npos) << listedBefore;
    const std::size_t historyBefore = nlohmann::json::parse(tessamir({"history", "--json"}).out).size();
    const std::string policy = policyFile(
        "fleet.json", R"({"tessamirPolicy": 1, "elections": {")" + kPeek + R"(": "use", ")" + kNova +
                          R"(": "ignore"}, "removeDerivedDataCopies": true})");

    const Outcome checked = tessamir({"policy", "check", policy});
    EXPECT_EQ(checked.status, 3);
    EXPECT_NE(checked.out.find(derived + " is registered, the policy removes DerivedData copies\n"), std::string::npos)
        << checked.out;
    // A removal needs --yes off a terminal, as an ignore does.
    const std::size_t before = changeRuns();
    EXPECT_EQ(tessamir({"policy", "apply", policy}).status, 2);
    EXPECT_EQ(changeRuns(), before);

    const Outcome applied = tessamir({"policy", "apply", policy, "--yes", "--json"});
    ASSERT_EQ(applied.status, 0) << applied.err;
    const nlohmann::json result = nlohmann::json::parse(applied.out);
    EXPECT_EQ(result["compliant"], true);
    EXPECT_EQ(result["removed"], nlohmann::json::array({derived}));
    EXPECT_EQ(result["changes"].size(), 2u);
    EXPECT_EQ(result["errors"], nlohmann::json::array());
    // One removal, two elections and one restart of Quick Look.
    EXPECT_EQ(changeRuns(), before + 4);
    EXPECT_EQ(tessamir({"list"}).out.find(derived), std::string::npos);

    const Outcome compliant = tessamir({"policy", "check", policy});
    EXPECT_EQ(compliant.status, 0) << compliant.out;
    EXPECT_EQ(compliant.out, "In line with the policy.\n");
    const Outcome again = tessamir({"policy", "apply", policy, "--yes"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "Already in line with the policy.\n");
    EXPECT_EQ(changeRuns(), before + 4);

    const nlohmann::json history = nlohmann::json::parse(tessamir({"history", "--json"}).out);
    ASSERT_EQ(history.size(), historyBefore + 1);
    EXPECT_EQ(history[0]["kind"], "policy");
    EXPECT_EQ(history[0]["subject"], "fleet.json");
    EXPECT_EQ(history[0]["registrations"], nlohmann::json::array({derived}));

    const Outcome undone = tessamir({"undo"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_TRUE(undone.out.starts_with("Undid: Apply policy fleet.json.\n")) << undone.out;
    EXPECT_EQ(tessamir({"list"}).out, listedBefore);
    EXPECT_EQ(tessamir({"policy", "check", policy}).status, 3);
}

// As every change: refused when its undo cannot be saved first, unless forced.
TEST_F(PolicyWorld, ApplyIsRefusedWithoutItsUndoUnlessForced) {
    const std::string defaults = world + "/Library/Preferences/com.halverin.Tessamir.plist";
    fs::create_directories(defaults);  // a folder where the defaults file belongs
    const std::string listedBefore = tessamir({"list"}).out;
    const std::string policy =
        policyFile("fleet.json", R"({"tessamirPolicy": 1, "elections": {")" + kNova + R"(": "use"}})");
    const std::size_t before = changeRuns();
    const Outcome refused = tessamir({"policy", "apply", policy});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.starts_with("tessamir: Apply policy fleet.json failed: the undo of this repair could not be "
                                        "saved ("))
        << refused.err;
    EXPECT_TRUE(refused.err.ends_with("Run it again with --force-without-undo to apply it without an undo.\n"))
        << refused.err;
    EXPECT_EQ(changeRuns(), before);
    EXPECT_EQ(tessamir({"list"}).out, listedBefore);

    const Outcome forced = tessamir({"policy", "apply", policy, "--force-without-undo"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.out.find("Apply policy fleet.json: done.\n"), std::string::npos) << forced.out;
    EXPECT_NE(forced.err.find("cannot undo it"), std::string::npos) << forced.err;
    EXPECT_EQ(tessamir({"policy", "check", policy}).status, 0);
}

TEST_F(PolicyWorld, ElectionsOfAManagedIdentifierNeedOverrideManaged) {
    fs::create_directories(world + "/Library/Managed Preferences");
    std::ofstream(world + "/Library/Managed Preferences/" + kPolicyDomain + ".plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Policy</key><dict>"
           "<key>tessamirPolicy</key><integer>1</integer><key>elections</key><dict><key>" +
               kPeek + "</key><string>ignore</string></dict></dict></dict></plist>";
    // What the policy fixes and already is needs nothing: said so, and nothing runs.
    const std::size_t runsBefore = changeRuns();
    const Outcome alreadySo = tessamir({"ignore", kPeek, "--yes"});
    EXPECT_EQ(alreadySo.status, 0);
    EXPECT_EQ(alreadySo.out, kPeek + " is already ignored; nothing to change.\n");
    EXPECT_EQ(changeRuns(), runsBefore);
    for (const char* command : {"use", "default"}) {
        const std::size_t before = changeRuns();
        const Outcome refused = tessamir({command, kPeek, "--yes"});
        EXPECT_EQ(refused.status, 2) << command << refused.out;
        EXPECT_EQ(refused.err, "tessamir: " + kPeek +
                                   " is managed by your organization; its election is kept by policy (run it "
                                   "again with --override-managed to change it anyway)\n")
            << command;
        EXPECT_EQ(changeRuns(), before) << command;
    }
    const Outcome overridden = tessamir({"use", kPeek, "--override-managed"});
    EXPECT_EQ(overridden.status, 0) << overridden.err;
    EXPECT_NE(tessamir({"list"}).out.find("+ " + kPeek), std::string::npos);
    // An identifier the policy leaves alone is the user's own; without --yes ignore still asks.
    EXPECT_EQ(tessamir({"use", kNova}).status, 0);
    EXPECT_EQ(tessamir({"ignore", kNova, "--override-managed"}).status, 2);
}

}  // namespace
}  // namespace tessamir
