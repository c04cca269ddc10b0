// Repairs and undos running beside a live window, on demo worlds whose stand-in tools wait
// at a gate the test opens: each step shows while its tool runs, nothing can start a second
// change, a closed window and a quit leave the change whole and undoable, and the command
// line's repairs and undos meet the window's through the one stored undo.

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

#include "ExtensionsTestSupport.h"
#include "tests/support/GatedTools.h"
#include "GuiTestSupport.h"
#include "gui/extensions/ExtensionRow.h"
#include "gui/extensions/ExtensionList.h"
#include "gui/extensions/ExtensionsView.h"
#include "gui/repair/DropZone.h"
#include "gui/repair/PreferSheet.h"
#include "gui/repair/RepairScreen.h"
#include "gui/repair/RepairView.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/TessamirApp.h"
#include "gui/widgets/StatusLine.h"
#include "tests/system/RecordingRepairTools.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SavedSnapshot.h"
#include "engine/Election.h"
#include "engine/Inventory.h"
#include "engine/text/ChangeText.h"
#include "system/HostServices.h"
#include "system/repair/ChangeRunner.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairSnapshot.h"

namespace tessamir {
namespace {

using namespace guitest;
using testing::GatedTools;

using namespace testing::demo;

ExtensionsView* extensionsOf(MainWindow* window) {
    return window->extensionsView();
}

class ChangeWorld : public DialogSeams {
protected:
    DemoWorld world;
    GatedTools tools{world.root()};
    std::shared_ptr<ControlledProbe> probe = std::make_shared<ControlledProbe>();

    std::unique_ptr<TessamirApp> launch() {
        return std::make_unique<TessamirApp>(servicesWithProbe(world.root(), probe));
    }

    // Every election state of the registry now, by bundle ID.
    std::map<std::string, QLRegistrationState> states() const {
        RealPlugInKitExecutor pluginkit{SystemRoot(world.root())};
        const auto listing = pluginkit.listPreviewExtensions();
        EXPECT_TRUE(listing.hasValue());
        std::map<std::string, QLRegistrationState> all;
        if (!listing) return all;
        const std::vector<QLExtensionRecord> records = parsePluginkitOutput(*listing);
        for (const QLExtensionRecord& record : records) all[record.bundleID] = *listedState(records, record.bundleID);
        return all;
    }

    // notes.md diagnosed in window, Highland selected and its Prefer confirmed: five
    // elections (both copies of Inkwell, Nova and Peek ignored, then Highland used).
    void preferHighland(MainWindow* window) {
        RepairScreen& screen = window->repairView()->screen();
        screen.takeFile(world.document("notes.md"));
        ASSERT_TRUE(waitUntil([&] { return !screen.isDiagnosing(); }));
        screen.selectClaimant(kHighland);
        screen.requestPrefer();
        ASSERT_TRUE(screen.showPreferSheet());
        screen.confirmPrefer(*screen.selectedClaimant());
    }
};

TEST_F(ChangeWorld, APreferShowsEachStepWhileItsToolRunsAndLetsNothingStartAnotherChange) {
    tools.slow("pluginkit", "0", true);
    const auto before = states();
    auto app = launch();
    MainWindow* window = app->newWindow();
    MainWindow* other = app->newWindow();
    RepairView* view = window->repairView();
    ExtensionsView* extensions = extensionsOf(window);
    preferHighland(window);
    ASSERT_TRUE(view->screen().isChanging());

    // One step per identifier: Inkwell's two copies are one election.
    const std::vector<std::string> expected = {
        electionStepText(Election::ignore, kInkwell, 1, 4), electionStepText(Election::ignore, kNova, 2, 4),
        electionStepText(Election::ignore, kPeek, 3, 4), electionStepText(Election::use, kHighland, 4, 4)};
    EXPECT_EQ(expected[1], "Ignoring com.panic.Nova.QuickLookPreviewExtension (2 of 4)…");
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        // The tool of step n is held at its gate: the window still turns and shows the step.
        const QString line = QString::fromStdString(expected[n - 1]);
        ASSERT_TRUE(waitUntil([&] { return view->changeStatus()->text() == line; })) << view->changeStatus()->text().toStdString();
        EXPECT_TRUE(view->changeStatus()->isVisibleTo(view));
        EXPECT_EQ(view->changeStatus()->accessibleName(), line);
        ASSERT_TRUE(waitUntil([&] { return tools.electionsStarted() == n; }));  // the step is told before its tool starts
        EXPECT_FALSE(view->preferButton()->isEnabled());
        EXPECT_FALSE(view->undoButton()->isEnabled());
        EXPECT_FALSE(view->refreshButton()->isEnabled());
        EXPECT_FALSE(view->dropZone()->chooseFileButton()->isEnabled());
        // The other screens wait for it: their Undo and Refresh are off, a change is refused.
        EXPECT_FALSE(extensions->refreshButton()->isEnabled());
        EXPECT_FALSE(extensions->undoButton()->isEnabled());
        EXPECT_FALSE(other->repairView()->refreshButton()->isEnabled());
        EXPECT_TRUE(extensions->changeStatus()->text().isEmpty());
        tools.open(n);
    }
    ASSERT_TRUE(changeDone(view->screen()));
    // The steps give way to what was done.
    EXPECT_EQ(view->changeStatus()->text().toStdString(),
              "Preferred Highland 2 (" + kHighland + ") for notes.md; 3 others ignored. Undo with Ctrl+Z.");
    EXPECT_TRUE(view->changeStatus()->isVisibleTo(view));
    ASSERT_TRUE(waitUntil([&] { return !view->screen().isDiagnosing(); }));
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    auto after = states();
    EXPECT_EQ(after[kHighland], QLRegistrationState::enabled);
    for (const std::string& peer : {kInkwell, kNova, kPeek}) EXPECT_EQ(after[peer], QLRegistrationState::ignored) << peer;

