#include "engine/Diagnosis.h"
#include "engine/DiagnosisTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "EngineTestSupport.h"
#include "engine/text/Verdict.h"

namespace tessamir {
namespace {

using testing::MemoryFiles;
using testing::MemoryTypes;
using testing::PlistEncoding;
using Strings = std::vector<std::string>;

class FakeListing final : public ExtensionListing {
public:
    explicit FakeListing(Expected<std::string> answer) : answer_(std::move(answer)) {}
    Expected<std::string> listPreviewExtensions() override { return answer_; }

private:
    Expected<std::string> answer_;
};

class FakeProbe final : public ActiveHandlerProbing {
public:
    explicit FakeProbe(ActiveHandlerProbeResult answer) : answer_(std::move(answer)) {}
    ActiveHandlerProbeResult probe(const std::string& file, const std::vector<QLExtensionRecord>& records,
                                   const Cancellation&) override {
        ++calls;
        seenFile = file;
        seenRecords = records;
        thread = std::this_thread::get_id();
        return answer_;
    }
    int calls = 0;
    std::string seenFile;
    std::vector<QLExtensionRecord> seenRecords;
    std::thread::id thread;

private:
    ActiveHandlerProbeResult answer_;
};

const std::string kNoClaimants = composeVerdict({}, {});

class DiagnosisWorld : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& [name, types] : std::vector<std::pair<std::string, Strings>>{
                 {"Mark", {"net.daringfireball.markdown"}}, {"Text", {"public.plain-text"}}, {"Png", {"public.png"}}})
            files->add("/Applications/" + name + ".app/Contents/PlugIns/P.appex/Contents/Info.plist",
                       testing::extensionInfoPlist(types, PlistEncoding::binary));
        types->contentTypes = {{file, "net.daringfireball.markdown"}, {zip, "public.zip-archive"}};
        types->supertypeLists = {
            {"net.daringfireball.markdown", {"public.plain-text", "public.text", "public.data", "public.content", "public.item"}},
            {"public.zip-archive", {"public.archive", "public.data", "public.item"}}};
    }
    DiagnosisHost host(Expected<std::string> listing, ActiveHandlerProbeResult probed) {
        probe = std::make_shared<FakeProbe>(std::move(probed));
        return {std::make_shared<FakeListing>(std::move(listing)), probe, files, types};
    }

    std::shared_ptr<MemoryFiles> files = std::make_shared<MemoryFiles>();
    std::shared_ptr<MemoryTypes> types = std::make_shared<MemoryTypes>();
    const std::string file = "/Users/me/notes.md";
    const std::string zip = "/Users/me/a.zip";
    std::shared_ptr<FakeProbe> probe;
    const std::string listing =
        "-    com.text(1)\tU\tD\t/Applications/Text.app/Contents/PlugIns/P.appex\n"
        "+    com.mark(2)\tU\tD\t/Applications/Mark.app/Contents/PlugIns/P.appex\n"
        "     com.png(3)\tU\tD\t/Applications/Png.app/Contents/PlugIns/P.appex\n";
};

TEST_F(DiagnosisWorld, WithoutAFileOnlyTheInventory) {
    const QLDiagnosisReport report = diagnoseNow(std::nullopt, host(listing, {{"com.mark"}, {"/x"}, true}));
    EXPECT_EQ(report.records.size(), 3u);
    EXPECT_EQ(report.rawPluginkit, listing);
    EXPECT_FALSE(report.fileURL);
    EXPECT_TRUE(report.claimants.empty());
    EXPECT_TRUE(report.typeTree.empty());
    EXPECT_FALSE(report.activeHandler);
    EXPECT_FALSE(report.fetchError);
    EXPECT_EQ(report.verdict, kNoClaimants);
    EXPECT_EQ(probe->calls, 0);
}

TEST_F(DiagnosisWorld, WithoutAFileAndAFailedListing) {
    const QLDiagnosisReport report =
        diagnoseNow(std::nullopt, host(Error{"PlugInKitClient", 1, "pluginkit: boom\n"}, {}));
    EXPECT_TRUE(report.records.empty());
    EXPECT_EQ(report.rawPluginkit, "");
    EXPECT_EQ(report.fetchError, "pluginkit: boom\n");
}

