#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "GuiTestSupport.h"
#include "TinyHttpServer.h"
#include "UpdateFeeds.h"
#include "RecordingWorkspace.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/TessamirApp.h"
#include "gui/update/ReleaseNotesView.h"
#include "gui/update/UpdateController.h"
#include "gui/update/UpdateWindow.h"
#include "gui/widgets/LinkButton.h"
#include "system/repair/RepairSnapshot.h"
#include "update/UpdateSettings.h"
#include "tests/support/TempDir.h"
#include "tests/support/SavedSnapshot.h"
#include "platform/UserDefaultsFile.h"
#include "engine/Inventory.h"
#include "system/HostServices.h"

namespace tessamir {
namespace {

using testing::TempDir;
using testing::TinyHttpServer;
using testing::RecordingWorkspace;
using guitest::feed;
using guitest::loopback;
using guitest::waitUntil;
using Phase = UpdateController::Phase;
using namespace std::chrono_literals;

// A controller on a loopback feed with its own defaults domain.
struct UpdaterFixture {
    TempDir dir;
    TinyHttpServer server;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaultsFile>(dir.file("Preferences/com.halverin.Tessamir.plist"));
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<SerialWorker> store = std::make_shared<SerialWorker>();
    double clock = 800'000'000;

    UpdaterOptions options(std::chrono::milliseconds interval = std::chrono::hours(24)) {
        UpdaterOptions o;
        o.check = loopback(server.url("/appcast.xml"));
        o.currentVersion = "0.2.0";
        o.checkInterval = interval;
        o.now = [this] { return clock; };
        o.productPage = "https://halverin.com/ql/tessamir";
        return o;
    }
    void serve(const QList<QByteArray>& versions) { server.route("/appcast.xml", {200, feed(versions), {}, false}); }
    // The update window, which owns the component's state.
    std::unique_ptr<UpdateWindow> window(std::chrono::milliseconds interval = std::chrono::hours(24)) {
        return std::make_unique<UpdateWindow>(options(interval), defaults, store, workspace);
    }
};

bool settled(const UpdateController& c) { return c.phase() != Phase::checking; }

TEST(UpdateController, AnswersAUserCheckInItsWindowByComparingTheNewestItem) {
    struct Case {
        const char* name;
        QList<QByteArray> versions;
        Phase phase;
        const char* newest;
    };
    const Case cases[] = {
        {"newer", {"0.3.0"}, Phase::updateAvailable, "0.3.0"},
        {"equal", {"0.2.0"}, Phase::upToDate, ""},
        {"equal with fewer parts", {"0.2"}, Phase::upToDate, ""},
        {"older", {"0.1.9"}, Phase::upToDate, ""},
        {"none", {}, Phase::upToDate, ""},
        {"several, the newest wins", {"0.2.1", "0.10.0", "0.9.5", "0.1"}, Phase::updateAvailable, "0.10.0"},
    };
    for (const Case& c : cases) {
        UpdaterFixture f;
        f.serve(c.versions);
        const auto shown = f.window();
        UpdateWindow& window = *shown;
        UpdateController& controller = window.controller();
        EXPECT_FALSE(window.isVisible()) << c.name;
        controller.checkForUpdates();
        EXPECT_TRUE(window.isVisible()) << c.name;
        EXPECT_EQ(controller.phase(), Phase::checking) << c.name;
        EXPECT_TRUE(window.button("Cancel")->isVisible()) << c.name;
        ASSERT_TRUE(waitUntil([&] { return settled(controller); })) << c.name;
        EXPECT_EQ(controller.phase(), c.phase) << c.name;
        if (c.phase == Phase::updateAvailable) {
            EXPECT_EQ(controller.availableItem()->version, c.newest);
            EXPECT_TRUE(window.message()->text().contains(QStringLiteral("%1 (short)").arg(c.newest))) << c.name;
            EXPECT_TRUE(window.releaseNotes()->isVisible());
            EXPECT_EQ(window.releaseNotes()->url().toString(), QStringLiteral("https://example.org/notes/%1").arg(c.newest));
            for (const char* label : {"Download", "Skip This Version", "Remind Me Later"})
                EXPECT_TRUE(window.button(label)->isVisible()) << label;
            EXPECT_FALSE(window.button("Cancel")->isVisible());
        } else {
            EXPECT_TRUE(window.message()->text().contains("0.2.0")) << c.name;
            EXPECT_TRUE(window.button("OK")->isVisible());
            EXPECT_FALSE(window.button("Download")->isVisible());
        }
        ASSERT_TRUE(f.store->waitUntilIdle(10s));
        EXPECT_TRUE(loadUpdateSettings(*f.defaults).lastCheck) << c.name;
    }
}

TEST(UpdateController, AFailedCheckShowsTheReasonInTheWindow) {
    UpdaterFixture f;
    f.server.route("/appcast.xml", {200, "<rss><channel>", {}, false});
    const auto window = f.window();
    UpdateController& controller = window->controller();
    controller.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return settled(controller); }));
    EXPECT_EQ(controller.phase(), Phase::failed);
    EXPECT_TRUE(window->message()->text().startsWith("Couldn't check for updates: the update feed is not well-formed XML"))
        << window->message()->text().toStdString();
    window->button("OK")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(controller.phase(), Phase::idle);
}

