// The undo history as a window shows it, on demo worlds with real defaults files: a change
// whose undo cannot be saved asks first; after a change the status line says what it did;
// the Undo buttons and Edit › Undo name the newest entry, on both screens alike, also after
// an undo and after a change from the command line.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ExtensionsTestSupport.h"
#include "GuiTestSupport.h"
#include "engine/Election.h"
#include "engine/Inventory.h"
#include "gui/extensions/ExtensionsScreen.h"
#include "gui/extensions/ExtensionsView.h"
#include "gui/repair/RepairScreen.h"
#include "gui/repair/RepairView.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/TessamirApp.h"
#include "gui/widgets/BoxPresenter.h"
#include "gui/widgets/StatusLine.h"
#include "platform/UserDefaultsFile.h"
#include "system/HostServices.h"
#include "system/repair/ListedRepairs.h"
#include "system/repair/RepairHistory.h"
#include "system/repair/RepairSnapshot.h"
#include "tests/support/Worlds.h"

namespace tessamir {
namespace {

using namespace guitest;
using namespace testing::demo;

// What a status line told assistive technology, and whether it is met as a status text
// named by what it says.
struct Heard {
    explicit Heard(StatusLine* line) : line(line) {
        QObject::connect(line, &StatusLine::announced, line, [this](const QString& text) { said << text; });
    }
    StatusLine* line;
    QStringList said;
    bool isStatusText(const QString& text) const {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(line);
        return accessible && accessible->role() == QAccessible::StatusBar && accessible->text(QAccessible::Name) == text;
    }
};

QAction* editUndo(MainWindow* window) { return window->findChild<QAction*>(QStringLiteral("EditUndo")); }
QString shownText(const QAction* action) { return QString(action->text()).remove(QLatin1Char('&')); }

// One of the two screens, as a test drives it in a window.
enum class Screen { repair, extensions };
std::string nameOf(Screen screen) { return screen == Screen::repair ? "Repair" : "Extensions"; }

class WindowHistory : public DialogSeams {
protected:
    std::unique_ptr<DemoWorld> built = std::make_unique<DemoWorld>();
    const DemoWorld& world() const { return *built; }
    std::shared_ptr<ControlledProbe> probe = std::make_shared<ControlledProbe>();
    std::unique_ptr<TessamirApp> app;

    void SetUp() override {
        DialogSeams::SetUp();
    }
    void TearDown() override {
        app.reset();
        settle();
        DialogSeams::TearDown();
    }

    MainWindow* launch() {
        app = std::make_unique<TessamirApp>(servicesWithProbe(world().root(), probe));
        return app->newWindow();
    }
    // A world of its own for each row of a table.
    void freshWorld() {
        app.reset();
        settle();
        built = std::make_unique<DemoWorld>();
    }

    std::map<std::string, QLRegistrationState> states() const {
        RealPlugInKitExecutor pluginkit{SystemRoot(world().root())};
        std::map<std::string, QLRegistrationState> all;
        const std::vector<QLExtensionRecord> records = parsePluginkitOutput(pluginkit.listPreviewExtensions().value());
        for (const QLExtensionRecord& record : records) all[record.bundleID] = *listedState(records, record.bundleID);
        return all;
    }

    // The defaults file's folder cannot be made: a plain file stands where it would go.
    void blockTheDefaults() {
        const std::filesystem::path folder =
            std::filesystem::path(hostServices(SystemRoot(world().root())).defaults->file()).parent_path();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder.parent_path());
        simtest::writeFile(folder.string(), "not a folder");
    }