    // The undo runs the same way, and puts every state back.
    tools.openAll();
    ASSERT_TRUE(waitUntil([&] { return view->undoButton()->isEnabled(); }));
    view->undoButton()->click();
    EXPECT_TRUE(view->screen().isChanging());
    ASSERT_TRUE(changeDone(view->screen()));
    EXPECT_FALSE(view->screen().errorMessage());
    EXPECT_EQ(states(), before);
    EXPECT_TRUE(waitUntil([&] { return !other->repairView()->undoButton()->isEnabled() && other->repairView()->refreshButton()->isEnabled(); }));
}

// Where each widget is in its window.
std::vector<QRect> placesIn(QWidget* window, const std::vector<QWidget*>& widgets) {
    std::vector<QRect> places;
    for (QWidget* widget : widgets) places.emplace_back(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return places;
}

// The columns of a widget's picture that hold ink of its text colour: the first and one past
// the last, or {0, 0} when nothing is drawn.
std::pair<int, int> inkedColumns(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    const QColor ink = widget->palette().color(widget->foregroundRole());
    const QColor paper = widget->palette().color(QPalette::Window);
    const auto near = [](QRgb pixel, const QColor& c) {
        return std::abs(qRed(pixel) - c.red()) + std::abs(qGreen(pixel) - c.green()) + std::abs(qBlue(pixel) - c.blue());
    };
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QRgb pixel = image.pixel(x, y);
            if (near(pixel, ink) * 2 < near(pixel, paper)) {  // closer to the text than to the paper
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    if (first < 0) return {0, 0};
    const qreal scale = widget->devicePixelRatioF();
    return {int(first / scale), int((last + 1) / scale)};
}

// The running change's line has a row of its own, the screen's full width, at the default
// and the minimum size: it shows the whole step, or the step cut in the middle with "…",
// drawn from its start to its end; the buttons stand where they stood before, during and
// after the change.
TEST_F(ChangeWorld, TheProgressLineHasARowOfItsOwnAndNothingElseMoves) {
    tools.slow("pluginkit", "0", true);
    struct Case {
        const char* screen;
        QSize size;
    };
    // Each change undoes the one before: Prefer Highland ignores Peek, Use Peek uses it again.
    const Case cases[] = {{"Repair", {760, 560}}, {"Extensions", {760, 560}},
                          {"Repair", {640, 520}}, {"Extensions", {640, 520}}};
    int elections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " at " + std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
        auto app = launch();
        MainWindow* window = app->newWindow();
        window->resize(c.size);
        window->show();
        const bool repair = std::string(c.screen) == "Repair";
        RepairView* view = window->repairView();
        ExtensionsView* extensions = extensionsOf(window);
        if (!repair) {
            window->contentView()->setCurrentWidget(extensions);
            ASSERT_TRUE(waitUntil([&] { return !extensions->screen().isLoading() && !extensions->rows().empty(); }));
        }
        settle();
        QWidget* screen = repair ? static_cast<QWidget*>(view) : extensions;
        StatusLine* line = repair ? view->changeStatus() : extensions->changeStatus();
        const std::vector<QWidget*> buttons =
            repair ? std::vector<QWidget*>{view->preferButton(), view->undoButton(), view->refreshButton(),
                                           view->settingsButton(), view->copyButton()}
                   : std::vector<QWidget*>{extensions->undoButton(), extensions->refreshButton(), extensions->rowList()};
        const std::vector<QRect> before = placesIn(window, buttons);
        const QRect lineBefore(line->mapTo(window, QPoint(0, 0)), line->size());
        EXPECT_FALSE(line->isVisibleTo(screen));

        if (repair) {
            preferHighland(window);
        } else {
            const std::vector<QLExtensionRecord>& records = extensions->screen().records();
            const auto peek = std::find_if(records.begin(), records.end(), [](const QLExtensionRecord& r) { return r.bundleID == kPeek; });
            ASSERT_NE(peek, records.end());
            ASSERT_EQ(peek->state, QLRegistrationState::ignored);
            extensions->screen().applyElection(*peek, Election::use);
        }
        ASSERT_TRUE(waitUntil([&] { return !line->text().isEmpty(); }));
        settle();
        const QString step = line->text();
        EXPECT_TRUE(line->isVisibleTo(screen));
        EXPECT_EQ(placesIn(window, buttons), before) << "the buttons keep their places while the change runs";
        EXPECT_EQ(QRect(line->mapTo(window, QPoint(0, 0)), line->size()), lineBefore) << "its row was kept for it";
        // A row of its own: nothing beside it, the width of the screen less its margins.
        EXPECT_EQ(line->width(), screen->width() - 40);
        for (QWidget* button : buttons) {
            const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
            EXPECT_FALSE(place.intersects(lineBefore)) << button->accessibleName().toStdString();
        }
        // What is drawn: the whole step, or its start and end around "…", all of it inked.
        const QString shown = line->shownText();
        if (shown != step) {
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(step.startsWith(shown.left(shown.indexOf(QChar(0x2026))))) << shown.toStdString();
        }
        const int advance = line->fontMetrics().horizontalAdvance(shown);
        EXPECT_LE(advance, line->width());
        const auto [from, to] = inkedColumns(line);
        EXPECT_LE(from, 2) << "drawn from the line's start";
        EXPECT_NEAR(to, advance, 4) << "drawn to the end of " << shown.toStdString();
        EXPECT_EQ(line->toolTip(), step);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name), step);

        // Each election's gate opens as it is reached.
        ASSERT_TRUE(waitUntil([&] {
            for (int n = 1; n <= tools.electionsStarted(); ++n) tools.open(n);
            return repair ? !view->screen().isChanging() : !extensions->screen().isChanging();
        }, 30s));
        ASSERT_TRUE(repair ? changeDone(view->screen()) : changeDone(extensions->screen()));
        settle();
        // The step gives way to what was done, on the same row.
        EXPECT_TRUE(line->isVisibleTo(screen));
        EXPECT_TRUE(line->text().endsWith(QStringLiteral(". Undo with Ctrl+Z."))) << line->text().toStdString();
        EXPECT_EQ(placesIn(window, buttons), before) << "and after it";
        window->close();
        ++elections;
    }
    EXPECT_EQ(elections, 4);
}