TEST(UpdateController, DownloadOpensTheItemsPageThroughTheWorkspaceAndTheWindowCloses) {
    UpdaterFixture f;
    f.serve({"0.3.0"});
    const auto window = f.window();
    UpdateController& controller = window->controller();
    controller.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return settled(controller); }));
    window->releaseNotes()->click();
    window->button("Download")->click();
    ASSERT_EQ(f.workspace->opened.size(), 2u);
    EXPECT_EQ(f.workspace->opened[0], "https://example.org/notes/0.3.0");
    EXPECT_EQ(f.workspace->opened[1], "https://example.org/download/0.3.0");
    EXPECT_FALSE(window->isVisible());
}

TEST(UpdateController, CancelEndsTheCheckWithoutAnAnswer) {
    UpdaterFixture f;
    f.server.route("/appcast.xml", {200, {}, {}, true});
    const auto window = f.window();
    UpdateController& controller = window->controller();
    controller.checkForUpdates();
    waitUntil([&] { return f.server.requests() == 1; });
    window->button("Cancel")->click();
    EXPECT_EQ(controller.phase(), Phase::idle);
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(f.store->waitUntilIdle(10s));
    EXPECT_FALSE(loadUpdateSettings(*f.defaults).lastCheck);
}

TEST(UpdateController, AutomaticChecksStayOffUntilTurnedOnInTheWindowAndKeepTheSnapshot) {
    UpdaterFixture f;
    f.serve({"0.2.0"});
    QLRepairSnapshot snapshot{12.5, {{"com.example.a", QLRegistrationState::ignored}}};
    saveLastSnapshot(*f.defaults, snapshot);
    const auto storedSnapshot = f.defaults->data(kLastRepairSnapshotKey);

    const auto window = f.window();
    UpdateController& controller = window->controller();
    controller.startUpdater();
    EXPECT_FALSE(controller.automaticChecks());
    EXPECT_FALSE(controller.automaticCheckScheduled());

    controller.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return settled(controller); }));
    EXPECT_FALSE(window->automaticChecks()->isChecked());
    window->automaticChecks()->click();
    EXPECT_TRUE(controller.automaticChecks());
    ASSERT_TRUE(f.store->waitUntilIdle(10s));
    EXPECT_TRUE(loadUpdateSettings(*f.defaults).automaticChecks);
    ASSERT_TRUE(controller.automaticCheckScheduled());
    // Just checked: the next one is a day away.
    EXPECT_GT(controller.untilNextCheck(), std::chrono::hours(23));

    EXPECT_EQ(f.defaults->data(kLastRepairSnapshotKey), storedSnapshot);
    EXPECT_EQ(loadLastSnapshot(*f.defaults), snapshot);

    // A relaunch remembers the choice and counts the day from the last check.
    f.clock += 20 * 3600;
    const auto relaunchedWindow = f.window();
    UpdateController& relaunched = relaunchedWindow->controller();
    relaunched.startUpdater();
    ASSERT_TRUE(waitUntil([&] { return relaunched.automaticCheckScheduled(); }));
    EXPECT_LE(relaunched.untilNextCheck(), std::chrono::hours(4) + std::chrono::seconds(1));
    EXPECT_GT(relaunched.untilNextCheck(), std::chrono::hours(3));
}

