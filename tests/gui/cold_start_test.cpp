// The application's start: the first window is drawn before the store's worker, the update
// window, the network stack or the tabs not shown are made; each comes when first needed.
// Its own program, never linked with the network stack, so that the process shows what the
// application loads.

#include <QTabWidget>

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/extensions/ExtensionsView.h"
#include "gui/repair/RepairView.h"
#include "gui/help/HelpView.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/TessamirApp.h"
#include "gui/update/UpdateController.h"
#include "gui/update/UpdateWindow.h"
#include "system/HostServices.h"
#include "tests/support/TempDir.h"
#include "update/UpdateSettings.h"

namespace tessamir {
namespace {

using guitest::waitUntil;

bool mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

// An inotify instance is open (a file system watcher).
bool watching() {
    bool found = false;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(fds)) {
            char target[256] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::string(target).find("inotify") != std::string::npos)
                found = true;
        }
        closedir(fds);
    }
    return found;
}

// The process's threads, by name.
std::vector<std::string> threads() {
    std::vector<std::string> names;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.push_back(name);
        }
        closedir(tasks);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ColdStart, TheFirstWindowIsDrawnFirstAndEachPartComesWhenFirstNeeded) {
    ASSERT_FALSE(mapped("libQt6Network")) << "this test's program must not link the network stack";
    testing::TempDir root;
    Services services = hostServices(SystemRoot(root.path()), guitest::quickProbe());
    ASSERT_TRUE(saveAutomaticUpdateChecks(*services.defaults, true));
    UpdaterOptions updates = productUpdaterOptions();
    updates.check.feed = QUrl(QStringLiteral("https://127.0.0.1:1/appcast.xml"));  // refused at once
    const std::vector<std::string> before = threads();

    TessamirApp app(services, updates);
    MainWindow* window = app.newWindow();
    struct {
        bool seen = false, network = false, settingsRead = true, updateWindow = true, otherTabs = true, reportView = true, watching = true;
        std::vector<std::string> threads;
    } atFirstPaint;
    QObject::connect(window, &MainWindow::firstPainted, [&] {
        atFirstPaint.seen = true;
        atFirstPaint.network = mapped("libQt6Network") || mapped("libtessamir_network");
        atFirstPaint.threads = threads();
        atFirstPaint.watching = watching();
        atFirstPaint.settingsRead = app.updates().settingsRead();
        atFirstPaint.updateWindow = app.hasUpdateWindow();
        atFirstPaint.reportView = window->repairView()->findChild<QWidget*>(QStringLiteral("ReportScroll"));
        QTabWidget* tabs = window->contentView();
        atFirstPaint.otherTabs = qobject_cast<ExtensionsView*>(tabs->widget(1)) || qobject_cast<HelpView*>(tabs->widget(2));
    });
    ASSERT_TRUE(waitUntil([&] { return atFirstPaint.seen; }));
    EXPECT_FALSE(atFirstPaint.network);
    EXPECT_FALSE(atFirstPaint.settingsRead) << "nothing is read from the store before the first paint";
    EXPECT_FALSE(atFirstPaint.updateWindow);
    EXPECT_FALSE(atFirstPaint.otherTabs);
    EXPECT_FALSE(atFirstPaint.watching) << "the store's folder is watched from its first read on";
    EXPECT_FALSE(atFirstPaint.reportView) << "the report's view is made once the window shows";
    EXPECT_TRUE(waitUntil([&] { return window->repairView()->findChild<QWidget*>(QStringLiteral("ReportScroll")); }));
    EXPECT_EQ(atFirstPaint.threads, before) << "no thread of the product's starts before the first paint";

    // Automatic checks are on: the check starts once the settings are read, and loads the
    // network stack. A failed silent check opens no window.
    ASSERT_TRUE(waitUntil([&] { return app.updates().settingsRead(); }));
    EXPECT_TRUE(waitUntil([] { return watching(); }));
    ASSERT_TRUE(waitUntil([&] { return !app.updates().failureReason().empty(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(mapped("libQt6Network"));
    EXPECT_EQ(app.updates().phase(), UpdateController::Phase::idle);
    EXPECT_FALSE(app.hasUpdateWindow());

    // A tab is built when first shown, in its place, under its name.
    QTabWidget* tabs = window->contentView();
    tabs->setCurrentIndex(MainWindow::kExtensionsTab);
    auto* extensions = qobject_cast<ExtensionsView*>(tabs->currentWidget());
    ASSERT_TRUE(extensions);
    EXPECT_EQ(extensions, window->extensionsView());
    EXPECT_EQ(tabs->currentIndex(), MainWindow::kExtensionsTab);
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(MainWindow::kExtensionsTab), QStringLiteral("Extensions"));
    EXPECT_TRUE(extensions->isVisible());
    EXPECT_TRUE(extensions->screen().isLoading()) << "shown, so loading";
    EXPECT_FALSE(qobject_cast<HelpView*>(tabs->widget(MainWindow::kHelpTab)));
    window->showHelp();
    EXPECT_EQ(tabs->currentWidget(), window->helpView());
    EXPECT_EQ(tabs->tabText(MainWindow::kHelpTab), QStringLiteral("Help"));

    // The update window is built when the user asks.
    app.checkForUpdatesAction()->trigger();
    ASSERT_TRUE(app.hasUpdateWindow());
    EXPECT_TRUE(app.updater()->isVisible());
    app.updates().cancelCheck();
}

}  // namespace
}  // namespace tessamir
