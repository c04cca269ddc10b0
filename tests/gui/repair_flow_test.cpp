// A new user's whole Repair flow in one running application, on the demo world with the
// simulator's real tools and the real probe (short pauses): choose a file, read the verdict,
// prefer a claimant, undo, and find the undo still there after a relaunch.

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/repair/ClaimantTable.h"
#include "gui/repair/DropZone.h"
#include "gui/shell/MainWindow.h"
#include "gui/repair/PreferSheet.h"
#include "gui/repair/RepairView.h"
#include "gui/repair/ReportView.h"
#include "gui/shell/TessamirApp.h"
#include "system/HostServices.h"
#include "tests/support/ProbeFailures.h"

namespace tessamir {
namespace {

using namespace guitest;

using namespace testing::demo;

// The state badge word of each row of the shown table, keyed by bundle ID (the last copy wins).
std::map<std::string, std::string> shownStates(RepairView& view) {
    std::map<std::string, std::string> states;
    ClaimantModel* model = view.reportView()->table()->claimantModel();
    // The first row of an identifier is its copy in use; a superseded copy sorts last.
    for (int row = 0; row < model->rowCount(); ++row)
        states.try_emplace(model->index(row, ClaimantModel::extensionColumn).data(Qt::AccessibleTextRole).toString().toStdString(),
                           model->index(row, ClaimantModel::badgeColumn).data(Qt::AccessibleTextRole).toString().toStdString());
    return states;
}

int rowOf(RepairView& view, const std::string& bundleID) {
    ClaimantModel* model = view.reportView()->table()->claimantModel();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, ClaimantModel::extensionColumn).data(Qt::AccessibleTextRole).toString().toStdString() ==
            bundleID)
            return row;
    return -1;
}

class NewUserFlow : public DialogSeams {};