TEST(UpdateController, ASettingThatCannotBeSavedIsSaidInTheWindow) {
    UpdaterFixture f;
    f.serve({"0.2.0"});
    // A folder where the domain file should be: nothing can be written there.
    std::filesystem::create_directories(f.defaults->file());
    const auto window = f.window();
    UpdateController& controller = window->controller();
    controller.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return settled(controller); }));
    EXPECT_EQ(controller.phase(), Phase::upToDate);
    ASSERT_TRUE(waitUntil([&] { return window->settingsProblem()->isVisible(); }));
    EXPECT_TRUE(window->settingsProblem()->text().startsWith("Couldn't save the update settings: "));
}

// Defaults whose every touch is recorded by thread, and whose saves wait at a gate (another
// process holding the store's lock).
class GatedDefaults : public UserDefaults {
public:
    explicit GatedDefaults(std::shared_ptr<UserDefaults> inner) : inner_(std::move(inner)) {}
    const std::string& file() const override { return inner_->file(); }
    std::optional<PropertyList> value(std::string_view key) const override {
        touched();
        return inner_->value(key);
    }
    Expected<void> setValue(std::string_view key, PropertyList value) override {
        touched();
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return open_; });
        lock.unlock();
        return inner_->setValue(key, std::move(value));
    }
    Expected<void> removeIf(std::string_view key, const std::function<bool(const PropertyList&)>& still) override {
        touched();
        return inner_->removeIf(key, still);
    }
    Expected<void> readable() const override {
        touched();
        return inner_->readable();
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        wake_.notify_all();
    }
    bool touchedOn(std::thread::id thread) const {
        std::lock_guard lock(mutex_);
        return std::find(threads_.begin(), threads_.end(), thread) != threads_.end();
    }
    int touches() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(threads_.size());
    }

private:
    void touched() const {
        std::lock_guard lock(mutex_);
        threads_.push_back(std::this_thread::get_id());
    }
    std::shared_ptr<UserDefaults> inner_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool open_ = false;
    mutable std::vector<std::thread::id> threads_;
};

TEST(UpdateController, ReadsAndSavesItsSettingsOnTheStoreWorkerNeverOnTheGuiThread) {
    UpdaterFixture f;
    f.serve({"0.3.0"});
    ASSERT_TRUE(saveSkippedUpdateVersion(*f.defaults, "0.1.0"));
    auto gated = std::make_shared<GatedDefaults>(f.defaults);
    UpdateWindow window(f.options(), gated, f.store, f.workspace);
    UpdateController& controller = window.controller();
    controller.startUpdater();
    ASSERT_TRUE(waitUntil([&] { return controller.settingsRead(); }));
    // A save waits for the lock: the window goes on answering meanwhile.
    controller.setAutomaticChecks(true);
    EXPECT_TRUE(controller.automaticChecks());
    EXPECT_TRUE(controller.automaticCheckScheduled());
    controller.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return settled(controller); }));
    EXPECT_EQ(controller.phase(), Phase::updateAvailable);
    window.button("Skip This Version")->click();
    EXPECT_FALSE(f.store->waitUntilIdle(20ms));  // still at the gate
    gated->open();
    ASSERT_TRUE(f.store->waitUntilIdle(10s));
    EXPECT_GT(gated->touches(), 0);
    EXPECT_FALSE(gated->touchedOn(std::this_thread::get_id()));
    const UpdateSettings stored = loadUpdateSettings(*f.defaults);
    EXPECT_TRUE(stored.automaticChecks);
    EXPECT_EQ(stored.skippedVersion, "0.3.0");
    EXPECT_TRUE(stored.lastCheck);
}

