// The menus, the About box, the Settings window, the recent files, the title and the files
// the system hands over, in one running application on an empty world.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileOpenEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <fstream>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "engine/RecentFiles.h"
#include "gui/repair/RepairView.h"
#include "gui/shell/AboutBox.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/SettingsWindow.h"
#include "gui/shell/TessamirApp.h"
#include "gui/update/UpdateWindow.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/LinkButton.h"
#include "platform/UserDefaultsFile.h"
#include "platform/Version.h"
#include "system/HostServices.h"
#include "tests/support/TempDir.h"
#include "update/UpdateSettings.h"

namespace tessamir {
namespace {

using testing::TempDir;

// One line per menu entry as assistive technology finds it: its path of names, its
// accelerator (the shortcut, else the mnemonic's Alt key), and "(off)" when disabled.
void walk(QAccessibleInterface* node, const QString& path, QStringList& lines) {
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child) continue;
        if (child->role() == QAccessible::Separator) {
            lines << path + QStringLiteral("---");
            continue;
        }
        const QString name = child->text(QAccessible::Name);
        QString line = path + name;
        const QString accelerator = child->text(QAccessible::Accelerator);
        if (!accelerator.isEmpty()) line += QStringLiteral(" [") + accelerator + QLatin1Char(']');
        if (child->state().disabled) line += QStringLiteral(" (off)");
        if (child->role() == QAccessible::MenuItem || child->role() == QAccessible::PopupMenu) lines << line;
        // A menu's item holds its menu, whose children are the items.
        for (int j = 0; j < child->childCount(); ++j)
            if (QAccessibleInterface* menu = child->child(j); menu && menu->role() == QAccessible::PopupMenu)
                walk(menu, path + name + QStringLiteral(" › "), lines);
    }
}

QStringList menuLines(MainWindow* window) {
    QStringList lines;
    walk(QAccessible::queryAccessibleInterface(window->menuBar()), {}, lines);
    return lines;
}

QAction* item(MainWindow* window, const QStringList& path) {
    QList<QAction*> actions = window->menuBar()->actions();
    QAction* found = nullptr;
    for (const QString& name : path) {
        found = nullptr;
        for (QAction* action : actions)
            if (QString(action->text()).remove(QLatin1Char('&')) == name) found = action;
        if (!found) return nullptr;
        if (found->menu()) actions = found->menu()->actions();
    }
    return found;
}

class ShellMenus : public guitest::DialogSeams {
protected:
    void TearDown() override {
        settle();
        guitest::DialogSeams::TearDown();
    }
    // The store's reads and writes done and their answers taken in.
    void settle() {
        // The store's work begins once a window has been drawn.
        if (!app->windows().isEmpty()) {
            ASSERT_TRUE(guitest::waitUntil([&] { return !app->services().store->isHeld(); }));
        }
        ASSERT_TRUE(app->services().store->waitUntilIdle(std::chrono::seconds(10)));
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    std::string file(const std::string& name) {
        const std::string path = dir.path() + "/" + name;
        std::ofstream(path) << "text\n";
        return path;
    }

    TempDir dir;
    std::unique_ptr<TessamirApp> app = std::make_unique<TessamirApp>(hostServices(SystemRoot(dir.path())));
};

TEST_F(ShellMenus, EveryMenuFromTheAccessibilityTree) {
    MainWindow* window = app->newWindow();
    settle();
    QStringList expected = {
        "Tessamir [Alt+T]",
        "Tessamir › About Tessamir [Alt+A]",
        "Tessamir › Check for Updates… [Alt+U]",
        "Tessamir › ---",
        "Tessamir › Quit [Ctrl+Q]",
        "File [Alt+F]",
        "File › Open… [Ctrl+O]",
        "File › Open Recent [Alt+R]",
        "File › Open Recent › Clear Menu [Alt+M] (off)",
        "File › ---",
        "File › New Window [Ctrl+N]",
        "File › Close Window [Ctrl+W]",
        "Edit [Alt+E]",
        "Edit › Undo [Ctrl+Z] (off)",
        "Edit › ---",
        "Edit › Copy Report [Ctrl+Shift+C] (off)",
        "Edit › ---",
        "Edit › Settings… [Ctrl+,]",
        "Window [Alt+W]",
        "Window › Minimize [Ctrl+M]",
        "Window › Zoom [Alt+Z]",
        "Help [Alt+H]",
        "Help › Tessamir Help [Ctrl+?]",
    };
    EXPECT_EQ(menuLines(window), expected);

    // Every entry has a mnemonic, one letter per menu, used once there.
    const std::function<void(QMenu*)> checkMnemonics = [&](QMenu* menu) {
        QSet<QChar> letters;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            const QString text = action->text();
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            ASSERT_GE(at, 0) << text.toStdString();
            const QChar letter = text.at(at + 1).toLower();
            EXPECT_FALSE(letters.contains(letter)) << text.toStdString();
            letters.insert(letter);
            if (action->menu()) checkMnemonics(action->menu());
        }
    };
    QSet<QChar> titles;
    for (QAction* menu : window->menuBar()->actions()) {
        const QString text = menu->text();
        ASSERT_GE(text.indexOf(QLatin1Char('&')), 0);
        titles.insert(text.at(text.indexOf(QLatin1Char('&')) + 1).toLower());
        checkMnemonics(menu->menu());
    }
    EXPECT_EQ(titles.size(), window->menuBar()->actions().size());
    EXPECT_EQ(app->settingsAction()->menuRole(), QAction::PreferencesRole);  // macOS: the application menu
}

