// The Repair screen's state and actions on the demo world's real listing, content types and
// defaults store, with a probe the test controls and, where a repair must fail, recorded tools.

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "GuiTestSupport.h"
#include "system/host/SettingsOpener.h"
#include "RecordingWorkspace.h"
#include "gui/repair/ClaimantTable.h"
#include "gui/shell/MainWindow.h"
#include "gui/repair/RepairView.h"
#include "gui/repair/ReportView.h"
#include "gui/shell/TessamirApp.h"
#include "tests/system/RecordingRepairTools.h"
#include "tests/support/SavedSnapshot.h"
#include "engine/DiagnosisTask.h"
#include "engine/Inventory.h"
#include "engine/RepairPlan.h"
#include "engine/text/ReportText.h"
#include "system/HostServices.h"
#include "system/repair/RepairSnapshot.h"

namespace tessamir {
namespace {

using namespace guitest;
using testing::RecordingRepairTools;

using namespace testing::demo;

class RepairScreenTest : public DialogSeams {
public:
    DemoWorld world;
    std::shared_ptr<ControlledProbe> probe = std::make_shared<ControlledProbe>();
    std::shared_ptr<RecordingRepairTools> tools = std::make_shared<RecordingRepairTools>();

    Services services(bool recordedTools = false) {
        Services s = servicesWithProbe(world.root(), probe);
        if (recordedTools) s.repairTools = tools;
        return s;
    }

    static bool diagnosed(RepairScreen& screen) {
        return waitUntil([&] { return !screen.isDiagnosing(); });
    }

    // The screen has taken notes.md and its diagnosis has ended.
    bool notesDiagnosed(RepairScreen& screen) {
        screen.takeFile(world.document("notes.md"));
        return diagnosed(screen);
    }

    // notes.md diagnosed, claimant selected and the Prefer sheet open for it, as the user
    // gets there: through the Prefer button.
    ::testing::AssertionResult sheetOpenFor(RepairView& view, const std::string& claimant) {
        if (!notesDiagnosed(view.screen())) return ::testing::AssertionFailure() << "the diagnosis did not end";
        view.screen().selectClaimant(claimant);
        view.preferButton()->click();
        if (!view.preferSheet()) return ::testing::AssertionFailure() << "no Prefer sheet for " << claimant;
        return ::testing::AssertionSuccess();
    }

    // A Peek-ignored snapshot stored by an earlier repair, then a view with notes.md diagnosed
    // and Undo enabled for it.
    const QLRepairSnapshot stored{1.0, {{kPeek, QLRegistrationState::ignored}}};
    std::optional<Services> undoServices;
    ::testing::AssertionResult undoReady(std::unique_ptr<RepairView>& view) {
        undoServices = services(true);
        saveLastSnapshot(*undoServices->defaults, stored);
        view = std::make_unique<RepairView>(*undoServices);
        if (!notesDiagnosed(view->screen())) return ::testing::AssertionFailure() << "the diagnosis did not end";
        if (!waitUntil([&] { return view->undoButton()->isEnabled(); }))
            return ::testing::AssertionFailure() << "Undo was not enabled";
        return ::testing::AssertionSuccess();
    }