TEST(UpdateController, AnAutomaticCheckIsSilentUnlessANewerVersionThatWasNotSkipped) {
    struct Case {
        const char* name;
        QList<QByteArray> versions;
        const char* skipped;
        bool shown;
    };
    const Case cases[] = {
        {"up to date", {"0.2.0"}, "", false},
        {"newer", {"0.3.0"}, "", true},
        {"newer but skipped", {"0.3.0"}, "0.3.0", false},
        {"newer than the skipped one", {"0.3.0", "0.4.0"}, "0.3.0", true},
    };
    for (const Case& c : cases) {
        UpdaterFixture f;
        f.serve(c.versions);
        ASSERT_TRUE(saveAutomaticUpdateChecks(*f.defaults, true));
        ASSERT_TRUE(saveSkippedUpdateVersion(*f.defaults, c.skipped));
        const auto window = f.window(std::chrono::milliseconds(50));
        UpdateController& controller = window->controller();
        controller.startUpdater();
        ASSERT_TRUE(waitUntil([&] { return f.server.requests() >= 1 && settled(controller); })) << c.name;
        EXPECT_EQ(window->isVisible(), c.shown) << c.name;
        EXPECT_EQ(controller.phase(), c.shown ? Phase::updateAvailable : Phase::idle) << c.name;
        // A check the user asks for shows even the skipped version.
        if (!c.shown && std::string(c.skipped) != "") {
            controller.checkForUpdates();
            ASSERT_TRUE(waitUntil([&] { return settled(controller); }));
            EXPECT_EQ(controller.phase(), Phase::updateAvailable) << c.name;
        }
    }
}

TEST(UpdateController, AnAutomaticCheckThatFailsStaysSilent) {
    UpdaterFixture f;
    f.server.route("/appcast.xml", {500, "oops", {}, false});
    ASSERT_TRUE(saveAutomaticUpdateChecks(*f.defaults, true));
    const auto window = f.window(std::chrono::milliseconds(50));
    UpdateController& controller = window->controller();
    controller.startUpdater();
    ASSERT_TRUE(waitUntil([&] { return f.server.requests() >= 1 && settled(controller); }));
    EXPECT_EQ(controller.phase(), Phase::idle);
    EXPECT_FALSE(window->isVisible());
}

TEST(UpdateController, SkipThisVersionIsRememberedAndRemindMeLaterIsNot) {
    UpdaterFixture f;
    f.serve({"0.3.0"});
    const auto window = f.window();
    UpdateController& controller = window->controller();
    controller.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return settled(controller); }));
    window->button("Remind Me Later")->click();
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(f.store->waitUntilIdle(10s));
    EXPECT_EQ(loadUpdateSettings(*f.defaults).skippedVersion, "");

    controller.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return settled(controller); }));
    window->button("Skip This Version")->click();
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(f.store->waitUntilIdle(10s));
    EXPECT_EQ(loadUpdateSettings(*f.defaults).skippedVersion, "0.3.0");
}

// A feed of hand-written items on the loopback server.
QByteArray feedOf(const QByteArray& items) {
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>" + items +
           "</channel></rss>";
}

