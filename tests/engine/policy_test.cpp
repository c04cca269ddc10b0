#include <gtest/gtest.h>

#include <map>

#include "engine/BundleIdentifier.h"
#include "engine/policy/Policy.h"
#include "engine/policy/PolicyPlan.h"
#include "engine/policy/PolicyProfile.h"
#include "engine/policy/PolicyText.h"
#include "platform/plist/PropertyListReader.h"
#include "platform/plist/PropertyListXmlWriter.h"

namespace tessamir {
namespace {

PropertyList plist(const std::string& xmlBody) {
    const std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">" + xmlBody + "</plist>";
    Expected<PropertyList> value = parsePropertyList(xml);
    EXPECT_TRUE(value) << xml;
    return value ? *value : PropertyList{};
}

std::vector<std::string> problemTexts(const PolicyReading& reading) {
    std::vector<std::string> out;
    for (const PolicyProblem& p : reading.problems) out.push_back(policyProblemText(p));
    return out;
}

TEST(BundleIdentifierRule, AcceptsReverseDnsAndRefusesWhatCouldBeAnOptionOrACommand) {
    for (const char* ok : {"com.tarnwell.Peek.Preview", "a", "com.x-y.Z9", "dyn.ah62d4rv4ge8043d2"})
        EXPECT_TRUE(isValidBundleIdentifier(ok)) << ok;
    for (const char* bad : {"", "-m", "-e", ".com.x", "com.x.", "com..x", "com x", "evil.x;touch${IFS}PWNED;",
                            "com/x", "com.\xC3\xA9", "a\nb"})
        EXPECT_FALSE(isValidBundleIdentifier(bad)) << bad;
    EXPECT_TRUE(isValidBundleIdentifier(std::string(255, 'a')));
    EXPECT_FALSE(isValidBundleIdentifier(std::string(256, 'a')));
}

TEST(PolicyReading, AWholePolicyIsReadInItsOrder) {
    const PolicyReading r = readPolicy(plist(
        "<dict><key>tessamirPolicy</key><integer>1</integer>"
        "<key>elections</key><dict><key>com.tarnwell.Peek.Preview</key><string>ignore</string>"
        "<key>com.panic.Nova.QuickLookPreviewExtension</key><string>default</string></dict>"
        "<key>prefer</key><array><dict><key>type</key><string>net.daringfireball.markdown</string>"
        "<key>extension</key><string>com.quoteunquoteapps.highland2.qlplugin</string></dict></array>"
        "<key>removeDerivedDataCopies</key><true/></dict>"));
    ASSERT_TRUE(r.problems.empty()) << problemTexts(r).front();
    const Policy want{{{"com.tarnwell.Peek.Preview", Election::ignore},
                       {"com.panic.Nova.QuickLookPreviewExtension", Election::byDefault}},
                      {{"net.daringfireball.markdown", "com.quoteunquoteapps.highland2.qlplugin"}},
                      true};
    EXPECT_EQ(r.policy, want);
    EXPECT_EQ(readPolicy(policyValue(want)).policy, want);
}

TEST(PolicyReading, EveryFaultIsNamedAtItsPlace) {
    const std::string v = "<key>tessamirPolicy</key><integer>1</integer>";
    const struct {
        const char* name;
        std::string body;
        std::vector<std::string> problems;
    } cases[] = {
        {"not an object", "<array/>", {"/: expected an object with tessamirPolicy"}},
        {"no version", "<dict/>", {"/tessamirPolicy: missing; this Tessamir reads version 1"}},
        {"a later version", "<dict><key>tessamirPolicy</key><integer>2</integer></dict>",
         {"/tessamirPolicy: unknown version 2; this Tessamir reads version 1"}},
        {"version as text", "<dict><key>tessamirPolicy</key><string>1</string></dict>",
         {"/tessamirPolicy: expected the number 1"}},
        {"unknown key", "<dict>" + v + "<key>electons</key><dict/></dict>",
         {"/electons: unknown key; expected tessamirPolicy, elections, prefer or removeDerivedDataCopies"}},
        {"unknown election", "<dict>" + v + "<key>elections</key><dict><key>com.x</key><string>on</string></dict></dict>",
         {"/elections/com.x: expected use, ignore or default"}},
        {"bad identifier", "<dict>" + v + "<key>elections</key><dict><key>-m</key><string>use</string></dict></dict>",
         {"/elections/-m: not a valid bundle identifier"}},
        {"slash escaped in the place",
         "<dict>" + v + "<key>elections</key><dict><key>a/b~c</key><string>use</string></dict></dict>",
         {"/elections/a~1b~0c: not a valid bundle identifier"}},
        {"prefer without extension",
         "<dict>" + v + "<key>prefer</key><array><dict><key>type</key><string>public.text</string></dict></array></dict>",
         {"/prefer/0/extension: missing"}},
        {"prefer without type",
         "<dict>" + v + "<key>prefer</key><array><dict><key>extension</key><string>com.x</string></dict></array></dict>",
         {"/prefer/0/type: missing"}},
        {"prefer with an unknown key",
         "<dict>" + v + "<key>prefer</key><array><dict><key>type</key><string>public.text</string>"
         "<key>extension</key><string>com.x</string><key>rank</key><integer>1</integer></dict></array></dict>",
         {"/prefer/0/rank: unknown key; expected type and extension"}},
        {"removal as text", "<dict>" + v + "<key>removeDerivedDataCopies</key><string>yes</string></dict>",
         {"/removeDerivedDataCopies: expected true or false"}},
        {"used and ignored",
         "<dict>" + v + "<key>elections</key><dict><key>com.x</key><string>ignore</string></dict>"
         "<key>prefer</key><array><dict><key>type</key><string>public.text</string>"
         "<key>extension</key><string>com.x</string></dict></array></dict>",
         {"/elections/com.x and /prefer/0/extension: contradict: com.x is both ignore and use"}},
        {"two choices for one type",
         "<dict>" + v + "<key>prefer</key><array>"
         "<dict><key>type</key><string>public.text</string><key>extension</key><string>com.a</string></dict>"
         "<dict><key>type</key><string>public.text</string><key>extension</key><string>com.b</string></dict>"
         "</array></dict>",
         {"/prefer/0 and /prefer/1: contradict: both choose the extension for public.text (com.a, com.b)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(problemTexts(readPolicy(plist(c.body))), c.problems) << c.name;
}

TEST(PolicyReading, MoreThanTenThousandEntriesAreRefusedOnce) {
    PropertyListDictionary elections;
    for (int i = 0; i <= 10'000; ++i) elections.set("com.x" + std::to_string(i), PropertyList("use"));
    PropertyListDictionary top;
    top.set("tessamirPolicy", PropertyList::integer(1));
    top.set("elections", PropertyList(std::move(elections)));
    EXPECT_EQ(problemTexts(readPolicy(PropertyList(std::move(top)))),
              std::vector<std::string>{"/elections: more than 10,000 entries"});
}

QLExtensionRecord record(std::string id, QLRegistrationState state, std::string path) {
    return {std::move(id), state, "1.0", std::move(path)};
}

struct Mac {
    std::vector<QLExtensionRecord> records;
    std::map<std::string, std::vector<std::string>> claimants;  // type -> identifiers
    PolicyRegistry registry() const {
        return {records, [this](const std::string& type) {
                    const auto it = claimants.find(type);
                    return it == claimants.end() ? std::vector<std::string>{} : it->second;
                }};
    }
};

const Mac kMac{{record("com.highland", QLRegistrationState::unmarked, "/Applications/H.app/Contents/PlugIns/H.appex"),
                record("com.peek", QLRegistrationState::enabled, "/Applications/P.app/Contents/PlugIns/P.appex"),
                record("com.nova", QLRegistrationState::ignored, "/Applications/N.app/Contents/PlugIns/N.appex"),
                record("com.dev", QLRegistrationState::enabled,
                       "/Users/u/Library/Developer/Xcode/DerivedData/D/Build/D.app/Contents/PlugIns/D.appex"),
                record("com.dev", QLRegistrationState::enabled, "/Applications/D.app/Contents/PlugIns/D.appex"),
                record("com.gone", QLRegistrationState::enabled,
                       "/Users/u/Library/Developer/Xcode/DerivedData/G/G.app/Contents/PlugIns/G.appex")},
               {{"net.daringfireball.markdown", {"com.highland", "com.peek", "com.nova", "com.dev"}},
                {"public.plain-text", {"com.peek"}}}};

TEST(PolicyPlan, PreferElectsTheChosenAndIgnoresEveryOtherClaimant) {
    const Policy policy{{}, {{"net.daringfireball.markdown", "com.highland"}}, false};
    const PolicyPlan plan = planPolicy(policy, kMac.registry());
    const std::vector<PolicyChange> want{
        {"com.highland", QLRegistrationState::unmarked, Election::use, "/prefer/0/extension"},
        {"com.peek", QLRegistrationState::enabled, Election::ignore, "/prefer/0"},
        {"com.dev", QLRegistrationState::enabled, Election::ignore, "/prefer/0"}};
    EXPECT_EQ(plan.changes, want);  // com.nova is already ignored
    EXPECT_FALSE(plan.compliant());
    EXPECT_EQ(policyDifferenceText(plan.changes[1]), "com.peek is use, the policy wants ignore");
}

TEST(PolicyPlan, ElectionsRemovalsAndWhatIsNotInstalled) {
    const Policy policy{{{"com.nova", Election::byDefault}, {"com.missing", Election::ignore},
                         {"com.gone", Election::ignore}},
                        {},
                        true};
    const PolicyPlan plan = planPolicy(policy, kMac.registry());
    EXPECT_EQ(plan.changes, (std::vector<PolicyChange>{
                                {"com.nova", QLRegistrationState::ignored, Election::byDefault, "/elections/com.nova"}}));
    EXPECT_EQ(plan.removals, (std::vector<std::string>{*kMac.records[3].path, *kMac.records[5].path}));
    // com.gone's only copy is removed, so its election has nothing left to apply to.
    EXPECT_EQ(plan.notInstalled, (std::vector<std::string>{"com.missing", "com.gone"}));
    EXPECT_TRUE(plan.contradictions.empty());
}

TEST(PolicyPlan, APolicyMetIsCompliantAndItsExportIsToo) {
    const Policy exported = exportPolicy(kMac.records);
    EXPECT_EQ(exported.elections, (std::vector<PolicyElection>{{"com.peek", Election::use},
                                                               {"com.nova", Election::ignore},
                                                               {"com.dev", Election::use},
                                                               {"com.gone", Election::use}}));
    EXPECT_TRUE(planPolicy(exported, kMac.registry()).compliant());
}

// An election belongs to the identifier and shows on its copy in use, whichever copy is
// listed first; macOS's own extensions are never removed, wherever they lie.
TEST(PolicyPlan, AnIdentifiersElectionIsTheOneItsCopyInUseShows) {
    const std::string systemCopy = "/System/Library/DerivedData/S.app/Contents/PlugIns/S.appex";
    const Mac mac{{record("com.two", QLRegistrationState::superseded, "/Users/u/Applications/T.app/Contents/PlugIns/T.appex"),
                   record("com.two", QLRegistrationState::enabled, "/Applications/T.app/Contents/PlugIns/T.appex"),
                   record("com.apple.s", QLRegistrationState::unmarked, systemCopy)},
                  {}};
    const Policy policy{{{"com.two", Election::use}}, {}, true};
    const PolicyPlan plan = planPolicy(policy, mac.registry());
    EXPECT_TRUE(plan.compliant()) << (plan.changes.empty() ? "a removal" : policyDifferenceText(plan.changes[0]));
    EXPECT_EQ(exportPolicy(mac.records).elections, (std::vector<PolicyElection>{{"com.two", Election::use}}));
}

// A Prefer leaves alone each election the organisation fixes to something else than the
// Prefer would make; one fixed to what it makes anyway is no conflict.
TEST(PolicyPlan, APreferKeepsTheElectionsTheOrganisationFixesOtherwise) {
    const PreferPlan prefer{record("com.chosen", QLRegistrationState::unmarked, "/Applications/C.app"),
                            {record("com.highland", QLRegistrationState::enabled, "/Applications/H.app"),
                             record("com.peek", QLRegistrationState::unmarked, "/Applications/P.app"),
                             record("com.nova", QLRegistrationState::enabled, "/Applications/N.app")}};
    const struct {
        const char* name;
        std::vector<PolicyElection> managed;
        std::vector<std::string> kept;
        std::vector<std::string> ignored;
        bool electsChosen;
    } cases[] = {
        {"nothing managed", {}, {}, {"com.highland", "com.peek", "com.nova"}, true},
        {"a peer kept in use, one ignored anyway",
         {{"com.highland", Election::use}, {"com.peek", Election::ignore}},
         {"com.highland"}, {"com.peek", "com.nova"}, true},
        {"a peer left to its default", {{"com.nova", Election::byDefault}}, {"com.nova"}, {"com.highland", "com.peek"}, true},
        {"the chosen one kept ignored",
         {{"com.nova", Election::use}, {"com.chosen", Election::ignore}},
         {"com.chosen", "com.nova"}, {"com.highland", "com.peek"}, false},
        {"the chosen one in use already", {{"com.chosen", Election::use}}, {}, {"com.highland", "com.peek", "com.nova"}, true},
    };
    for (const auto& c : cases) {
        const ManagedPrefer kept = keepManagedElections(prefer, c.managed);
        EXPECT_EQ(kept.kept, c.kept) << c.name;
        std::vector<std::string> ignored;
        for (const QLExtensionRecord& peer : kept.plan.peersToIgnore) ignored.push_back(peer.bundleID);
        EXPECT_EQ(ignored, c.ignored) << c.name;
        EXPECT_EQ(kept.plan.electsChosen, c.electsChosen) << c.name;
        EXPECT_EQ(kept.plan.chosen, prefer.chosen) << c.name;
    }
    EXPECT_EQ(keptManagedResultText({}), "");
    EXPECT_EQ(keptManagedResultText({"com.a", "com.b"}),
              "com.a kept: managed by your organization; com.b kept: managed by your organization.");
    EXPECT_EQ(managedReasonText(Election::byDefault), "Its election is managed by your organization (default).");
}

TEST(PolicyPlan, PreferencesThatIgnoreEachOthersChoiceContradictWithBothPlaces) {
    const Policy policy{{{"com.peek", Election::use}},
                        {{"net.daringfireball.markdown", "com.highland"}, {"public.plain-text", "com.peek"}},
                        false};
    const PolicyPlan plan = planPolicy(policy, kMac.registry());
    ASSERT_EQ(plan.contradictions.size(), 1u);
    EXPECT_EQ(policyProblemText(plan.contradictions[0]),
              "/elections/com.peek and /prefer/0: contradict: com.peek is both use and ignore");
}

TEST(PolicyProfile, HoldsThePolicyAsManagedPreferencesOfTheDomain) {
    const Policy policy{{{"com.peek", Election::ignore}}, {{"public.plain-text", "com.nova"}}, true};
    ProfileOptions options;
    options.organization = "Example Org";
    options.profileUUID = "8A6F4B2C-1D3E-4F50-8A1B-2C3D4E5F6071";
    options.payloadUUID = "0F1E2D3C-4B5A-4968-8776-655443322110";
    Expected<std::string> xml = writeXmlPropertyList(policyProfile(policy, options));
    ASSERT_TRUE(xml);
    Expected<PropertyList> back = parsePropertyList(*xml);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->find("PayloadType")->asString(), "Configuration");
    EXPECT_EQ(*back->find("PayloadScope")->asString(), "User");
    EXPECT_EQ(*back->find("PayloadOrganization")->asString(), "Example Org");
    const PropertyList& payload = back->find("PayloadContent")->asArray()->at(0);
    EXPECT_EQ(*payload.find("PayloadType")->asString(), "com.apple.ManagedClient.preferences");
    const PropertyList* settings = payload.find({"PayloadContent", "com.halverin.Tessamir"})
                                       ->find("Forced")->asArray()->at(0).find("mcx_preference_settings");
    ASSERT_NE(managedPolicyIn(*settings), nullptr);
    EXPECT_EQ(readPolicy(*managedPolicyIn(*settings)).policy, policy);
}

TEST(PolicyProfile, TheAgentAppliesTheManagedPolicyAtLoginAndHourly) {
    const PropertyList agent = policyLaunchAgent(kMacCommandLinePath);
    const PropertyListArray& args = *agent.find("ProgramArguments")->asArray();
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(*args[0].asString(), kMacCommandLinePath);
    EXPECT_EQ(*args[4].asString(), "--yes");
    EXPECT_EQ(agent.find("RunAtLoad")->asBoolean(), true);
    EXPECT_EQ(agent.find("StartInterval")->asInteger(), 3600);
}

}  // namespace
}  // namespace tessamir