    // The screen's change, started on window: a Prefer of Highland for notes.md, or Use of Peek.
    void change(MainWindow* window, Screen screen) {
        if (screen == Screen::repair) {
            window->contentView()->setCurrentIndex(0);
            RepairScreen& repair = window->repairView()->screen();
            repair.takeFile(world().document("notes.md"));
            ASSERT_TRUE(waitUntil([&] { return !repair.isDiagnosing(); }));
            repair.selectClaimant(kHighland);
            repair.requestPrefer();
            repair.confirmPrefer(*repair.selectedClaimant());
            return;
        }
        window->contentView()->setCurrentIndex(1);
        ExtensionsScreen& extensions = window->extensionsView()->screen();
        ASSERT_TRUE(waitUntil([&] { return !extensions.isLoading() && !extensions.records().empty(); }));
        for (const QLExtensionRecord& record : extensions.records())
            if (record.bundleID == kPeek) return extensions.applyElection(record, Election::use);
        FAIL() << "Peek is not listed";
    }
    bool changeEnded(MainWindow* window) {
        return changeDone(window->repairView()->screen()) && changeDone(window->extensionsView()->screen()) &&
               waitUntil([&] {
                   return !window->repairView()->screen().isDiagnosing() && !window->extensionsView()->screen().isLoading();
               });
    }
    StatusLine* statusOf(MainWindow* window, Screen screen) {
        return screen == Screen::repair ? window->repairView()->changeStatus() : window->extensionsView()->changeStatus();
    }
    static std::string titleOf(Screen screen) {
        // The history's titles name the app first.
        return screen == Screen::repair ? "Prefer Highland 2 (" + kHighland + ") for notes.md" : "Use Peek (" + kPeek + ")";
    }
    static std::string doneOf(Screen screen) {
        return screen == Screen::repair
                   ? "Preferred Highland 2 (" + kHighland + ") for notes.md; 3 others ignored. Undo with Ctrl+Z."
                   : "Using Peek (" + kPeek + "). Undo with Ctrl+Z.";
    }
};

// Refused first, as on the command line; then asked, Cancel first and Escape's. Cancel
// changes nothing; Apply makes the same change and says no undo is stored.
TEST_F(WindowHistory, AChangeWhoseUndoCannotBeSavedAsksAndOnlyApplyMakesIt) {
    for (const Screen screen : {Screen::repair, Screen::extensions}) {
        for (const bool apply : {false, true}) {
            SCOPED_TRACE(nameOf(screen) + (apply ? ", Apply" : ", Cancel"));
            freshWorld();
            blockTheDefaults();
            MessageBox::resetSeam();
            MessageBox::setNextAnswer(apply ? QMessageBox::DestructiveRole : QMessageBox::RejectRole);
            MainWindow* window = launch();
            const auto before = states();
            change(window, screen);
            // Asked, then (after Apply) told how it went.
            ASSERT_TRUE(waitUntil([&] { return MessageBox::shown().size() >= (apply ? 2 : 1); }));
            ASSERT_TRUE(changeEnded(window));
            settle();

            ASSERT_GE(MessageBox::shown().size(), 1);
            const MessageBox::Shown asked = MessageBox::shown().front();
            EXPECT_TRUE(asked.title.startsWith(QStringLiteral("The undo of this repair could not be saved (")))
                << asked.title.toStdString();
            EXPECT_TRUE(asked.title.endsWith(QStringLiteral("). Apply it anyway?"))) << asked.title.toStdString();
            EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Apply"), QStringLiteral("Cancel")}));
            if (!apply) {
                EXPECT_EQ(states(), before);
                EXPECT_EQ(MessageBox::shown().size(), 1) << "Cancel raises no alert";
                EXPECT_FALSE(window->repairView()->undoButton()->isEnabled());
                EXPECT_FALSE(editUndo(window)->isEnabled());
                EXPECT_TRUE(statusOf(window, screen)->text().isEmpty());
                continue;
            }
            EXPECT_NE(states(), before);
            EXPECT_EQ(states().at(screen == Screen::repair ? kHighland : kPeek), QLRegistrationState::enabled);
            ASSERT_EQ(MessageBox::shown().size(), 2);
            EXPECT_TRUE(MessageBox::shown().back().text.contains(QStringLiteral("could not be saved")));
            EXPECT_TRUE(MessageBox::shown().back().text.contains(QStringLiteral("only until Tessamir quits")))
                << MessageBox::shown().back().text.toStdString();
            // This run of the program can still undo it.
            EXPECT_TRUE(editUndo(window)->isEnabled());
        }
    }
}

TEST(ApplyWithoutUndoBox, CancelIsTheDefaultAndEscapesButton) {
    const BoxRequest request = applyWithoutUndoBox(QStringLiteral("Apply it anyway?"), {});
    std::unique_ptr<QMessageBox> box(
        MessageBox::makeBox(nullptr, request.title, request.text, request.buttons, request.question));
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancel"));
    ASSERT_TRUE(box->escapeButton());
    EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(box->text(), QStringLiteral("Apply it anyway?"));
}

// After a change either screen's status line says what it did, heard once; both screens'
// Undo buttons and Edit › Undo name it; Edit › Undo undoes it and goes off; a change from
// the command line meanwhile shows the same way.
TEST_F(WindowHistory, EveryScreenNamesTheNewestChangeAndEditUndoUndoesIt) {
    for (const Screen screen : {Screen::repair, Screen::extensions}) {
        SCOPED_TRACE(nameOf(screen));
        freshWorld();
        MainWindow* window = launch();
        MainWindow* other = app->newWindow();  // another window shows the same history
        settle();
        Heard heard(statusOf(window, screen));
        QAction* undo = editUndo(window);
        ASSERT_TRUE(undo);
        EXPECT_EQ(shownText(undo), QStringLiteral("Undo"));
        EXPECT_FALSE(undo->isEnabled());
        EXPECT_TRUE(window->repairView()->undoButton()->toolTip().isEmpty());
        const auto before = states();

        change(window, screen);
        ASSERT_TRUE(changeEnded(window));
        settle();
        EXPECT_TRUE(MessageBox::shown().isEmpty());
        const QString done = QString::fromStdString(doneOf(screen));
        EXPECT_EQ(statusOf(window, screen)->text(), done);
        EXPECT_TRUE(statusOf(window, screen)->isVisibleTo(window));
        EXPECT_EQ(heard.said.count(done), 1) << heard.said.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(heard.isStatusText(done));
        const QString undoTitle = QStringLiteral("Undo ") + QString::fromStdString(titleOf(screen));
        EXPECT_EQ(window->repairView()->undoButton()->text(), QStringLiteral("Undo last repair"));
        EXPECT_EQ(window->repairView()->undoButton()->toolTip(), undoTitle);
        EXPECT_EQ(window->extensionsView()->undoButton()->text(), QStringLiteral("Undo last repair"));
        // A tab first built now reads the history on its own.
        EXPECT_TRUE(waitUntil([&] { return window->extensionsView()->undoButton()->toolTip() == undoTitle; }))
            << window->extensionsView()->undoButton()->toolTip().toStdString();
        EXPECT_EQ(shownText(undo), undoTitle);
        EXPECT_TRUE(undo->isEnabled());
        EXPECT_TRUE(waitUntil([&] { return shownText(editUndo(other)) == undoTitle && editUndo(other)->isEnabled(); }));
        EXPECT_TRUE(statusOf(other, screen)->text().isEmpty()) << "only the screen that made the change says so";
        // The window's Prefer names its file in the history, as the command line's does.
        if (screen == Screen::repair) {
            UserDefaultsFile defaults(hostServices(SystemRoot(world().root())).defaults->file());
            EXPECT_EQ(loadLastSnapshot(defaults)->label.file, "notes.md");
        }

        undo->trigger();
        ASSERT_TRUE(changeEnded(window));
        settle();
        EXPECT_EQ(states(), before);
        EXPECT_EQ(shownText(undo), QStringLiteral("Undo"));
        EXPECT_FALSE(undo->isEnabled());
        EXPECT_TRUE(window->extensionsView()->undoButton()->toolTip().isEmpty());
        EXPECT_TRUE(waitUntil([&] { return shownText(editUndo(other)) == QStringLiteral("Undo") && !editUndo(other)->isEnabled(); }));

        const auto cli = simtest::run(TESSAMIR_CLI, {"--system-root", world().root(), "ignore", kHighland, "--yes"});
        ASSERT_EQ(cli.exitCode, 0) << cli.err;
        ASSERT_TRUE(waitUntil([&] { return undo->isEnabled(); }));
        EXPECT_EQ(shownText(undo), QStringLiteral("Undo Ignore Highland 2 (") + QString::fromStdString(kHighland) +
                                       QStringLiteral(")"));
        EXPECT_EQ(window->repairView()->undoButton()->toolTip(), shownText(undo));
    }
}

// The line stays for the time given, or until the next change starts.
TEST_F(WindowHistory, WhatAChangeDidIsSaidForItsTimeOrUntilTheNextChange) {
    using namespace std::chrono_literals;
    Services services = servicesWithProbe(world().root(), probe);
    RepairTimings timings;
    timings.changeDoneFeedback = 600ms;
    RepairScreen repair(services, timings);
    ExtensionsScreen extensions(services, nullptr, 600ms);
    extensions.reload();
    ASSERT_TRUE(waitUntil([&] { return !extensions.isLoading(); }));
    const auto record = [&](const std::string& id) {
        for (const QLExtensionRecord& r : extensions.records())
            if (r.bundleID == id) return r;
        return QLExtensionRecord{};
    };

    extensions.applyElection(record(kPeek), Election::use);
    ASSERT_TRUE(changeDone(extensions));
    ASSERT_TRUE(extensions.doneFeedback());
    EXPECT_EQ(*extensions.doneFeedback(), "Using Peek (" + kPeek + "). Undo with Ctrl+Z.");
    EXPECT_FALSE(repair.doneFeedback()) << "only the screen that made the change says so";
    // The next change, on another screen too, ends it.
    repair.takeFile(world().document("notes.md"));
    ASSERT_TRUE(waitUntil([&] { return !repair.isDiagnosing(); }));
    repair.selectClaimant(kNova);
    repair.confirmPrefer(*repair.selectedClaimant());
    ASSERT_TRUE(changeDone(repair));
    ASSERT_TRUE(repair.doneFeedback());
    EXPECT_EQ(*repair.doneFeedback(), "Preferred Nova (" + kNova + ") for notes.md; 3 others ignored. Undo with Ctrl+Z.");
    EXPECT_FALSE(extensions.doneFeedback());
    EXPECT_TRUE(waitUntil([&] { return !repair.doneFeedback(); }, 5s));
}

// An undo that meets a damaged entry of the history says so once, in its alert.
TEST_F(WindowHistory, AnUndoThatMeetsADamagedHistoryEntryNamesItOnce) {
    MainWindow* window = launch();
    change(window, Screen::extensions);
    ASSERT_TRUE(changeEnded(window));
    const std::string file = hostServices(SystemRoot(world().root())).defaults->file();
    {
        UserDefaultsFile defaults(file);
        const std::string damaged = R"([7,{"createdAt":1,"states":{"com.x":"enabled"}}])";
        ASSERT_TRUE(defaults.setData(kRepairHistoryKey, PropertyListData(damaged.begin(), damaged.end())));
    }
    editUndo(window)->trigger();
    ASSERT_TRUE(changeEnded(window));
    settle();
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown().front().text.toStdString(), damagedHistoryNotice(file, 1));
    // The next undo, of the entry that could be read, says nothing of it.
    ASSERT_TRUE(waitUntil([&] { return editUndo(window)->isEnabled(); }));
    editUndo(window)->trigger();
    ASSERT_TRUE(changeEnded(window));
    settle();
    for (const MessageBox::Shown& shown : MessageBox::shown().mid(1))
        EXPECT_FALSE(shown.text.contains(QStringLiteral("could not be read"))) << shown.text.toStdString();
}

}  // namespace
}  // namespace tessamir