TEST(UpdateWindow, ACriticalUpdateWithInlineNotesBesideANewerOneThisSystemCannotRun) {
    UpdaterFixture f;
    const QByteArray image = f.server.url("/picture.png").toUtf8();
    f.server.route("/appcast.xml",
                   {200, feedOf(
                       "<item><title>Tessamir 0.5</title><sparkle:version>0.5.0</sparkle:version>"
                       "<sparkle:hardwareRequirements>arm64</sparkle:hardwareRequirements>"
                       "<enclosure url=\"https://example.org/T-0.5.zip\"/></item>"
                       "<item><title>Tessamir 0.4</title><sparkle:version>0.4.0</sparkle:version>"
                       "<sparkle:criticalUpdate sparkle:version=\"0.3\"/>"
                       "<enclosure url=\"https://example.org/T-0.4.zip\"/>"
                       "<description><![CDATA[<h2>Mended</h2><p>The undo <b>survives</b> a relaunch. "
                       "<a href=\"https://example.org/more\">More</a> <a href=\"http://example.org/plain\">plain</a> "
                       "<a href=\"file:///etc/passwd\">file</a> <a href=\"https:///etc/passwd\">hostless</a></p>"
                       "<img src=\"" + image + "\"><img src=\"file:///etc/hosts\">"
                       "<link rel=\"stylesheet\" href=\"" + image + "\">]]></description></item>"),
                    {}, false});
    UpdaterOptions options = f.options();
    options.system = RunningSystem{"13.6", "x86_64"};
    UpdateWindow window(options, f.defaults, f.store, f.workspace);
    UpdateController& controller = window.controller();
    controller.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return settled(controller); }));
    ASSERT_EQ(controller.phase(), Phase::updateAvailable);
    EXPECT_EQ(controller.availableItem()->version, "0.4.0");
    EXPECT_EQ(window.message()->text(),
              QStringLiteral("Tessamir 0.4.0 is now available — you have 0.2.0. Would you like to download it now?"));
    EXPECT_TRUE(window.notice()->isVisible());
    EXPECT_EQ(window.notice()->text(), QStringLiteral("This is an important update: please install it soon."));

    // The notes are rich text in their own scrolling area; nothing they name was loaded.
    ReleaseNotesView* notes = window.inlineNotes();
    EXPECT_TRUE(notes->isVisible());
    EXPECT_FALSE(window.releaseNotes()->isVisible());
    EXPECT_TRUE(notes->toPlainText().contains(QStringLiteral("The undo survives a relaunch.")));
    EXPECT_TRUE(notes->toHtml().contains(QStringLiteral("font-weight")));
    EXPECT_EQ(notes->accessibleName(), QStringLiteral("Release notes"));
    EXPECT_GE(notes->refusedResources(), 2);
    EXPECT_FALSE(notes->openLinks());
    EXPECT_EQ(f.server.requests(), 1);

    // Only an https link with a host opens, through the workspace.
    for (const char* link : {"https://example.org/more", "http://example.org/plain", "file:///etc/passwd",
                             "https:///etc/passwd", "javascript:alert(1)"})
        emit notes->anchorClicked(QUrl(QString::fromLatin1(link)));
    EXPECT_EQ(f.workspace->opened, std::vector<std::string>{"https://example.org/more"});
    // The first link is reached with the keyboard too.
    window.activateWindow();
    notes->setFocus();
    QTest::keyClick(notes, Qt::Key_Tab);
    QTest::keyClick(notes, Qt::Key_Return);
    EXPECT_EQ(f.workspace->opened, (std::vector<std::string>{"https://example.org/more", "https://example.org/more"}));
    EXPECT_TRUE(window.isVisible());
    window.button("Download")->click();
    EXPECT_EQ(f.workspace->opened.back(), "https://example.org/T-0.4.zip");

    // When the only newer version needs a newer system, the up-to-date window says so.
    f.server.route("/appcast.xml",
                   {200, feedOf("<item><sparkle:version>2.0</sparkle:version>"
                                "<sparkle:minimumSystemVersion>14.0</sparkle:minimumSystemVersion></item>"
                                "<item><sparkle:version>0.2.0</sparkle:version></item>"),
                    {}, false});
    controller.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return settled(controller); }));
    EXPECT_EQ(controller.phase(), Phase::upToDate);
    EXPECT_EQ(window.message()->text(), QStringLiteral("Tessamir 0.2.0 is the newest version available."));
    EXPECT_TRUE(window.notice()->isVisible());
    EXPECT_EQ(window.notice()->text(), QStringLiteral("Tessamir 2.0 needs macOS 14.0 or later."));
    EXPECT_FALSE(window.inlineNotes()->isVisible());
}

