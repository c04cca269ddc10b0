#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/widgets/Dialogs.h"
#include "gui/shell/MainWindow.h"
#include "gui/repair/RepairView.h"
#include "gui/shell/TessamirApp.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/TempDir.h"
#include "system/HostServices.h"

namespace tessamir {
namespace {

using testing::TempDir;

struct ArgumentsCase {
    QStringList words;
    bool ok;
    std::string root;
    std::optional<std::string> file;
    bool quitWhenShown = false;
};

TEST(AppArguments, Table) {
    const std::vector<ArgumentsCase> cases = {
        {{}, true, "", std::nullopt},
        {{"notes.md"}, true, "", "notes.md"},
        {{"--system-root", "/w", "notes.md"}, true, "/w", "notes.md"},
        {{"--system-root=/w"}, true, "/w", std::nullopt},
        {{"--", "-odd name"}, true, "", "-odd name"},
        {{"--quit-when-shown", "notes.md"}, true, "", "notes.md", true},
        {{"--", "--quit-when-shown"}, true, "", "--quit-when-shown"},
        {{"--system-root"}, false, "", std::nullopt},
        {{"--system-root="}, false, "", std::nullopt},
        {{"a", "b"}, false, "", std::nullopt},
        {{"--frobnicate"}, false, "", std::nullopt},
        {{""}, false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const AppArgumentsOutcome outcome = parseAppArguments(c.words);
        ASSERT_EQ(outcome.arguments.has_value(), c.ok) << c.words.join(' ').toStdString();
        if (!c.ok) {
            EXPECT_FALSE(outcome.error.isEmpty());
            continue;
        }
        EXPECT_EQ(outcome.arguments->systemRoot, c.root);
        EXPECT_EQ(outcome.arguments->file, c.file);
        EXPECT_EQ(outcome.arguments->quitWhenShown, c.quitWhenShown);
    }
}

TEST(Program, HelpAndUsageErrorsNeedNoDisplayAndAStartShowsAWindow) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> environment;
        int status;
        std::string inOutput;
    };
    const std::vector<Case> cases = {
        {{"--help"}, {}, 0, "usage: Tessamir"},
        {{"one", "two"}, {}, 2, "only one file can be given"},
        {{"--system-root"}, {}, 2, "--system-root needs a folder"},
        {{"--frobnicate"}, {"QT_QPA_PLATFORM=offscreen"}, 2, "unknown option --frobnicate"},
        {{"--quit-when-shown", "--system-root", "/nonexistent", "/no/such/file.md"},
         {"QT_QPA_PLATFORM=offscreen"},
         0,
         ""},
    };
    // No display at all for the children, unless a case gives one.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) ::unsetenv(name);
    std::vector<simtest::RunResult> results;
    for (const Case& c : cases) results.push_back(simtest::run(TESSAMIR_APP, c.args, c.environment));
    if (!platform.isNull()) qputenv("QT_QPA_PLATFORM", platform);
    if (!display.isNull()) qputenv("DISPLAY", display);
    if (!wayland.isNull()) qputenv("WAYLAND_DISPLAY", wayland);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const simtest::RunResult& ran = results[i];
        EXPECT_EQ(ran.exitCode, c.status) << c.args.front() << ": " << ran.err;
        EXPECT_NE((ran.out + ran.err).find(c.inOutput), std::string::npos) << ran.out << ran.err;
    }
}

class Shell : public ::testing::Test {
protected:
    TempDir dir;
    TessamirApp app{hostServices(SystemRoot(dir.path()))};
};

TEST_F(Shell, ANewWindowOpensOnRepairAtItsSizeWithTheThreeTabs) {
    MainWindow* window = app.newWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tessamir"));
    EXPECT_EQ(window->size(), QSize(760, 560));
    EXPECT_GE(window->minimumSizeHint().width(), 640);
    window->resize(300, 200);
    EXPECT_GE(window->width(), 640);
    EXPECT_GE(window->height(), 520);
    EXPECT_GE(window->contentView()->width(), 640);
    EXPECT_GE(window->contentView()->height(), 520);

    QTabWidget* tabs = window->contentView();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Repair"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Extensions"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Help"));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(tabs->tabIcon(i).isNull());
    EXPECT_EQ(tabs->currentIndex(), 0);
}