TEST_F(DiagnosisWorld, AFileAndAFailedListingStillProbes) {
    const QLDiagnosisReport report = diagnoseNow(file, host(Error{"POSIX", 2, "Couldn't launch x: No such file"}, {{}, {}, true}));
    EXPECT_EQ(report.fetchError, "Couldn't launch x: No such file");
    EXPECT_TRUE(report.claimants.empty());
    EXPECT_EQ(report.verdict, kNoClaimants);
    ASSERT_TRUE(report.activeHandler);
    EXPECT_EQ(probe->calls, 1);
    EXPECT_TRUE(probe->seenRecords.empty());
    EXPECT_EQ(report.typeTree.front(), "net.daringfireball.markdown");
}

TEST_F(DiagnosisWorld, ClaimantsSortedAndTheVerdictUsesTheSameProbeResult) {
    const ActiveHandlerProbeResult seen{{"com.text"}, {"/w/Applications/Text.app/Contents/PlugIns/P.appex/P"}, true};
    const QLDiagnosisReport report = diagnoseNow(file, host(listing, seen));
    EXPECT_EQ(report.fileURL, file);
    EXPECT_EQ(report.typeTree, (Strings{"net.daringfireball.markdown", "public.plain-text", "public.text", "public.data",
                                        "public.content", "public.item"}));
    ASSERT_EQ(report.claimants.size(), 2u);
    EXPECT_EQ(report.claimants[0].record.bundleID, "com.mark");
    EXPECT_EQ(report.claimants[1].record.bundleID, "com.text");
    EXPECT_EQ(report.claimants[1].matchedUTIs, Strings{"public.plain-text"});
    EXPECT_EQ(report.activeHandler, seen);
    EXPECT_EQ(report.verdict, composeVerdict(report.claimants, seen.bundleIDs));
    EXPECT_NE(report.verdict.find("com.text is currently serving the open preview."), std::string::npos);
    EXPECT_EQ(probe->seenFile, file);
    EXPECT_EQ(probe->seenRecords, report.records);
}

// Copies of one extension: each claims with its own bundle's declaration, whichever is listed
// last. The current copy declares Markdown; an old one in Downloads declares only PNG; a third
// copy declares exactly what the current one does.
TEST_F(DiagnosisWorld, EveryCopyClaimsWithItsOwnDeclaration) {
    const std::string current = "/Applications/Md.app/Contents/PlugIns/P.appex";
    const std::string old = "/Users/me/Downloads/Md.app/Contents/PlugIns/P.appex";
    const std::string same = "/Users/me/Downloads/Same.app/Contents/PlugIns/P.appex";
    const Strings currentTypes = {"net.daringfireball.markdown", "public.plain-text"};
    files->add(current + "/Contents/Info.plist", testing::extensionInfoPlist(currentTypes, PlistEncoding::xml));
    files->add(old + "/Contents/Info.plist", testing::extensionInfoPlist({"public.png"}, PlistEncoding::xml));
    files->add(same + "/Contents/Info.plist", testing::extensionInfoPlist(currentTypes, PlistEncoding::binary));
    const std::string currentLine = "+    com.md(2)\tU\tD\t" + current + "\n";
    const std::string oldLine = "=    com.md(1)\tU\tD\t" + old + "\n";
    const std::string sameLine = "=    com.md(2)\tU\tD\t" + same + "\n";
    const std::string pathlessLine = "=    com.md(1)\n";
    const std::string serving = "com.md is currently serving the open preview.";

    const struct {
        const char* name;
        std::string listing;
        Strings claimantPaths;
        std::string verdict;
    } cases[] = {
        {"CurrentDeclaresMore", currentLine + oldLine, {current}, serving},
        {"CurrentDeclaresMoreListedFirst", oldLine + currentLine, {current}, serving},
        // The superseded copy claims too, but counts once with its copy in use.
        {"IdenticalDeclarations", currentLine + sameLine, {current, same},
         serving + " com.md appear to be registered from a stale (non-/Applications) location; reinstalling to "
                   "/Applications may fix registration issues."},
        {"CopyWithoutAPath", currentLine + pathlessLine, {current}, serving},
        {"OnlyTheCopyWithoutAPath", pathlessLine, {}, kNoClaimants},
    };
    for (const auto& c : cases) {
        const QLDiagnosisReport report = diagnoseNow(file, host(c.listing, {{"com.md"}, {current + "/Contents/MacOS/P"}, true}));
        Strings paths;
        for (const QLClaimant& claimant : report.claimants) {
            paths.push_back(claimant.record.path.value_or("(none)"));
            EXPECT_EQ(claimant.allClaimedUTIs, currentTypes) << c.name;
            EXPECT_EQ(claimant.matchedUTIs, Strings{"net.daringfireball.markdown"}) << c.name;
        }
        EXPECT_EQ(paths, c.claimantPaths) << c.name;
        EXPECT_EQ(report.verdict, c.verdict) << c.name;
    }
}