TEST_F(ChangeWorld, ASecondChangeIsRefusedWithALineAndNeverInterleaved) {
    tools.slow("pluginkit", "0", true);
    auto app = launch();
    MainWindow* window = app->newWindow();
    MainWindow* other = app->newWindow();
    preferHighland(window);
    ASSERT_TRUE(waitUntil([&] { return tools.electionsStarted() == 1; }));

    ExtensionsScreen& extensions = extensionsOf(other)->screen();
    extensions.reload();
    ASSERT_TRUE(waitUntil([&] { return !extensions.isLoading(); }));
    ASSERT_FALSE(extensions.records().empty());
    extensions.applyElection(extensions.records().front(), Election::byDefault);
    ASSERT_TRUE(extensions.errorMessage());
    EXPECT_EQ(*extensions.errorMessage(), kChangeAlreadyRunning);
    EXPECT_FALSE(extensions.isChanging());

    tools.openAll();
    ASSERT_TRUE(changeDone(window->repairView()->screen()));
    EXPECT_EQ(tools.electionsStarted(), 4) << "the refused change ran nothing";
}

TEST_F(ChangeWorld, AWindowClosedWhileItsChangeRunsLetsItFinishAndDropsTheResult) {
    tools.slow("pluginkit", "0", true);
    const auto before = states();
    auto app = launch();
    MainWindow* window = app->newWindow();
    preferHighland(window);
    tools.open(1);
    ASSERT_TRUE(waitUntil([&] { return tools.electionsStarted() == 2; }));
    window->close();
    settle();
    EXPECT_TRUE(app->windows().isEmpty());
    tools.openAll();
    ASSERT_TRUE(app->services().changes->waitUntilIdle(30s));
    settle();
    EXPECT_EQ(tools.electionsStarted(), 4);
    EXPECT_EQ(states()[kHighland], QLRegistrationState::enabled);
    const auto stored = loadLastSnapshot(*app->services().defaults);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->states.at(kHighland), before.at(kHighland));
    EXPECT_EQ(stored->states.at(kNova), before.at(kNova));
}