TEST(UpdateWindow, OverlongItemsAreLeftOutAndWhatIsShownHoldsNoBidirectionalControls) {
    UpdaterFixture f;
    f.server.route("/appcast.xml",
                   {200, feedOf("<item><sparkle:version>0.9.0</sparkle:version><sparkle:shortVersionString>" +
                                QByteArray(500000, '9') + "</sparkle:shortVersionString></item>"
                                "<item><sparkle:version>0.8.0</sparkle:version><title>" + QByteArray(257, 'T') +
                                "</title></item>"
                                "<item><title>Tessamir</title><sparkle:version>0.3.0</sparkle:version>"
                                "<sparkle:shortVersionString>0.3\u202E.1\u2066</sparkle:shortVersionString>"
                                "<enclosure url=\"https:///etc/passwd\"/>"
                                "<sparkle:releaseNotesLink>https://:443/notes</sparkle:releaseNotesLink></item>"),
                    {}, false});
    const auto window = f.window();
    UpdateController& controller = window->controller();
    controller.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return settled(controller); }));
    ASSERT_EQ(controller.phase(), Phase::updateAvailable);
    EXPECT_EQ(controller.availableItem()->version, "0.3.0");
    EXPECT_EQ(window->message()->text(),
              QStringLiteral("Tessamir 0.3.1 is now available — you have 0.2.0. Would you like to download it now?"));
    // Hostless links were not kept: no notes link, and Download opens the product's page.
    EXPECT_FALSE(window->releaseNotes()->isVisible());
    window->button("Download")->click();
    EXPECT_EQ(f.workspace->opened, std::vector<std::string>{"https://halverin.com/ql/tessamir"});
}

TEST(UpdateController, ASkippedVersionIsOfferedAgainWhenItIsCritical) {
    UpdaterFixture f;
    f.server.route("/appcast.xml",
                   {200, feedOf("<item><sparkle:version>0.3.0</sparkle:version><sparkle:criticalUpdate/></item>"), {},
                    false});
    ASSERT_TRUE(saveAutomaticUpdateChecks(*f.defaults, true));
    ASSERT_TRUE(saveSkippedUpdateVersion(*f.defaults, "0.3.0"));
    const auto window = f.window(std::chrono::milliseconds(50));
    window->controller().startUpdater();
    ASSERT_TRUE(waitUntil([&] { return f.server.requests() >= 1 && settled(window->controller()); }));
    EXPECT_EQ(window->controller().phase(), Phase::updateAvailable);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->notice()->isVisible());
}

TEST(TessamirApp, StartsTheUpdateComponentAtOnceAndEveryWindowDrivesTheOneComponent) {
    UpdaterFixture f;
    f.serve({"0.3.0"});
    ASSERT_TRUE(saveAutomaticUpdateChecks(*f.defaults, true));
    simtest::TempDir root;
    Services services = hostServices(SystemRoot(root.path()), guitest::quickProbe());
    services.defaults = f.defaults;
    services.workspace = f.workspace;
    TessamirApp app(services, f.options());
    // Nothing is read, checked or built for it before the first window is drawn.
    MainWindow* first = app.newWindow();
    EXPECT_FALSE(first->hasPainted());
    EXPECT_FALSE(app.updates().settingsRead());
    EXPECT_FALSE(app.hasUpdateWindow());
    EXPECT_TRUE(waitUntil([&] { return app.updates().automaticCheckScheduled(); }));
    EXPECT_TRUE(first->hasPainted());
    MainWindow* second = app.newWindow();
    UpdateWindow* updater = app.updater();
    ASSERT_TRUE(updater);
    ASSERT_NE(first, second);

    // The command as each window's menu carries it.
    auto commandOf = [](MainWindow* window) -> QAction* {
        for (QMenu* menu : window->menuBar()->findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                if (QString(action->text()).remove(QLatin1Char('&')) == QStringLiteral("Check for Updates…")) return action;
        return nullptr;
    };
    ASSERT_TRUE(commandOf(first) && commandOf(second));
    EXPECT_TRUE(commandOf(first)->isEnabled());
    commandOf(first)->trigger();
    EXPECT_TRUE(updater->isVisible());
    EXPECT_EQ(updater->controller().phase(), Phase::checking);
    commandOf(second)->trigger();
    EXPECT_EQ(app.updater(), updater);
    ASSERT_TRUE(waitUntil([&] { return settled(updater->controller()); }));
    EXPECT_EQ(updater->controller().phase(), Phase::updateAvailable);
    updater->button("Download")->click();
    EXPECT_EQ(f.workspace->opened, std::vector<std::string>{"https://example.org/download/0.3.0"});
}

}  // namespace
}  // namespace tessamir