TEST_F(DiagnosisWorld, NoClaimantsGivesTheFallbackVerdictWhateverTheProbeSaw) {
    const QLDiagnosisReport report = diagnoseNow(zip, host(listing, {{"com.png"}, {"/p"}, true}));
    EXPECT_TRUE(report.claimants.empty());
    EXPECT_EQ(report.verdict, kNoClaimants);
    EXPECT_EQ(report.activeHandler->bundleIDs, Strings{"com.png"});
}

TEST_F(DiagnosisWorld, AFileThatVanishedHasNoTypeTree) {
    const QLDiagnosisReport report = diagnoseNow("/Users/me/gone.md", host(listing, {{}, {}, true}));
    EXPECT_TRUE(report.typeTree.empty());
    EXPECT_TRUE(report.claimants.empty());
    EXPECT_EQ(report.verdict, kNoClaimants);
    EXPECT_TRUE(report.activeHandler);
}

TEST_F(DiagnosisWorld, WithoutAContentTypeTheTypeIdentifierAloneIsTheTree) {
    types->typeIdentifiers = {{"/Users/me/odd", "public.plain-text"}};
    const QLDiagnosisReport report = diagnoseNow("/Users/me/odd", host(listing, {{}, {}, true}));
    EXPECT_EQ(report.typeTree, Strings{"public.plain-text"});
    ASSERT_EQ(report.claimants.size(), 1u);
    EXPECT_EQ(report.claimants[0].record.bundleID, "com.text");
}

TEST_F(DiagnosisWorld, WithoutAFileNoExtensionBundleIsReadOnlyEachAppsNameOnce) {
    files->add("/Applications/Mark.app/Contents/Info.plist",
               "<plist version=\"1.0\"><dict><key>CFBundleDisplayName</key><string>Marked Up</string></dict></plist>");
    const QLDiagnosisReport report = diagnoseNow(std::nullopt, host(listing, {{}, {}, true}));
    std::vector<std::string> read = files->pathsRead();
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (Strings{"/Applications/Mark.app/Contents/Info.plist", "/Applications/Png.app/Contents/Info.plist",
                             "/Applications/Text.app/Contents/Info.plist"}));
    ASSERT_EQ(report.records.size(), 3u);
    EXPECT_EQ(report.records[0].appName, "Text");  // no Info.plist: the folder's name
    EXPECT_EQ(report.records[1].appName, "Marked Up");
}

TEST_F(DiagnosisWorld, WithAFileTheClaimantsCarryTheirAppsNames) {
    files->add("/Applications/Mark.app/Contents/Info.plist",
               "<plist version=\"1.0\"><dict><key>CFBundleName</key><string>Mark</string></dict></plist>");
    const QLDiagnosisReport report = diagnoseNow(file, host(listing, {{}, {}, true}));
    ASSERT_FALSE(report.claimants.empty());
    for (const QLClaimant& claimant : report.claimants) EXPECT_TRUE(claimant.record.appName) << claimant.record.bundleID;
    EXPECT_EQ(report.claimants.front().record.appName, "Mark");
    EXPECT_EQ(probe->seenRecords, report.records);
}

// A probe that lets its preview settle: it notes what the diagnosis had worked out when the
// preview opened, runs the diagnosis's own work, and notes it again when it reads processes.
class SettlingProbe final : public ActiveHandlerProbing {
public:
    SettlingProbe(const MemoryFiles& files, ActiveHandlerProbeResult answer) : files_(files), answer_(std::move(answer)) {}
    ActiveHandlerProbeResult probe(const std::string&, const std::vector<QLExtensionRecord>&,
                                   const Cancellation&) override {
        ADD_FAILURE() << "a settling probe is asked to settle";
        return answer_;
    }
    ActiveHandlerProbeResult probeWhileSettling(const std::string&, const std::vector<QLExtensionRecord>& records,
                                                const Cancellation&, const std::function<void()>& whileSettling) override {
        atOpen = {records.size(), files_.reads()};
        whileSettling();
        atRead = {records.size(), files_.reads()};
        seenRecords = records;
        return answer_;
    }
    struct Seen {
        std::size_t records = 0, bundleReads = 0;
    };
    Seen atOpen, atRead;
    std::vector<QLExtensionRecord> seenRecords;

private:
    const MemoryFiles& files_;
    ActiveHandlerProbeResult answer_;
};