TEST_F(ChangeWorld, QuittingHalfWayStopsBetweenTwoElectionsAndTheRepairStaysUndoableAfterARelaunch) {
    tools.slow("pluginkit", "0", true);
    const auto before = states();
    auto app = launch();
    preferHighland(app->newWindow());
    tools.open(1);
    ASSERT_TRUE(waitUntil([&] { return tools.electionsStarted() == 2; }));
    // The second election finishes only once the quit has asked the change to stop.
    std::shared_ptr<ChangeRunner> changes = app->services().changes;
    std::thread opener([&] {
        while (!changes->stopRequested()) std::this_thread::sleep_for(1ms);
        tools.open(2);
    });
    app->quit();
    opener.join();
    EXPECT_FALSE(changes->isRunning());
    app.reset();
    settle();
    EXPECT_EQ(tools.electionsStarted(), 2) << "no election after the stop";
    auto half = states();
    EXPECT_EQ(half[kInkwell], QLRegistrationState::ignored);
    EXPECT_EQ(half[kNova], QLRegistrationState::ignored);
    EXPECT_NE(before.at(kNova), QLRegistrationState::ignored);

    tools.openAll();
    app = launch();
    RepairView* view = app->newWindow()->repairView();
    ASSERT_TRUE(waitUntil([&] { return view->undoButton()->isEnabled(); }));
    view->undoButton()->click();
    ASSERT_TRUE(changeDone(view->screen()));
    EXPECT_FALSE(view->screen().errorMessage());
    EXPECT_EQ(states(), before);
}

