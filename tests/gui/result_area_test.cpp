// The result area at the default size, whatever the number of claimants.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "GuiTestSupport.h"
#include "gui/repair/ClaimantTable.h"
#include "gui/repair/DropZone.h"
#include "gui/repair/RepairView.h"
#include "gui/repair/ReportView.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/TessamirApp.h"
#include "gui/widgets/WrappingLabel.h"

namespace tessamir {
namespace {

using namespace guitest;

// One vendor with 40 preview extensions; the file "f{n}.t{n}" is claimed by the first n.
class ManyClaimantsWorld : public DialogSeams {
protected:
    static constexpr int kCounts[] = {1, 5, 13, 20, 40};
    std::unique_ptr<testing::BuiltWorld> world;
    std::string root;
    std::shared_ptr<ControlledProbe> probe = std::make_shared<ControlledProbe>();

    void SetUp() override {
        DialogSeams::SetUp();
        nlohmann::json app = {{"path", "/Applications/Vendor.app"},
                              {"bundleID", "com.vendor.app"},
                              {"exportedTypes", nlohmann::json::array()},
                              {"extensions", nlohmann::json::array()}};
        nlohmann::json files = nlohmann::json::array();
        for (int n : kCounts) {
            const std::string type = "com.vendor.type" + std::to_string(n);
            app["exportedTypes"].push_back({{"identifier", type},
                                            {"conformsTo", {"public.plain-text"}},
                                            {"extensions", {"t" + std::to_string(n)}}});
            files.push_back({{"path", inWorld(n)}, {"text", "x\n"}});
        }
        for (int i = 0; i < 40; ++i) {
            nlohmann::json types = nlohmann::json::array();
            for (int n : kCounts)
                if (i < n) types.push_back("com.vendor.type" + std::to_string(n));
            app["extensions"].push_back({{"name", "Preview" + std::to_string(i)},
                                         {"bundleID", "com.vendor.app.preview-number-" + std::to_string(i)},
                                         {"contentTypes", types}});
        }
        world = std::make_unique<testing::BuiltWorld>(nlohmann::json{{"apps", {app}}, {"files", files}});
        root = world->root();
        ASSERT_TRUE(world->ok()) << world->buildResult().err;
    }
    static std::string inWorld(int n) { return "/Users/demo/f" + std::to_string(n) + ".t" + std::to_string(n); }
    std::string file(int n) const { return root + inWorld(n); }
};

TEST_F(ManyClaimantsWorld, TheVerdictIsReadableWholeAtTheDefaultSizeWhateverTheClaimantCount) {
    for (int n : kCounts) {
        SCOPED_TRACE(n);
        TessamirApp app(servicesWithProbe(root, probe));  // the window with its menus
        MainWindow& window = *app.newWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.size(), QSize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight));
        RepairView* view = window.repairView();
        ASSERT_TRUE(waitUntil([&] { return view->reportView() != nullptr; }));
        auto* shaped = qobject_cast<WrappingLabel*>(view->reportView()->verdictLabel());
        ASSERT_TRUE(shaped);
        const int layoutsBefore = shaped->layoutsMade();
        view->screen().takeFile(file(n));
        ASSERT_TRUE(waitUntil([&] { return !view->screen().isDiagnosing(); }));
        ASSERT_EQ(view->screen().report()->claimants.size(), static_cast<std::size_t>(n));
        QApplication::processEvents();
        // Broken into lines at the width it shows at, and beside the scroll bar the area
        // weighs, never at a preferred or earlier width it does not show at.
        EXPECT_LE(shaped->layoutsMade() - layoutsBefore, 2);

        ReportView* report = view->reportView();
        QScrollArea* scroll = view->reportScroll();
        ASSERT_TRUE(report && scroll);
        EXPECT_EQ(view->resultArea(), report);
        QLabel* verdict = report->verdictLabel();
        ASSERT_FALSE(verdict->isHidden());
        // Every line of the verdict is laid out, none cut off at the bottom.
        EXPECT_GE(verdict->height(), verdict->heightForWidth(verdict->width()));
        EXPECT_LE(verdict->geometry().bottom(), report->height());
        EXPECT_GE(report->table()->height(), ClaimantTable::kMinimumHeight);
        EXPECT_EQ(report->width(), scroll->viewport()->width()) << "nothing cut at the side";
        // Only as tall as its lines at the width it has: no scrolling for height it does not use.
        EXPECT_EQ(report->height(), std::max(scroll->viewport()->height(), report->heightForWidth(report->width())));
        // What does not fit is reached by scrolling: the bar's range spans the rest.
        QScrollBar* bar = scroll->verticalScrollBar();
        EXPECT_EQ(bar->maximum(), std::max(0, report->height() - scroll->viewport()->height()));
        EXPECT_EQ(bar->isVisible(), report->height() > scroll->viewport()->height());
        // The result area stays inside the window, above the action bar.
        const QRect area(scroll->mapTo(&window, QPoint(0, 0)), scroll->size());
        QWidget* actionBar = view->findChild<QWidget*>(QStringLiteral("ActionBar"));
        EXPECT_LE(area.bottom(), actionBar->mapTo(&window, QPoint(0, 0)).y());
        // A few claimants need no scrolling: the table takes the rest of the height.
        if (n <= 5) {
            EXPECT_FALSE(bar->isVisible());
            EXPECT_EQ(report->height(), scroll->viewport()->height());
        }
        if (n == 40) {
            EXPECT_TRUE(bar->isVisible());
            EXPECT_GT(verdict->height(), 10 * verdict->fontMetrics().lineSpacing()) << "a long verdict";
            if (qEnvironmentVariableIsSet("TESSAMIR_TEST_PICTURES")) window.grab().save(QStringLiteral("/tmp/fit-40.png"));
        }
    }
}

// A keyboard alone reads a verdict taller than the area: Tab stops on the report, whose keys scroll it.
TEST_F(ManyClaimantsWorld, TabReachesTheReportAndItsKeysScrollTheVerdict) {
    TessamirApp app(servicesWithProbe(root, probe));
    MainWindow& window = *app.newWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RepairView* view = window.repairView();
    view->screen().takeFile(file(40));
    ASSERT_TRUE(waitUntil([&] { return !view->screen().isDiagnosing(); }));
    QApplication::processEvents();
    QScrollArea* scroll = view->reportScroll();
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(scroll->accessibleName(), QStringLiteral("Diagnosis"));

    window.activateWindow();
    view->dropZone()->chooseFileButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view->dropZone()->chooseFileButton()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), scroll);
    EXPECT_EQ(bar->value(), 0);

    const struct {
        Qt::Key key;
        int from, to;  // where the bar starts and ends: 0, a step or a page down, the end
    } keys[] = {
        {Qt::Key_Down, 0, bar->singleStep()},
        {Qt::Key_Up, bar->singleStep(), 0},
        {Qt::Key_PageDown, 0, std::min(bar->pageStep(), bar->maximum())},
        {Qt::Key_PageUp, std::min(bar->pageStep(), bar->maximum()), 0},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        bar->setValue(k.from);
        QTest::keyClick(scroll, k.key);
        EXPECT_EQ(bar->value(), k.to);
        EXPECT_EQ(QApplication::focusWidget(), scroll) << "scrolling keeps the focus";
    }
    // Page Down enough times reaches the verdict's end.
    for (int i = 0; i < 100 && bar->value() < bar->maximum(); ++i) QTest::keyClick(scroll, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The next stop is the claimant table.
    QTest::keyClick(scroll, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->reportView()->table());
}

}  // namespace
}  // namespace tessamir