TEST_F(DiagnosisWorld, TheDiagnosisWorksWhileThePreviewSettles) {
    const ActiveHandlerProbeResult seen{{"com.text"}, {"/w/Applications/Text.app/Contents/PlugIns/P.appex/P"}, true};
    auto settling = std::make_shared<SettlingProbe>(*files, seen);
    const QLDiagnosisReport report = diagnoseNow(file, {std::make_shared<FakeListing>(listing), settling, files, types});
    // The listing ran before the preview opened; its records, the bundles and the claimants
    // were worked out after, before the process list was read.
    EXPECT_EQ(report.rawPluginkit, listing);
    EXPECT_EQ(settling->atOpen.records, 0u);
    EXPECT_EQ(settling->atOpen.bundleReads, 0u);
    EXPECT_EQ(settling->atRead.records, 3u);
    EXPECT_GT(settling->atRead.bundleReads, 0u);
    EXPECT_EQ(settling->seenRecords, report.records);
    // The same report as a probe that settles nothing gives.
    const QLDiagnosisReport plain = diagnoseNow(file, host(listing, seen));
    EXPECT_EQ(report.claimants, plain.claimants);
    EXPECT_EQ(report.typeTree, plain.typeTree);
    EXPECT_EQ(report.verdict, plain.verdict);
    EXPECT_EQ(report.activeHandler, plain.activeHandler);
}

TEST_F(DiagnosisWorld, ATaskCompletesOnceOffTheCallingThread) {
    std::promise<QLDiagnosisReport> delivered;
    std::atomic<int> calls{0};
    const auto task = DiagnosisTask::start(file, host(listing, {{}, {}, true}), [&](QLDiagnosisReport report) {
        ++calls;
        delivered.set_value(std::move(report));
    });
    const QLDiagnosisReport report = delivered.get_future().get();
    EXPECT_EQ(report.claimants.size(), 2u);
    EXPECT_NE(probe->thread, std::this_thread::get_id());
    ASSERT_TRUE(cancelAllDiagnoses(std::chrono::seconds(10)));
    EXPECT_TRUE(task->isFinished());
    EXPECT_EQ(calls, 1);
}

// A probe that holds the diagnosis until the test lets it go, whatever the cancellation.
class HeldProbe final : public ActiveHandlerProbing {
public:
    ActiveHandlerProbeResult probe(const std::string&, const std::vector<QLExtensionRecord>&,
                                   const Cancellation& cancellation) override {
        started.set_value();
        release.get_future().wait();
        sawCancellation = cancellation.isCancelled();
        return {{}, {}, true};
    }
    std::promise<void> started, release;
    std::atomic<bool> sawCancellation{false};
};

TEST_F(DiagnosisWorld, ADroppedTaskNeverWaitsAndNeverCompletes) {
    auto held = std::make_shared<HeldProbe>();
    auto sentinel = std::make_shared<int>(0);
    std::atomic<bool> completed{false};
    auto task = DiagnosisTask::start(file, {std::make_shared<FakeListing>(listing), held, files, types},
                                     [&completed, sentinel](QLDiagnosisReport) { completed = true; });
    held->started.get_future().wait();
    // Were dropping to wait for the worker, this would never return: the probe is held.
    task.reset();
    EXPECT_FALSE(cancelAllDiagnoses(std::chrono::milliseconds(20)));
    held->release.set_value();
    ASSERT_TRUE(cancelAllDiagnoses(std::chrono::seconds(10)));
    EXPECT_TRUE(held->sawCancellation);
    EXPECT_FALSE(completed);
    // The completion and what it holds were released by the worker.
    EXPECT_EQ(sentinel.use_count(), 1);
}

TEST_F(DiagnosisWorld, CancelAllReachesEveryRunningTask) {
    std::vector<std::shared_ptr<HeldProbe>> probes;
    std::vector<std::unique_ptr<DiagnosisTask>> tasks;
    std::atomic<int> completions{0};
    for (int i = 0; i < 3; ++i) {
        probes.push_back(std::make_shared<HeldProbe>());
        tasks.push_back(DiagnosisTask::start(file, {std::make_shared<FakeListing>(listing), probes.back(), files, types},
                                             [&completions](QLDiagnosisReport) { ++completions; }));
        probes.back()->started.get_future().wait();
    }
    // Cancels all three, which cannot stop while their probes are held.
    EXPECT_FALSE(cancelAllDiagnoses(std::chrono::milliseconds(20)));
    for (auto& held : probes) held->release.set_value();
    ASSERT_TRUE(cancelAllDiagnoses(std::chrono::seconds(10)));
    // Each was cancelled while its probe ran, so none completes; the handles may still live.
    for (const auto& held : probes) EXPECT_TRUE(held->sawCancellation);
    EXPECT_EQ(completions, 0);
    for (const auto& task : tasks) EXPECT_TRUE(task->isFinished());
}

}  // namespace
}  // namespace tessamir