// The command line changes the registry and the store between the window's own changes: the
// window's Undo follows the store, and its repairs record what is listed when they start.
TEST_F(ChangeWorld, CommandLineRepairsAndUndosMeetTheWindowsInOneHistory) {
    const auto initial = states();
    const auto cli = [&](std::vector<std::string> words) {
        words.insert(words.begin(), {"--system-root", world.root()});
        return simtest::run(TESSAMIR_CLI, words);
    };
    auto app = launch();
    MainWindow* window = app->newWindow();
    RepairView* view = window->repairView();
    view->screen().takeFile(world.document("notes.md"));
    ASSERT_TRUE(waitUntil([&] { return !view->screen().isDiagnosing(); }));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A repair from the command line: the window's Undo comes on and undoes it.
        ASSERT_EQ(cli({"prefer", kNova, world.document("notes.md"), "--yes"}).exitCode, 0);
        ASSERT_TRUE(waitUntil([&] { return view->undoButton()->isEnabled(); }));
        view->undoButton()->click();
        ASSERT_TRUE(changeDone(view->screen()));
        EXPECT_FALSE(view->screen().errorMessage());
        EXPECT_EQ(states(), initial);

        // A Peek change from the command line that the window has not diagnosed, then the
        // window's Prefer: its undo gives Peek back the state the command line left.
        const bool peekWasOn = initial.at(kPeek) == QLRegistrationState::enabled;
        ASSERT_EQ(cli({peekWasOn ? "ignore" : "use", kPeek, "--yes"}).exitCode, 0);
        const auto changedOutside = states();
        view->screen().selectClaimant(kHighland);
        view->screen().requestPrefer();
        view->screen().confirmPrefer(*view->screen().selectedClaimant());
        ASSERT_TRUE(changeDone(view->screen()));
        ASSERT_TRUE(waitUntil([&] { return !view->screen().isDiagnosing(); }));
        // Undone from the command line, then the command line's own Peek change, the next
        // older one of the same history: the window's Undo goes off.
        ASSERT_EQ(cli({"undo"}).exitCode, 0);
        EXPECT_EQ(states(), changedOutside);
        ASSERT_EQ(cli({"undo"}).exitCode, 0);
        EXPECT_EQ(states(), initial);
        ASSERT_TRUE(waitUntil([&] { return !view->undoButton()->isEnabled(); }));
        const auto nothing = cli({"undo"});
        EXPECT_EQ(nothing.exitCode, 1);

    }
}