    static std::vector<std::string> claimantIDs(const RepairScreen& screen) {
        std::vector<std::string> ids;
        for (const auto& c : screen.report()->claimants) ids.push_back(c.record.bundleID);
        return ids;
    }
};

TEST_F(RepairScreenTest, StartsWithTheNineFieldsAtTheirInitialValues) {
    RepairScreen screen(services());
    EXPECT_FALSE(screen.fileURL());
    EXPECT_FALSE(screen.report());
    EXPECT_FALSE(screen.isDiagnosing());
    EXPECT_FALSE(screen.isDropTargeted());
    EXPECT_FALSE(screen.selectedClaimantID());
    EXPECT_FALSE(screen.showPreferSheet());
    EXPECT_FALSE(screen.undoSnapshot());
    EXPECT_FALSE(screen.errorMessage());
    EXPECT_FALSE(screen.copiedFeedback());
}

TEST_F(RepairScreenTest, TheResultAreaShowsPlaceholderThenProgressThenTheReportWhichStaysDuringTheNextRun) {
    RepairView view(services());
    EXPECT_EQ(view.resultArea(), view.placeholderLabel());

    const std::string notes = world.document("notes.md");
    probe->hold(notes);
    view.screen().takeFile(notes);
    EXPECT_TRUE(view.screen().isDiagnosing());
    EXPECT_EQ(view.resultArea(), view.progressPage());
    probe->release(notes);
    ASSERT_TRUE(diagnosed(view.screen()));
    EXPECT_EQ(view.resultArea(), view.reportView());

    const std::string readme = world.document("readme.txt");
    probe->hold(readme);
    view.screen().takeFile(readme);
    EXPECT_EQ(view.resultArea(), view.reportView());
    EXPECT_EQ(view.screen().report()->fileURL, notes);  // the old report, until the new one arrives
    probe->release(readme);
    ASSERT_TRUE(diagnosed(view.screen()));
    EXPECT_EQ(view.screen().report()->fileURL, readme);
}

TEST_F(RepairScreenTest, TheNewestRunWinsAndTheScreenStaysBusyUntilItEnds) {
    RepairScreen screen(services());
    const std::string older = world.document("notes.md");
    const std::string newer = world.document("readme.txt");
    probe->hold(older);
    probe->hold(newer);
    screen.takeFile(older);
    screen.takeFile(newer);
    probe->release(older);
    settle();
    waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(screen.isDiagnosing());
    EXPECT_FALSE(screen.report());
    probe->release(newer);
    ASSERT_TRUE(diagnosed(screen));
    EXPECT_EQ(screen.report()->fileURL, newer);
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(screen.report()->fileURL, newer);
}

TEST_F(RepairScreenTest, AnOlderRunEndingAfterTheNewerOneNeverReplacesItsReport) {
    RepairScreen screen(services());
    const std::string older = world.document("notes.md");
    const std::string newer = world.document("readme.txt");
    probe->hold(older);
    screen.takeFile(older);
    screen.takeFile(newer);
    ASSERT_TRUE(diagnosed(screen));
    EXPECT_EQ(screen.report()->fileURL, newer);
    probe->release(older);
    waitUntil([] { return false; }, 150ms);
    EXPECT_EQ(screen.report()->fileURL, newer);
    EXPECT_FALSE(screen.isDiagnosing());
}

TEST_F(RepairScreenTest, AWindowClosedWhileItsDiagnosisRunsDropsTheReportAndLeavesNoWorker) {
    const std::string notes = world.document("notes.md");
    probe->hold(notes);
    {
        TessamirApp app(services());
        MainWindow* window = app.newWindow();
        window->diagnoseFile(QString::fromStdString(notes));
        window->close();
        settle();
    }
    probe->release(notes);
    settle();
    EXPECT_TRUE(cancelAllDiagnoses(5s));
    settle();
}

TEST_F(RepairScreenTest, ANewFileClearsTheSelectionAndARediagnosisKeepsIt) {
    RepairScreen screen(services());
    ASSERT_TRUE(notesDiagnosed(screen));
    screen.selectClaimant(kHighland);
    ASSERT_TRUE(screen.selectedClaimant());

    screen.refresh();
    ASSERT_TRUE(diagnosed(screen));
    EXPECT_EQ(screen.selectedClaimantID(), kHighland);
    EXPECT_TRUE(screen.canPrefer());

    screen.takeFile(world.document("readme.txt"));
    EXPECT_FALSE(screen.selectedClaimantID());
    EXPECT_FALSE(screen.canPrefer());
}

TEST_F(RepairScreenTest, TheTableFollowsTheSelectionBothWays) {
    RepairView view(services());
    ASSERT_TRUE(notesDiagnosed(view.screen()));
    ClaimantTable* table = view.reportView()->table();
    table->selectRow(1);
    EXPECT_EQ(view.screen().selectedClaimantID(), claimantIDs(view.screen())[1]);
    EXPECT_TRUE(view.preferButton()->isEnabled());

    view.screen().refresh();
    ASSERT_TRUE(diagnosed(view.screen()));
    EXPECT_EQ(table->selectedID(), claimantIDs(view.screen())[1]);

    table->clearSelection();
    EXPECT_FALSE(view.screen().selectedClaimantID());
    EXPECT_FALSE(view.preferButton()->isEnabled());
}

struct ButtonsContext {
    DemoWorld& world;
    ControlledProbe& probe;
    RepairScreen& screen;
    std::string notes() const { return world.document("notes.md"); }
    void diagnosed() const { waitUntil([&] { return !screen.isDiagnosing(); }); }
};

struct ButtonsCase {
    const char* situation;
    std::function<void(const ButtonsContext&)> arrange;
    bool prefer, undo, refresh, copy;
};

TEST_F(RepairScreenTest, TheEnabledRulesOfTheActionBar) {
    const std::vector<ButtonsCase> cases = {
        {"fresh", [](const ButtonsContext&) {}, false, false, true, false},
        {"first diagnosis running",
         [](const ButtonsContext& c) {
             c.probe.hold(c.notes());
             c.screen.takeFile(c.notes());
         },
         false, false, false, false},
        {"report, nothing selected",
         [](const ButtonsContext& c) {
             c.screen.takeFile(c.notes());
             c.diagnosed();
         },
         false, false, true, true},
        {"report, a row selected",
         [](const ButtonsContext& c) {
             c.screen.takeFile(c.notes());
             c.diagnosed();
             c.screen.selectClaimant(kNova);
         },
         true, false, true, true},
        {"selected bundle ID not among the claimants",
         [](const ButtonsContext& c) {
             c.screen.takeFile(c.notes());
             c.diagnosed();
             c.screen.selectClaimant("com.example.elsewhere");
         },
         false, false, true, true},
        {"a later diagnosis running over a report",
         [](const ButtonsContext& c) {
             c.screen.takeFile(c.notes());
             c.diagnosed();
             c.probe.hold(c.notes());
             c.screen.refresh();
         },
         false, false, false, true},
        {"after a Prefer",
         [](const ButtonsContext& c) {
             c.screen.takeFile(c.notes());
             c.diagnosed();
             c.screen.selectClaimant(kPeek);
             c.screen.requestPrefer();
             c.screen.confirmPrefer(*c.screen.selectedClaimant());
             changeDone(c.screen);
             c.diagnosed();
         },
         true, true, true, true},
    };
    for (const ButtonsCase& c : cases) {
        SCOPED_TRACE(c.situation);
        DemoWorld caseWorld;  // every case on a world of its own
        auto caseProbe = std::make_shared<ControlledProbe>();
        Services s = servicesWithProbe(caseWorld.root(), caseProbe);
        s.repairTools = std::make_shared<RecordingRepairTools>();
        RepairView view(s);
        c.arrange(ButtonsContext{caseWorld, *caseProbe, view.screen()});
        EXPECT_EQ(view.preferButton()->isEnabled(), c.prefer);
        EXPECT_EQ(view.undoButton()->isEnabled(), c.undo);
        EXPECT_EQ(view.refreshButton()->isEnabled(), c.refresh);
        EXPECT_TRUE(view.settingsButton()->isEnabled());
        EXPECT_EQ(view.copyButton()->isEnabled(), c.copy);
        caseProbe->release(caseWorld.document("notes.md"));
        waitUntil([&] { return !view.screen().isDiagnosing(); });
    }
}

TEST_F(RepairScreenTest, RefreshDoesNothingWithoutAFile) {
    RepairScreen screen(services());
    screen.refresh();
    EXPECT_FALSE(screen.isDiagnosing());
    EXPECT_EQ(probe->probes(), 0);
}

// Where the workspace finds nothing to open (Linux has no System Settings), the window says
// so in the words of the command line; where it opens the pane, nothing is said.
TEST_F(RepairScreenTest, OpenSystemSettingsOpensThePaneOrSaysInAnAlertThatNothingIsThere) {
    {
        RepairView view(services());
        view.settingsButton()->click();
        EXPECT_EQ(view.screen().errorMessage(), std::string(kExtensionSettingsUnavailable));
        settle();
        ASSERT_TRUE(MessageBox::lastShown());
        EXPECT_EQ(MessageBox::lastShown()->title, QStringLiteral("Tessamir"));
        EXPECT_EQ(MessageBox::lastShown()->text, QString::fromUtf8(kExtensionSettingsUnavailable.data()));
        EXPECT_FALSE(view.screen().errorMessage());  // the alert dismissed it
    }
    MessageBox::resetSeam();
    MessageBox::setAnsweredWithoutShowing(true);
    Services opening = services();
    auto workspace = std::make_shared<testing::RecordingWorkspace>();
    opening.workspace = workspace;
    RepairView view(opening);
    view.settingsButton()->click();
    EXPECT_FALSE(view.screen().errorMessage());
    EXPECT_EQ(workspace->opened.size(), 1u);
    settle();
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

TEST_F(RepairScreenTest, PreferThroughTheSheetElectsTheChosenIgnoresItsPeersAndDiagnosesAgain) {
    RepairView view(services(true));
    ASSERT_TRUE(sheetOpenFor(view, kHighland));
    ASSERT_TRUE(view.screen().showPreferSheet());
    PreferSheet* sheet = view.preferSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    const int probesBefore = probe->probes();
    probe->hold(world.document("notes.md"));  // the diagnosis after the repair waits, to be seen
    sheet->confirmButton()->click();
    ASSERT_TRUE(changeDone(view.screen()));
    EXPECT_FALSE(view.screen().showPreferSheet());
    settle();
    EXPECT_FALSE(view.preferSheet());

    // Inkwell's two copies are one identifier, ignored once; Highland itself is not among the peers.
    using testing::ignoreCommand;
    using testing::useCommand;
    const std::vector<testing::ToolCommand> expected = {ignoreCommand(kInkwell),
                                                        ignoreCommand(kNova),    ignoreCommand(kPeek),
                                                        useCommand(kHighland),   testing::kKillallCommand,
                                                        testing::kCacheResetCommand};
    EXPECT_EQ(tools->commands, expected);
    ASSERT_TRUE(view.screen().undoSnapshot());
    EXPECT_EQ(loadLastSnapshot(*services().defaults), view.screen().undoSnapshot());
    EXPECT_TRUE(view.screen().isDiagnosing());
    probe->release(world.document("notes.md"));
    ASSERT_TRUE(diagnosed(view.screen()));
    EXPECT_GT(probe->probes(), probesBefore);
    EXPECT_EQ(view.screen().selectedClaimantID(), kHighland);
}

TEST_F(RepairScreenTest, CancelClosesTheSheetAndChangesNothingElse) {
    RepairView view(services(true));
    ASSERT_TRUE(sheetOpenFor(view, kNova));
    view.preferSheet()->cancelButton()->click();
    settle();
    EXPECT_FALSE(view.screen().showPreferSheet());
    EXPECT_FALSE(view.preferSheet());
    EXPECT_TRUE(tools->commands.empty());
    EXPECT_FALSE(view.screen().undoSnapshot());
    EXPECT_EQ(view.screen().selectedClaimantID(), kNova);
}

TEST_F(RepairScreenTest, ASingleClaimantHasNoPeersAndConfirmStillElectsIt) {
    RepairView view(services(true));
    view.screen().takeFile(world.document("data.tsv"));
    ASSERT_TRUE(diagnosed(view.screen()));
    ASSERT_EQ(claimantIDs(view.screen()), std::vector<std::string>{kTabula});
    view.screen().selectClaimant(kTabula);
    view.preferButton()->click();
    ASSERT_TRUE(view.preferSheet());
    EXPECT_FALSE(view.preferSheet()->peersArea());
    view.preferSheet()->confirmButton()->click();
    ASSERT_TRUE(changeDone(view.screen()));
    const std::vector<testing::ToolCommand> expected = {testing::useCommand(kTabula), testing::kKillallCommand,
                                                        testing::kCacheResetCommand};
    EXPECT_EQ(tools->commands, expected);
}

TEST_F(RepairScreenTest, TwoCopiesOfTheChosenBundleIDAreNeitherOfThemPeers) {
    RepairScreen screen(services());
    ASSERT_TRUE(notesDiagnosed(screen));
    std::vector<std::string> peers;
    for (const auto& p : screen.peersOf(kInkwell)) peers.push_back(p.bundleID);
    EXPECT_EQ(peers, (std::vector<std::string>{kHighland, kNova, kPeek}));
}

TEST_F(RepairScreenTest, AFailingPreferAlertsAndNeitherDiagnosesNorChangesUndo) {
    RepairView view(services(true));
    tools->failElection(1, Error{"RepairApplicator", 1, "pluginkit: no such plug-in"});
    ASSERT_TRUE(sheetOpenFor(view, kHighland));
    const int probesBefore = probe->probes();
    view.preferSheet()->confirmButton()->click();
    ASSERT_TRUE(changeDone(view.screen()));
    EXPECT_FALSE(view.screen().isDiagnosing());
    EXPECT_FALSE(view.screen().undoSnapshot());
    ASSERT_TRUE(waitUntil([] { return MessageBox::lastShown().has_value(); }));
    EXPECT_EQ(MessageBox::lastShown()->title, QStringLiteral("Tessamir"));
    EXPECT_EQ(MessageBox::lastShown()->text, QStringLiteral("Couldn't apply repair: pluginkit: no such plug-in"));
    EXPECT_EQ(MessageBox::lastShown()->buttons, QStringList{QStringLiteral("OK")});
    EXPECT_FALSE(view.screen().errorMessage());  // OK dismissed it
    EXPECT_EQ(probe->probes(), probesBefore);
}

TEST_F(RepairScreenTest, APreferFailingHalfWayLeavesItsStoredSnapshotForUndoAndDiagnosesAgain) {
    RepairView view(services(true));
    tools->failElection(3, Error{"RepairApplicator", 1, "pluginkit: busy"});
    ASSERT_TRUE(sheetOpenFor(view, kHighland));
    const int probesBefore = probe->probes();
    view.preferSheet()->confirmButton()->click();
    ASSERT_TRUE(changeDone(view.screen()));
    ASSERT_TRUE(view.screen().undoSnapshot());
    EXPECT_TRUE(view.undoButton()->isEnabled());
    ASSERT_TRUE(waitUntil([] { return MessageBox::lastShown().has_value(); }));
    EXPECT_TRUE(MessageBox::lastShown()->text.startsWith(QStringLiteral("Couldn't apply repair: pluginkit: busy")));
    // The report no longer told the truth (two peers are ignored now): it was made again.
    ASSERT_TRUE(diagnosed(view.screen()));
    EXPECT_GT(probe->probes(), probesBefore);
}

TEST_F(RepairScreenTest, AFailingUndoAlertsAndKeepsUndoEnabled) {
    std::unique_ptr<RepairView> shown;
    ASSERT_TRUE(undoReady(shown));
    RepairView& view = *shown;
    tools->failElection(1, Error{kToolRunErrorDomain, ETIMEDOUT, "pluginkit: denied"});  // stopped: tried again later
    const int probesBefore = probe->probes();
    view.undoButton()->click();
    ASSERT_TRUE(changeDone(view.screen()));
    EXPECT_EQ(view.screen().undoSnapshot(), stored);
    EXPECT_TRUE(view.undoButton()->isEnabled());
    EXPECT_FALSE(view.screen().isDiagnosing());
    ASSERT_TRUE(waitUntil([] { return MessageBox::lastShown().has_value(); }));
    EXPECT_EQ(MessageBox::lastShown()->text, QStringLiteral("Couldn't undo repair: pluginkit: denied"));
    EXPECT_EQ(probe->probes(), probesBefore);
}

TEST_F(RepairScreenTest, UndoRestoresClearsTheSnapshotAndDiagnosesAgain) {
    std::unique_ptr<RepairView> shown;
    ASSERT_TRUE(undoReady(shown));
    RepairView& view = *shown;
    probe->hold(world.document("notes.md"));  // the diagnosis after the undo waits, to be seen
    view.undoButton()->click();
    ASSERT_TRUE(changeDone(view.screen()));
    EXPECT_FALSE(view.screen().undoSnapshot());
    EXPECT_FALSE(view.undoButton()->isEnabled());
    EXPECT_FALSE(loadLastSnapshot(*undoServices->defaults));
    EXPECT_EQ(tools->commands.front(), testing::electionCommand("ignore", kPeek));
    EXPECT_TRUE(view.screen().isDiagnosing());
    probe->release(world.document("notes.md"));
    ASSERT_TRUE(diagnosed(view.screen()));
}

TEST_F(RepairScreenTest, ARepairThatCouldNotBeSavedSaysUndoLastsOnlyUntilQuitting) {
    // The defaults file's folder cannot be made: a plain file stands where it would go.
    Services s = services(true);
    const std::filesystem::path folder = std::filesystem::path(s.defaults->file()).parent_path();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder.parent_path());
    simtest::writeFile(folder.string(), "not a folder");
    RepairView view(s);
    ASSERT_TRUE(sheetOpenFor(view, kNova));
    MessageBox::setNextAnswer(QMessageBox::DestructiveRole);  // asked first: Apply
    view.preferSheet()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return MessageBox::shown().size() >= 1 && !view.screen().isChanging(); }));
    ASSERT_TRUE(changeDone(view.screen()));
    EXPECT_TRUE(view.undoButton()->isEnabled());  // in memory, for this run
    ASSERT_TRUE(waitUntil([] { return MessageBox::lastShown().has_value(); }));
    EXPECT_TRUE(MessageBox::lastShown()->text.contains(QStringLiteral("only until Tessamir quits")))
        << MessageBox::lastShown()->text.toStdString();
    ASSERT_TRUE(diagnosed(view.screen()));
}