TEST_F(ShellMenus, TheMenusActOnTheirWindow) {
    MainWindow* first = app->newWindow();
    MainWindow* second = app->newWindow();
    const std::string notes = file("notes.md");

    FileDialog::setNextFileName(QString::fromStdString(notes));
    item(second, {"File", "Open…"})->trigger();
    EXPECT_EQ(second->repairView()->screen().fileURL(), notes);
    EXPECT_FALSE(first->repairView()->screen().fileURL());
    ASSERT_TRUE(FileDialog::lastSettings());
    EXPECT_EQ(FileDialog::lastSettings()->caption, QStringLiteral("Choose a File to Diagnose"));  // "Choose File…"'s

    EXPECT_EQ(second->windowTitle(), QStringLiteral("notes.md — Tessamir"));
    EXPECT_EQ(second->windowFilePath(), QString::fromStdString(notes));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Tessamir"));
    EXPECT_TRUE(first->windowFilePath().isEmpty());

    item(first, {"Help", "Tessamir Help"})->trigger();
    EXPECT_EQ(first->contentView()->currentIndex(), MainWindow::kHelpTab);
    EXPECT_EQ(second->contentView()->currentIndex(), 0);
    // Open… shows the Repair tab, where "Choose File…" is.
    FileDialog::setNextFileName(std::nullopt);
    item(first, {"File", "Open…"})->trigger();
    EXPECT_EQ(first->contentView()->currentIndex(), 0);
    EXPECT_FALSE(first->repairView()->screen().fileURL());  // cancelled

    // Copy Report follows the screen's own button.
    EXPECT_EQ(item(second, {"Edit", "Copy Report"})->isEnabled(), second->repairView()->screen().canCopyReport());
    EXPECT_FALSE(item(first, {"Edit", "Copy Report"})->isEnabled());
}