// The command line and the window take turns across processes: whichever started first is
// applied whole before the other's first election, and a change that waits too long says who
// holds the lock.
class TakingTurns : public ChangeWorld {
protected:
    void SetUp() override {
        ChangeWorld::SetUp();
        tools.slow("pluginkit", "0", true);
    }
    void TearDown() override {
        tools.openAll();
        if (cli > 0) testing::waitForProgram(cli, 30s);
        ChangeWorld::TearDown();
    }
    void startCli(std::vector<std::string> words) {
        words.insert(words.begin(), {TESSAMIR_CLI, "--system-root", world.root()});
        cli = testing::startProgram(words);
        ASSERT_GT(cli, 0);
    }
    int cliExitCode() {
        const int status = testing::waitForProgram(std::exchange(cli, -1), 30s);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::unique_ptr<TessamirApp> launchWaiting(std::chrono::milliseconds wait) {
        Services services = servicesWithProbe(world.root(), probe);
        services.changes = std::make_shared<ChangeRunner>(ChangeTurn{std::string(kWindowChangeHolder), wait});
        return std::make_unique<TessamirApp>(services);
    }
    QLExtensionRecord listed(ExtensionsScreen& screen, const std::string& id) {
        if (screen.records().empty() && !screen.isLoading()) screen.reload();
        EXPECT_TRUE(waitUntil([&] { return !screen.isLoading() && !screen.records().empty(); }));
        for (const QLExtensionRecord& record : screen.records())
            if (record.bundleID == id) return record;
        ADD_FAILURE() << id << " is not listed";
        return {};
    }
    // GatedTools::openThrough while the window's event loop turns.
    int openThrough(const std::string& bundleID) {
        int opened = 0, through = 0;
        waitUntil([&] {
            const std::vector<std::string> started = tools.electionsLogged();
            while (!through && opened < static_cast<int>(started.size())) {
                tools.open(++opened);
                if (started[opened - 1] == bundleID) through = opened;
            }
            return through > 0;
        }, 20s);
        return through;
    }
    pid_t cli = -1;
};

TEST_F(TakingTurns, TheWindowsChangeWaitsOnItsWorkerForTheCommandLinesWholeRepair) {
    startCli({"prefer", kHighland, world.document("notes.md"), "--yes"});
    ASSERT_TRUE(waitUntil([&] { return tools.electionsStarted() == 1; }, 20s));
    auto app = launch();
    MainWindow* window = app->newWindow();
    ExtensionsScreen& screen = extensionsOf(window)->screen();
    screen.applyElection(listed(screen, kNova), Election::use);
    // The window turns while its change waits for the command line's.
    EXPECT_TRUE(waitUntil([&] { return screen.isChanging(); }));
    QTest::qWait(300);
    EXPECT_TRUE(screen.isChanging());
    EXPECT_EQ(tools.electionsStarted(), 1);
    const int ofTheCli = openThrough(kHighland);
    ASSERT_GT(ofTheCli, 1);
    ASSERT_TRUE(waitUntil([&] { return tools.electionsStarted() == ofTheCli + 1; }, 20s));
    EXPECT_EQ(tools.electionsLogged().back(), kNova);
    tools.open(ofTheCli + 1);
    EXPECT_EQ(cliExitCode(), 0);
    ASSERT_TRUE(changeDone(screen));
    EXPECT_FALSE(screen.errorMessage());
    // Recorded from what the command line left: Nova ignored.
    EXPECT_EQ(loadLastSnapshot(*app->services().defaults)->states,
              (std::map<std::string, QLRegistrationState>{{kNova, QLRegistrationState::ignored}}));
}

TEST_F(TakingTurns, TheCommandLineWaitsForTheWindowsWholeRepair) {
    auto app = launch();
    MainWindow* window = app->newWindow();
    preferHighland(window);
    ASSERT_TRUE(waitUntil([&] { return tools.electionsStarted() == 1; }, 20s));
    startCli({"use", kNova, "--yes"});
    QTest::qWait(300);
    EXPECT_EQ(tools.electionsStarted(), 1);
    const int ofTheWindow = openThrough(kHighland);
    ASSERT_GT(ofTheWindow, 1);
    ASSERT_TRUE(changeDone(window->repairView()->screen()));
    ASSERT_TRUE(waitUntil([&] { return tools.electionsStarted() == ofTheWindow + 1; }, 20s));
    EXPECT_EQ(tools.electionsLogged().back(), kNova);
    tools.open(ofTheWindow + 1);
    EXPECT_EQ(cliExitCode(), 0);
}

TEST_F(TakingTurns, AWindowsChangeThatWaitsTooLongSaysWhoHoldsTheLock) {
    startCli({"prefer", kHighland, world.document("notes.md"), "--yes"});
    ASSERT_TRUE(waitUntil([&] { return tools.electionsStarted() == 1; }, 20s));
    auto app = launchWaiting(200ms);
    MainWindow* window = app->newWindow();
    ExtensionsScreen& screen = extensionsOf(window)->screen();
    screen.applyElection(listed(screen, kNova), Election::use);
    ASSERT_TRUE(changeDone(screen));
    ASSERT_TRUE(waitUntil([] { return MessageBox::lastShown().has_value(); }));
    EXPECT_EQ(MessageBox::lastShown()->text.toStdString(),
              "Couldn't update " + kNova + ": Another change is being applied (by tessamir prefer). Try again when it "
                                           "has finished.");
    EXPECT_EQ(tools.electionsStarted(), 1);
}

// An undo whose snapshot another process already undid says so, and turns Undo off.
TEST_F(ChangeWorld, AnUndoThatFindsNothingStoredSaysSo) {
    auto app = launch();
    RepairView* view = app->newWindow()->repairView();
    saveLastSnapshot(*app->services().defaults, QLRepairSnapshot{1.0, {{kPeek, QLRegistrationState::unmarked}}});
    ASSERT_TRUE(waitUntil([&] { return view->undoButton()->isEnabled(); }));
    // Cleared behind the window's back, with no time for it to notice.
    clearLastSnapshot(*app->services().defaults);
    view->screen().undoLastRepair();
    ASSERT_TRUE(changeDone(view->screen()));
    ASSERT_TRUE(waitUntil([] { return MessageBox::lastShown().has_value(); }));
    EXPECT_EQ(MessageBox::lastShown()->text, QString::fromUtf8(kNothingToUndo.data(), kNothingToUndo.size()));
    EXPECT_FALSE(view->undoButton()->isEnabled());
}

// Real message boxes, closed by a timer: each alert opens once, however often the screen
// changes while it is up.
class RealAlerts : public ChangeWorld {
protected:
    void SetUp() override {
        ChangeWorld::SetUp();
        MessageBox::setAnsweredWithoutShowing(false);
        watchBoxes();
    }
    void watchBoxes() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (!box || !box->isVisible()) continue;
                if (!box->property("counted").toBool()) {
                    box->setProperty("counted", true);
                    ++opened;
                    texts << box->text();
                    if (whileOpen && opened == 1) whileOpen();
                    ticksOpen_ = 0;
                }
                // Up for a few turns of the loop, through whatever the screen does meanwhile.
                if (closeAfter && !closeAfter()) continue;
                if (++ticksOpen_ > keepOpenTicks) box->done(QMessageBox::Cancel);
            }
        });
        poll_.start(10);
    }
    int opened = 0;
    int keepOpenTicks = 10;
    QStringList texts;
    std::function<void()> whileOpen;   // runs while the first box is up
    std::function<bool()> closeAfter;  // a box stays up until this holds, then a few more turns

    static bool anyBoxUp() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(top) && top->isVisible()) return true;
        return false;
    }
    void forget() {
        opened = 0;
        texts.clear();
        whileOpen = nullptr;
        closeAfter = nullptr;
    }