TEST_F(RepairScreenTest, ADamagedDefaultsFileSetAsideIsToldOnceAfterTheRepair) {
    Services s = services(true);
    std::filesystem::create_directories(std::filesystem::path(s.defaults->file()).parent_path());
    simtest::writeFile(s.defaults->file(), "this is not a property list");
    RepairView view(s);
    ASSERT_TRUE(sheetOpenFor(view, kNova));
    view.preferSheet()->confirmButton()->click();
    ASSERT_TRUE(changeDone(view.screen()));
    ASSERT_TRUE(waitUntil([] { return MessageBox::lastShown().has_value(); }));
    EXPECT_FALSE(MessageBox::lastShown()->text.isEmpty());
    EXPECT_FALSE(MessageBox::lastShown()->text.contains(QStringLiteral("only until Tessamir quits")));
    EXPECT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(loadLastSnapshot(*s.defaults), view.screen().undoSnapshot());
    ASSERT_TRUE(diagnosed(view.screen()));
}

TEST_F(RepairScreenTest, ANewDiagnosisClearsTheErrorMessage) {
    RepairScreen screen(services(true));
    ASSERT_TRUE(notesDiagnosed(screen));
    tools->failElection(1, Error{"RepairApplicator", 1, "boom"});
    screen.selectClaimant(kNova);
    screen.requestPrefer();
    screen.confirmPrefer(*screen.selectedClaimant());
    ASSERT_TRUE(changeDone(screen));
    ASSERT_TRUE(screen.errorMessage());
    screen.refresh();
    EXPECT_FALSE(screen.errorMessage());
}