TEST_F(ShellMenus, OpenRecentListsTheLastTenDiagnosedInEveryWindowAndTheNextLaunch) {
    MainWindow* first = app->newWindow();
    MainWindow* second = app->newWindow();
    settle();
    std::vector<std::string> files;
    for (int i = 0; i < 11; ++i) files.push_back(file("file" + std::to_string(i) + ".txt"));
    for (const std::string& path : files) first->diagnoseFile(QString::fromStdString(path));
    first->diagnoseFile(QString::fromStdString(files[5]));
    settle();

    std::vector<std::string> expected = {files[5], files[10], files[9], files[8], files[7],
                                         files[6], files[4], files[3], files[2], files[1]};
    EXPECT_EQ(app->recentFiles(), expected);
    QMenu* recent = item(second, {"File", "Open Recent"})->menu();
    ASSERT_EQ(recent->actions().size(), 12);  // ten files, a separator, Clear Menu
    EXPECT_EQ(recent->actions()[0]->text(), QStringLiteral("file5.txt"));
    EXPECT_EQ(recent->actions()[0]->toolTip(), QString::fromStdString(files[5]));
    EXPECT_TRUE(recent->actions()[10]->isSeparator());
    EXPECT_TRUE(recent->actions()[11]->isEnabled());

    // Chosen in the second window: diagnosed there.
    recent->actions()[3]->trigger();
    EXPECT_EQ(second->repairView()->screen().fileURL(), files[8]);
    settle();
    EXPECT_EQ(app->recentFiles().front(), files[8]);
    // The open panel starts in the last file's folder.
    FileDialog::setNextFileName(std::nullopt);
    item(first, {"File", "Open…"})->trigger();
    EXPECT_EQ(FileDialog::lastSettings()->startFolder, QString::fromStdString(dir.path()));

    // Kept in the defaults: the next launch lists them.
    const std::vector<std::string> kept = app->recentFiles();
    app.reset();
    app = std::make_unique<TessamirApp>(hostServices(SystemRoot(dir.path())));
    MainWindow* later = app->newWindow();
    settle();
    EXPECT_EQ(app->recentFiles(), kept);
    EXPECT_EQ(item(later, {"File", "Open Recent"})->menu()->actions().size(), 12);

    item(later, {"File", "Open Recent", "Clear Menu"})->trigger();
    settle();
    EXPECT_TRUE(app->recentFiles().empty());
    const QList<QAction*> cleared = item(later, {"File", "Open Recent"})->menu()->actions();
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_FALSE(cleared[0]->isEnabled());
    EXPECT_TRUE(loadRecentFiles(*app->services().defaults).empty());
}

TEST_F(ShellMenus, RecentFilesThatShareANameShowTheirFolderAndAnAmpersandStaysText) {
    MainWindow* window = app->newWindow();
    std::filesystem::create_directories(dir.path() + "/a");
    std::filesystem::create_directories(dir.path() + "/b");
    const std::string one = file("a/notes.md"), two = file("b/notes.md"), amp = file("R&D.txt");
    for (const std::string& path : {one, two, amp}) window->diagnoseFile(QString::fromStdString(path));
    settle();
    const QList<QAction*> items = item(window, {"File", "Open Recent"})->menu()->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("R&&D.txt"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("notes.md — b"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("notes.md — a"));
}

TEST_F(ShellMenus, AFileHandedOverIsDiagnosedInTheFrontWindowOrANewOne) {
    const std::string notes = file("notes.md"), picture = file("picture.png");
    MainWindow* first = app->newWindow();
    MainWindow* second = app->newWindow();
    QFileOpenEvent open(QString::fromStdString(notes));
    EXPECT_TRUE(QCoreApplication::sendEvent(QCoreApplication::instance(), &open));
    // No window is active offscreen: the newest is the front one.
    EXPECT_EQ(second->repairView()->screen().fileURL(), notes);
    EXPECT_FALSE(first->repairView()->screen().fileURL());
    EXPECT_EQ(app->windows().size(), 2);

    second->close();
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(app->windows().isEmpty());
    QFileOpenEvent again(QUrl::fromLocalFile(QString::fromStdString(picture)));
    EXPECT_TRUE(QCoreApplication::sendEvent(QCoreApplication::instance(), &again));
    ASSERT_EQ(app->windows().size(), 1);
    EXPECT_EQ(app->windows()[0]->repairView()->screen().fileURL(), picture);
    EXPECT_EQ(app->windows()[0]->windowTitle(), QStringLiteral("picture.png — Tessamir"));

    // Not a local file: left to Qt, nothing diagnosed.
    QFileOpenEvent remote(QUrl(QStringLiteral("https://example.com/x.md")));
    QCoreApplication::sendEvent(QCoreApplication::instance(), &remote);
    EXPECT_EQ(app->windows().size(), 1);
    EXPECT_EQ(app->windows()[0]->repairView()->screen().fileURL(), picture);
}

TEST_F(ShellMenus, SettingsShowsTheUpdateWindowsOwnSettingAndStoresIt) {
    MainWindow* window = app->newWindow();
    settle();
    item(window, {"Edit", "Settings…"})->trigger();
    SettingsWindow* settings = app->settingsWindow();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->automaticChecks()->text(), QStringLiteral("Check for updates automatically every day"));
    EXPECT_FALSE(settings->automaticChecks()->isChecked());

    settings->automaticChecks()->click();
    EXPECT_TRUE(app->updater()->controller().automaticChecks());
    EXPECT_TRUE(app->updater()->automaticChecks()->isChecked());
    settle();
    EXPECT_TRUE(loadUpdateSettings(*app->services().defaults).automaticChecks);

    app->updater()->automaticChecks()->click();  // turned off in the update window
    EXPECT_FALSE(settings->automaticChecks()->isChecked());
    settle();
    EXPECT_FALSE(loadUpdateSettings(*app->services().defaults).automaticChecks);

    app->settingsAction()->trigger();  // asked again: the same window
    EXPECT_EQ(app->settingsWindow(), settings);
}