private:
    QTimer poll_;
    int ticksOpen_ = 0;
};

TEST_F(RealAlerts, CopyThenAFailingUndoOpensOneBoxWhileCopiedEndsUnderIt) {
    auto recording = std::make_shared<testing::RecordingRepairTools>();
    recording->failElection(1, Error{kToolRunErrorDomain, ETIMEDOUT, "pluginkit: denied"});  // stopped: tried again later
    Services services = servicesWithProbe(world.root(), probe);
    services.repairTools = recording;
    saveLastSnapshot(*services.defaults, QLRepairSnapshot{1.0, {{kPeek, QLRegistrationState::ignored}}});
    RepairView view(services, nullptr, RepairTimings{200ms});
    view.show();
    RepairScreen& screen = view.screen();
    screen.takeFile(world.document("notes.md"));
    ASSERT_TRUE(waitUntil([&] { return !screen.isDiagnosing() && screen.canUndo(); }));
    // "Copied!" ends, and a report arrives, while the alert is up.
    keepOpenTicks = 60;
    view.copyButton()->click();
    whileOpen = [&] { screen.refresh(); };
    view.undoButton()->click();
    ASSERT_TRUE(waitUntil([&] { return opened >= 1 && !screen.errorMessage() && !anyBoxUp(); }));
    EXPECT_FALSE(screen.copiedFeedback());
    waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(opened, 1) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(texts.value(0), QStringLiteral("Couldn't undo repair: pluginkit: denied"));
}

// A screen ready to alert: what makes its change fail, what it says, and what happens under
// the open box.
struct AlertingScreen {
    std::function<void()> provoke;
    std::function<void()> change;       // under the open box, from its own loop
    std::function<bool()> drawn;        // the box stays up until this holds; none: a few turns
    std::function<bool()> errorPending; // the screen still holds the error it alerts
    std::function<bool()> done;         // its change has ended
    std::function<void()> after = [] {};
    std::function<bool(const QString&)> says;  // what the alert must say
    std::shared_ptr<void> keep;         // the window and what it runs on
};