// A listing of one fixed text, whatever is asked.
class FixedListing final : public ExtensionListing {
public:
    explicit FixedListing(std::string text) : text_(std::move(text)) {}
    Expected<std::string> listPreviewExtensions() override { return text_; }

private:
    std::string text_;
};

// The copied report ends with the listing, its line breaks of every kind gone from its ends
// and nothing escaped: the pasteboard takes the text as it is.
TEST_F(RepairScreenTest, TheCopiedReportTrimsTheListingsLineBreaksOfEveryKind) {
    const struct {
        std::string listing, shown;
    } cases[] = {
        {"+ a.b(1)\r\n", "+ a.b(1)"},
        {"\r\n+ a.b(1)\r\n- c.d(2)\r\n", "+ a.b(1)\r\n- c.d(2)"},
        {"\xC2\x85+ a.b(1)\xC2\x85", "+ a.b(1)"},
        {"\xE2\x80\xA8\xE2\x80\xA9+ a.b(1)\n\xE2\x80\xA9", "+ a.b(1)"},
        {"\v\f+ a.b(1)\f\v\n", "+ a.b(1)"},
        {"\n\r\n", ""},
        {" \t+ a.b(1)\t \n", " \t+ a.b(1)\t "},
    };
    for (const auto& c : cases) {
        Services s = services();
        s.pluginkit = std::make_shared<FixedListing>(c.listing);
        RepairView view(s);
        view.screen().takeFile(world.document("notes.md"));
        ASSERT_TRUE(diagnosed(view.screen()));
        view.copyButton()->click();
        const QString expected = QStringLiteral("Raw pluginkit output:\n") + QString::fromStdString(c.shown);
        EXPECT_TRUE(QApplication::clipboard()->text().endsWith(expected)) << c.shown;
    }
}