// Where the menu bar sits inside the window, the minimum holds it and the whole content: no
// tab loses its bottom edge and the Repair action bar is whole.
TEST_F(Shell, AtItsMinimumSizeTheWindowHoldsTheMenuBarAndTheWholeContent) {
    MessageBox::resetSeam();
    MessageBox::setAnsweredWithoutShowing(true);  // the empty world's listing fails
    MainWindow* window = app.newWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->resize(1, 1);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), window->minimumSize());
    QTabWidget* tabs = window->contentView();
    EXPECT_GE(tabs->width(), MainWindow::kMinimumWidth);
    EXPECT_GE(tabs->height(), MainWindow::kMinimumHeight);
    const QRect tabsInWindow(tabs->mapTo(window, QPoint(0, 0)), tabs->size());
    EXPECT_TRUE(window->rect().contains(tabsInWindow)) << tabsInWindow.bottom() << " " << window->height();
    QMenuBar* bar = window->menuBar();
    if (!bar->isNativeMenuBar()) {
        EXPECT_GT(bar->height(), 0);
        EXPECT_LE(bar->geometry().bottom(), tabsInWindow.top());
    }
    const auto inWindow = [&](QWidget* widget) {
        return window->rect().contains(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
    };
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_TRUE(inWindow(tabs->currentWidget())) << tabs->tabText(i).toStdString();
    }
    QWidget* actionBar = window->repairView()->findChild<QWidget*>(QStringLiteral("ActionBar"));
    ASSERT_TRUE(actionBar);
    tabs->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_TRUE(inWindow(actionBar));
    EXPECT_GE(actionBar->height(), actionBar->sizeHint().height());
    MessageBox::resetSeam();
}

TEST_F(Shell, TheApplicationMenuComesFirstWithCheckForUpdatesAfterAbout) {
    MainWindow* window = app.newWindow();
    const QList<QAction*> menus = window->menuBar()->actions();
    // Shown without the mnemonic's "&" (macOS drops it; elsewhere it underlines the letter).
    const auto shown = [](const QAction* action) { return QString(action->text()).remove(QLatin1Char('&')); };
    ASSERT_GE(menus.size(), 2);
    EXPECT_EQ(shown(menus[0]), QStringLiteral("Tessamir"));
    const QList<QAction*> items = menus[0]->menu()->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(shown(items[0]), QStringLiteral("About Tessamir"));
    EXPECT_EQ(shown(items[1]), QStringLiteral("Check for Updates…"));
    EXPECT_TRUE(items[1]->isEnabled());
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(shown(items[3]), QStringLiteral("Quit"));
    EXPECT_EQ(items[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(items[0]->menuRole(), QAction::AboutRole);
    // On macOS the slot right after "About" in the application menu.
    EXPECT_EQ(items[1]->menuRole(), QAction::AboutQtRole);
    EXPECT_EQ(items[3]->menuRole(), QAction::QuitRole);

    EXPECT_EQ(shown(menus[1]), QStringLiteral("File"));
    const QList<QAction*> file = menus[1]->menu()->actions();
    ASSERT_EQ(file.size(), 5);
    EXPECT_EQ(shown(file[3]), QStringLiteral("New Window"));
    EXPECT_EQ(file[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(shown(file[4]), QStringLiteral("Close Window"));
    EXPECT_EQ(file[4]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
}

TEST_F(Shell, NewWindowAndCloseWindowAndCheckForUpdates) {
    MainWindow* first = app.newWindow();
    app.newWindowAction()->trigger();
    ASSERT_EQ(app.windows().size(), 2);
    EXPECT_NE(app.windows()[1], first);

    int requests = 0;
    QObject::connect(&app, &TessamirApp::checkForUpdatesRequested, [&] { ++requests; });
    app.checkForUpdatesAction()->trigger();
    app.checkForUpdatesAction()->trigger();
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(app.checkForUpdatesAction()->isEnabled());

    QAction* close = first->menuBar()->actions()[1]->menu()->actions()[4];
    close->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.windows().size(), 1);
}

}  // namespace
}  // namespace tessamir