TEST_F(NewUserFlow, ChoosePreferUndoAndUndoAgainAfterARelaunch) {
    DemoWorld world;
    const std::string notes = world.document("notes.md");
    const auto launch = [&] { return std::make_unique<TessamirApp>(hostServices(SystemRoot(world.root()), quickProbe())); };

    auto app = launch();
    MainWindow* window = app->newWindow();
    RepairView* view = window->repairView();
    const auto diagnosed = [&] { return waitUntil([&] { return !view->screen().isDiagnosing(); }, 60s); };
    EXPECT_FALSE(view->undoButton()->isEnabled());

    // Choose notes.md.
    FileDialog::setNextFileName(QString::fromStdString(notes));
    view->dropZone()->chooseFileButton()->click();
    EXPECT_EQ(view->dropZone()->titleLabel()->text(), QStringLiteral("notes.md"));
    ASSERT_TRUE(diagnosed());
    ASSERT_EQ(view->resultArea(), view->reportView());
    EXPECT_TRUE(view->reportView()->verdictLabel()->text().contains(QStringLiteral("conflict")))
        << view->reportView()->verdictLabel()->text().toStdString();
    EXPECT_TRUE(view->reportView()->servingLabel()->text().startsWith(QStringLiteral("Serving preview: ")));
    const auto before = shownStates(*view);
    ASSERT_TRUE(before.count(kHighland));
    ASSERT_TRUE(before.count(kNova));

    // Select Highland, Prefer, Confirm.
    const int row = rowOf(*view, kHighland);
    ASSERT_GE(row, 0);
    view->reportView()->table()->selectRow(row);
    ASSERT_TRUE(view->preferButton()->isEnabled());
    view->preferButton()->click();
    ASSERT_TRUE(view->preferSheet());
    EXPECT_EQ(view->preferSheet()->titleLabel()->text(), QString::fromStdString("Prefer " + kHighland + "?"));
    view->preferSheet()->confirmButton()->click();
    ASSERT_TRUE(changeDone(view->screen()));
    ASSERT_TRUE(diagnosed());
    EXPECT_TRUE(MessageBox::shown().isEmpty()) << MessageBox::lastShown()->text.toStdString();
    auto after = shownStates(*view);
    EXPECT_EQ(after[kHighland], "enabled");
    EXPECT_EQ(after[kInkwell], "ignored");
    EXPECT_EQ(after[kNova], "ignored");
    EXPECT_EQ(after[kPeek], "ignored");
    EXPECT_EQ(view->screen().selectedClaimantID(), kHighland);
    EXPECT_EQ(view->reportView()->servingLabel()->text(), QString::fromStdString("Serving preview: " + kHighland));
    ASSERT_TRUE(view->undoButton()->isEnabled());

    // Undo: the states come back.
    view->undoButton()->click();
    ASSERT_TRUE(changeDone(view->screen()));
    ASSERT_TRUE(diagnosed());
    EXPECT_EQ(shownStates(*view), before);
    EXPECT_FALSE(view->undoButton()->isEnabled());

    // Prefer once more and quit with the repair left in place.
    view->reportView()->table()->selectRow(rowOf(*view, kNova));
    view->preferButton()->click();
    ASSERT_TRUE(view->preferSheet());
    view->preferSheet()->confirmButton()->click();
    ASSERT_TRUE(changeDone(view->screen()));
    ASSERT_TRUE(diagnosed());
    EXPECT_EQ(shownStates(*view)[kNova], "enabled");
    app->quit();
    app.reset();
    settle();

    // Start again: Undo is there as soon as the store is read, and it restores the states of before.
    app = launch();
    window = app->newWindow();
    view = window->repairView();
    EXPECT_TRUE(waitUntil([&] { return view->undoButton()->isEnabled(); }));
    window->diagnoseFile(QString::fromStdString(notes));
    ASSERT_TRUE(diagnosed());
    view->undoButton()->click();
    ASSERT_TRUE(changeDone(view->screen()));
    ASSERT_TRUE(diagnosed());
    EXPECT_EQ(shownStates(*view), before);
    EXPECT_FALSE(view->undoButton()->isEnabled());
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

// The same table as the command line's: the screen says the same sentence.
TEST_F(NewUserFlow, AFailedProbeIsNamedOnTheRepairScreen) {
    for (const testing::ProbeFailureCase& c : testing::probeFailureCases()) {
        SCOPED_TRACE(c.name);
        DemoWorld world;
        c.arrange(world.root());
        auto app = std::make_unique<TessamirApp>(hostServices(SystemRoot(world.root()), testing::probeFailureTimings()));
        MainWindow* window = app->newWindow();
        RepairView* view = window->repairView();
        window->diagnoseFile(QString::fromStdString(world.document("notes.md")));
        ASSERT_TRUE(waitUntil([&] { return !view->screen().isDiagnosing(); }, 60s));
        EXPECT_EQ(view->reportView()->servingLabel()->text(), QString::fromStdString(c.sentence));
        EXPECT_EQ(testing::processListReads(world.root()), c.processListReads);
        app->quit();
        app.reset();
        settle();
    }
}

TEST_F(NewUserFlow, TheBroadClaimantOfNotesIsCaptionedAndEveryClaimExplained) {
    DemoWorld world;
    auto app = std::make_unique<TessamirApp>(hostServices(SystemRoot(world.root()), quickProbe()));
    MainWindow* window = app->newWindow();
    RepairView* view = window->repairView();
    window->diagnoseFile(QString::fromStdString(world.document("notes.md")));
    ASSERT_TRUE(waitUntil([&] { return !view->screen().isDiagnosing(); }, 60s));
    ClaimantModel* model = view->reportView()->table()->claimantModel();
    ASSERT_GT(model->rowCount(), 0);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex cell = model->index(row, ClaimantModel::extensionColumn);
        const std::string id = cell.data(Qt::AccessibleTextRole).toString().toStdString();
        const std::string app = cell.data().toString().toStdString();  // shown by the app's name
        const bool peek = id == kPeek;
        EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().startsWith(QString::fromStdString(
            app + "\n" + id + " (" + app + ")" +
            (peek ? " claims public.plain-text, one level above" : " claims net.daringfireball.markdown, this file's own type"))))
            << cell.data(Qt::ToolTipRole).toString().toStdString();
        EXPECT_EQ(cell.data(ClaimantModel::kBroadClaimRole).toString(),
                  peek ? QStringLiteral("Broad claim: public.plain-text") : QString());
    }
    EXPECT_GT(view->reportView()->table()->rowHeight(rowOf(*view, kPeek)),
              view->reportView()->table()->rowHeight(rowOf(*view, kNova)));
    app->quit();
}

}  // namespace
}  // namespace tessamir