TEST_F(RepairScreenTest, TwoCopiesHalfASecondApartShowCopiedForOneAndAHalfSecondsFromTheFirst) {
    RepairView view(services());
    ASSERT_TRUE(notesDiagnosed(view.screen()));
    const QString expected = QString::fromStdString(renderReportText(*view.screen().report()));

    QElapsedTimer sinceFirst;
    view.copyButton()->click();
    sinceFirst.start();
    EXPECT_EQ(view.copyButton()->text(), QStringLiteral("Copied!"));
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    waitUntil([] { return false; }, 500ms);
    view.copyButton()->click();
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    EXPECT_EQ(view.copyButton()->text(), QStringLiteral("Copied!"));

    ASSERT_TRUE(waitUntil([&] { return !view.screen().copiedFeedback(); }, 5s));
    EXPECT_GE(sinceFirst.elapsed(), 1500);
    // A reset counted from the second press would come 1.5 s after it.
    EXPECT_LT(sinceSecond.elapsed(), 1500);
    EXPECT_EQ(view.copyButton()->text(), QStringLiteral("Copy report"));
    EXPECT_TRUE(view.copyButton()->isEnabled());
}

TEST_F(RepairScreenTest, TheSheetOfAClaimantThatWentAwaySaysSoAndOffersOnlyCancel) {
    RepairView view(services(true));
    ASSERT_TRUE(sheetOpenFor(view, kNova));
    ASSERT_TRUE(view.preferSheet()->confirmButton());

    // A diagnosis of the same path finishes while the sheet is up, and Nova no longer claims it.
    ASSERT_EQ(simtest::run(world.root() + "/usr/bin/pluginkit", {"-e", "ignore", "-i", kNova}).exitCode, 0);
    std::filesystem::remove_all(world.root() + "/Applications/Nova.app");
    view.screen().startDiagnosis(world.document("notes.md"));
    ASSERT_TRUE(diagnosed(view.screen()));
    settle();
    ASSERT_TRUE(view.screen().showPreferSheet());
    PreferSheet* sheet = view.preferSheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->confirmButton());
    EXPECT_TRUE(sheet->isVisible());
    bool saysSo = false;
    for (QLabel* label : sheet->findChildren<QLabel*>()) saysSo = saysSo || label->text() == chosenGoneText();
    EXPECT_TRUE(saysSo);
    sheet->cancelButton()->click();
    settle();
    EXPECT_FALSE(view.screen().showPreferSheet());
    EXPECT_TRUE(tools->commands.empty());
}

TEST_F(RepairScreenTest, TwoWindowsKeepTheirOwnScreens) {
    TessamirApp app(services());
    MainWindow* first = app.newWindow();
    MainWindow* second = app.newWindow();
    first->diagnoseFile(QString::fromStdString(world.document("notes.md")));
    EXPECT_TRUE(first->repairView()->screen().fileURL());
    EXPECT_FALSE(second->repairView()->screen().fileURL());
    EXPECT_FALSE(second->repairView()->screen().isDiagnosing());
    ASSERT_TRUE(diagnosed(first->repairView()->screen()));
    EXPECT_FALSE(second->repairView()->screen().report());
}

TEST_F(RepairScreenTest, AMissingFileIsStillDiagnosed) {
    RepairScreen screen(services());
    screen.takeFile(world.root() + "/no/such/file.md");
    ASSERT_TRUE(diagnosed(screen));
    ASSERT_TRUE(screen.report());
    EXPECT_EQ(screen.report()->fileURL, world.root() + "/no/such/file.md");
    EXPECT_TRUE(screen.report()->claimants.empty());
    EXPECT_FALSE(screen.report()->fetchError);
}

}  // namespace
}  // namespace tessamir