TEST_F(ShellMenus, AboutShowsIconNameVersionCopyrightAndTheSiteInThatOrder) {
    MainWindow* window = app->newWindow();
    item(window, {"Tessamir", "About Tessamir"})->trigger();
    AboutBox* about = app->aboutBox();
    ASSERT_TRUE(about);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Tessamir"));
    EXPECT_FALSE(about->icon()->pixmap().isNull());
    EXPECT_EQ(about->name()->text(), QStringLiteral("Tessamir"));
    EXPECT_EQ(about->version()->text(), QStringLiteral("Version " TESSAMIR_VERSION));
    EXPECT_EQ(about->copyright()->text(), QStringLiteral("© 2026 Halverin"));
    EXPECT_EQ(about->site()->url().scheme(), QStringLiteral("https"));
    EXPECT_TRUE(about->site()->url().path().endsWith(QStringLiteral("/tessamir")));
    const QList<QWidget*> order = {about->icon(), about->name(), about->version(), about->copyright(), about->site()};
    for (int i = 1; i < order.size(); ++i) EXPECT_GT(order[i]->y(), order[i - 1]->y()) << i;
}

// A screen smaller than the container's minimum (twice the scale on a small display): the
// window fits it, and the content scrolls so that nothing is out of reach.
TEST_F(ShellMenus, OnASmallScreenTheMinimumFitsAndTheContentScrolls) {
    MainWindow* window = app->newWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->capMinimumTo(QSize(600, 400));
    window->resize(1, 1);
    QApplication::processEvents();
    EXPECT_LE(window->width(), 600);
    EXPECT_LE(window->height(), 400);
    EXPECT_GE(window->contentView()->width(), MainWindow::kMinimumWidth);
    EXPECT_GE(window->contentView()->height(), MainWindow::kMinimumHeight);
    QScrollArea* scroller = window->contentScroller();
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    EXPECT_TRUE(scroller->horizontalScrollBar()->isVisible());
    QWidget* actionBar = window->repairView()->findChild<QWidget*>(QStringLiteral("ActionBar"));
    ASSERT_TRUE(actionBar);
    scroller->ensureWidgetVisible(actionBar);
    QApplication::processEvents();
    const QRect shown(actionBar->mapTo(scroller->viewport(), QPoint(0, 0)), actionBar->size());
    EXPECT_TRUE(scroller->viewport()->rect().intersects(shown));

    // A screen big enough: the container's own minimum again, no scrolling.
    window->capMinimumTo(QSize(1600, 1000));
    window->resize(1, 1);
    QApplication::processEvents();
    EXPECT_GE(window->contentView()->width(), MainWindow::kMinimumWidth);
    EXPECT_FALSE(scroller->verticalScrollBar()->isVisible());
    EXPECT_GE(window->height(), MainWindow::kMinimumHeight);
}

}  // namespace
}  // namespace tessamir