// Both screens change under their open alert in every way they can without answering it:
// the box's own loop runs the change, the box stays up until it has been drawn, and no
// second box follows, then or after.
TEST_F(RealAlerts, AChangeOfEitherScreenUnderItsOpenAlertOpensNoSecondOne) {
    const std::string notes = world.document("notes.md");
    enum class Alert { failingUndo, partialPrefer };
    const auto repair = [&](Alert alert, std::function<void(RepairView&)> change,
                            std::function<bool(RepairView&)> drawn) {
        auto recording = std::make_shared<testing::RecordingRepairTools>();
        recording->failElection(alert == Alert::failingUndo ? 1 : 2, Error{"RepairApplicator", 2, "pluginkit: denied"});
        Services services = servicesWithProbe(world.root(), probe);
        services.repairTools = recording;
        if (alert == Alert::failingUndo)
            saveLastSnapshot(*services.defaults, QLRepairSnapshot{1.0, {{kPeek, QLRegistrationState::ignored}}});
        else
            clearLastSnapshot(*services.defaults);
        auto view = std::make_shared<RepairView>(services, nullptr, RepairTimings{100ms});
        view->show();
        RepairScreen& screen = view->screen();
        screen.takeFile(notes);
        EXPECT_TRUE(waitUntil([&] { return !screen.isDiagnosing(); }));
        AlertingScreen ready;
        ready.keep = view;
        ready.provoke = [this, alert, view, notes] {
            if (alert == Alert::failingUndo) {
                EXPECT_TRUE(waitUntil([&] { return view->screen().canUndo(); }));
                view->undoButton()->click();
            } else {
                probe->hold(notes);  // the diagnosis after the repair waits until the box is up
                view->screen().selectClaimant(kHighland);
                view->screen().confirmPrefer(*view->screen().selectedClaimant());
            }
        };
        ready.change = [view, change] { change(*view); };
        if (drawn) ready.drawn = [view, drawn] { return drawn(*view); };
        ready.errorPending = [view] { return view->screen().errorMessage().has_value(); };
        ready.done = [this, view] { return changeDone(view->screen()); };
        ready.after = [this, notes] { probe->release(notes); };
        ready.says = [](const QString& text) { return text.contains(QStringLiteral("pluginkit: denied")); };
        return ready;
    };
    const auto extensions = [&](std::function<void(ExtensionsView&)> change) {
        auto window = std::make_shared<MainWindow>(servicesWithProbe(world.root(), probe));
        window->show();
        window->contentView()->setCurrentIndex(1);
        ExtensionsView* view = extensionsOf(window.get());
        ExtensionsScreen& screen = view->screen();
        EXPECT_TRUE(waitUntil([&] { return !screen.isLoading() && !screen.records().empty() && screen.canChangeRows(); }));
        const QLExtensionRecord first = screen.records().front();
        injectFaults(world, {{"pluginkit", {"-e", "default", "-i", first.bundleID}, 3, "pluginkit: permission denied\n"}});
        AlertingScreen ready;
        ready.keep = window;
        ready.provoke = [view, first] { view->screen().applyElection(first, Election::byDefault); };
        ready.change = [view, change] { change(*view); };
        ready.drawn = [view] { return !view->screen().isLoading(); };
        ready.errorPending = [view] { return view->screen().errorMessage().has_value(); };
        ready.done = [this, view] { return changeDone(view->screen()); };
        ready.after = [this] { injectFaults(world, {}); };
        const QString begins = QString::fromStdString("Couldn't update " + first.bundleID + ": pluginkit: permission denied");
        ready.says = [begins](const QString& text) { return text.startsWith(begins); };
        return ready;
    };
    const struct {
        const char* name;
        std::function<AlertingScreen()> screen;
    } cases[] = {
        {"Repair: the screen says it changed",
         [&] { return repair(Alert::failingUndo, [](RepairView& v) { emit v.screen().changed(); }, nullptr); }},
        {"Repair: Copied! comes and goes",
         [&] {
             return repair(Alert::failingUndo, [](RepairView& v) { v.copyButton()->click(); },
                           [](RepairView& v) { return !v.screen().copiedFeedback(); });
         }},
        {"Repair: the report after the repair arrives",
         [&] {
             return repair(
                 Alert::partialPrefer,
                 [&](RepairView& v) {
                     EXPECT_TRUE(v.screen().isDiagnosing());
                     probe->release(notes);
                 },
                 [](RepairView& v) { return !v.screen().isDiagnosing(); });
         }},
        {"Extensions: the screen says it changed",
         [&] { return extensions([](ExtensionsView& v) { emit v.screen().changed(); }); }},
        {"Extensions: Refresh", [&] { return extensions([](ExtensionsView& v) { v.refreshButton()->click(); }); }},
        {"Extensions: a reload", [&] { return extensions([](ExtensionsView& v) { v.screen().reload(); }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forget();
        const AlertingScreen screen = c.screen();
        whileOpen = screen.change;
        if (screen.drawn) closeAfter = screen.drawn;
        screen.provoke();
        EXPECT_TRUE(waitUntil([&] { return opened >= 1 && !screen.errorPending() && !anyBoxUp(); }));
        waitUntil([] { return false; }, 300ms);  // for a box that would follow
        EXPECT_FALSE(anyBoxUp());
        screen.after();
        EXPECT_EQ(opened, 1) << texts.join(QStringLiteral(" | ")).toStdString();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(screen.says(texts.front())) << texts.front().toStdString();
        EXPECT_TRUE(screen.done());
        forget();
    }
}

}  // namespace
}  // namespace tessamir