namespace tessamir {
namespace {

class FakeGenerators final : public GeneratorListing {
public:
    explicit FakeGenerators(Expected<std::string> answer) : answer_(std::move(answer)) {}
    Expected<std::string> listGenerators() override { return answer_; }

private:
    Expected<std::string> answer_;
};

TEST_F(DiagnosisWorld, WithoutTheProbeNoPreviewIsOpenedAndTheVerdictHasNoServingSentence) {
    DiagnosisHost noProbe = host(listing, {{"com.mark"}, {}, true});
    noProbe.probe = nullptr;
    const QLDiagnosisReport report = diagnoseNow(file, noProbe);
    EXPECT_EQ(probe->calls, 0);
    EXPECT_FALSE(report.activeHandler);
    EXPECT_EQ(report.claimants.size(), 2u);
    EXPECT_EQ(report.verdict, composeVerdict(report.claimants, {}));
    EXPECT_TRUE(report.generators.empty());
    EXPECT_FALSE(report.generatorsError) << "generators not asked for";
}

TEST_F(DiagnosisWorld, GeneratorsOfTheTypeTreeMostSpecificFirst) {
    DiagnosisHost withGenerators = host(listing, {{}, {}, true});
    withGenerators.generators = std::make_shared<FakeGenerators>(std::string(
        "plugins:\n"
        "  public.data -> /Library/QuickLook/Data.qlgenerator (1)\n"
        "  public.zip-archive -> /Library/QuickLook/Zip.qlgenerator (2)\n"
        "  net.daringfireball.markdown -> /Library/QuickLook/Mark (2).qlgenerator (3 - loaded)\n"));
    const QLDiagnosisReport report = diagnoseNow(file, withGenerators);
    ASSERT_EQ(report.generators.size(), 2u);
    EXPECT_EQ(report.generators[0].generator.path, "/Library/QuickLook/Mark (2).qlgenerator");
    EXPECT_EQ(report.generators[0].matchDepth, 0u);
    EXPECT_EQ(report.generators[1].generator.type, "public.data");
    EXPECT_EQ(report.generators[1].matchDepth, 3u);
    EXPECT_FALSE(report.generatorsError);
}

TEST_F(DiagnosisWorld, LevelsAndOtherDeclarationsComeFromTheHostsTypes) {
    // Markdown declared as plain text and as data directly: data is one step away, not three.
    types->parentLists = {{"net.daringfireball.markdown", {"public.plain-text", "public.data"}},
                          {"public.plain-text", {"public.text"}},
                          {"public.text", {"public.data", "public.content"}},
                          {"public.data", {"public.item"}}};
    types->others = {{file, {{"com.example.md", "Example.app"}}}, {"/Users/me/gone.md", {{"com.x", "X.app"}}}};
    DiagnosisHost withGenerators = host(listing, {{}, {}, true});
    withGenerators.generators =
        std::make_shared<FakeGenerators>(std::string("  public.data -> /Library/QuickLook/Data.qlgenerator (1)\n"));
    const QLDiagnosisReport report = diagnoseNow(file, withGenerators);
    EXPECT_EQ(report.typeLevels, (std::vector<std::size_t>{0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(report.otherDeclarations, (std::vector<OtherDeclaration>{{"com.example.md", "Example.app"}}));
    ASSERT_EQ(report.generators.size(), 1u);
    EXPECT_EQ(report.generators[0].matchDepth, 1u);
    // A file without a type has no other declarations either.
    EXPECT_TRUE(diagnoseNow("/Users/me/gone.md", host(listing, {{}, {}, true})).otherDeclarations.empty());
}

TEST_F(DiagnosisWorld, FailingGeneratorListingIsANoteNotAFailure) {
    DiagnosisHost withGenerators = host(listing, {{"com.mark"}, {}, true});
    withGenerators.generators = std::make_shared<FakeGenerators>(Error{"QuickLookGenerators", 1, "no plug-ins"});
    const QLDiagnosisReport report = diagnoseNow(file, withGenerators);
    EXPECT_TRUE(report.generators.empty());
    EXPECT_EQ(report.generatorsError, "no plug-ins");
    EXPECT_EQ(report.claimants.size(), 2u);
    EXPECT_TRUE(report.activeHandler);
    EXPECT_FALSE(report.fetchError);
}

}  // namespace
}  // namespace tessamir
