// The one presenter of a screen's boxes, and windows closed while each kind of box is up.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "GuiTestSupport.h"
#include "gui/extensions/ExtensionsView.h"
#include "gui/repair/PreferSheet.h"
#include "gui/repair/RepairView.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/TessamirApp.h"
#include "gui/widgets/BoxPresenter.h"
#include "system/host/PlugInKitExecutor.h"

namespace tessamir {
namespace {

using namespace guitest;
using namespace std::chrono_literals;

// The boxes on screen now.
QList<QDialog*> openBoxes() {
    QList<QDialog*> open;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(top); box && box->isVisible()) open << box;
    return open;
}

// A screen's state as a test sets it: an error, and a question before it.
struct FakeScreen {
    std::optional<std::string> error;
    bool question = false;
    QStringList answers;

    std::optional<BoxRequest> next() {
        if (question)
            return BoxRequest{"Ignore x?", "Sure?", {{"Ignore", QMessageBox::DestructiveRole}, {"Cancel", QMessageBox::RejectRole}},
                              true, [this](QMessageBox::ButtonRole role) {
                                  question = false;
                                  answers << (role == QMessageBox::DestructiveRole ? "ignore" : "cancel");
                              }};
        if (error) return errorAlert(*error, [this] { return error; }, [this] { error.reset(); });
        return std::nullopt;
    }
};

class BoxPresenterTest : public DialogSeams {};

TEST_F(BoxPresenterTest, OpensFromTheEventLoopOneBoxAtATimeQuestionsFirstAndTheNewestErrorLast) {
    MessageBox::setAnsweredWithoutShowing(false);
    QWidget owner;
    owner.show();
    FakeScreen screen;
    auto* presenter = new BoxPresenter(&owner, [&] { return screen.next(); });
    screen.question = true;
    screen.error = "Couldn't update a.b: denied \x1B";
    presenter->update();
    presenter->update();
    EXPECT_TRUE(openBoxes().isEmpty());  // never inside the action that asked
    ASSERT_TRUE(waitUntil([&] { return openBoxes().size() == 1; }));
    auto* box = qobject_cast<QMessageBox*>(openBoxes().front());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Ignore x?"));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    presenter->update();  // the screen changed under the box: no second box
    settle();
    EXPECT_EQ(openBoxes().size(), 1);
    box->done(0);  // closed without a button: the cancelling answer
    EXPECT_EQ(screen.answers, QStringList{"cancel"});

    // Then the alert; a newer error while it is up comes in an alert of its own.
    ASSERT_TRUE(waitUntil([&] { return openBoxes().size() == 1; }));
    box = qobject_cast<QMessageBox*>(openBoxes().front());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Tessamir"));
    EXPECT_EQ(box->text(), QStringLiteral("Couldn't update a.b: denied \\x1B"));
    screen.error = "Couldn't undo repair: gone";
    box->done(0);
    EXPECT_EQ(screen.error, "Couldn't undo repair: gone");
    ASSERT_TRUE(waitUntil([&] { return openBoxes().size() == 1; }));
    box = qobject_cast<QMessageBox*>(openBoxes().front());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Couldn't undo repair: gone"));
    box->done(0);
    EXPECT_FALSE(screen.error);
    settle();
    EXPECT_TRUE(openBoxes().isEmpty());
}

TEST_F(BoxPresenterTest, GoneWithABoxUpItClosesTheBoxUnanswered) {
    MessageBox::setAnsweredWithoutShowing(false);
    QWidget owner;
    owner.show();
    FakeScreen screen;
    screen.question = true;
    auto* presenter = new BoxPresenter(&owner, [&] { return screen.next(); });
    presenter->update();
    ASSERT_TRUE(waitUntil([&] { return presenter->openBox(); }));
    QPointer<QMessageBox> box = presenter->openBox();
    delete presenter;
    EXPECT_FALSE(box);
    EXPECT_TRUE(screen.answers.isEmpty());
    EXPECT_TRUE(screen.question);
}

TEST_F(BoxPresenterTest, TheSeamAnswersEachBoxInTurnAndRecordsIt) {
    QWidget owner;
    FakeScreen screen;
    screen.question = true;
    screen.error = "failed";
    BoxPresenter presenter(&owner, [&] { return screen.next(); });
    MessageBox::setNextAnswer(QMessageBox::DestructiveRole);
    presenter.update();
    ASSERT_TRUE(waitUntil([&] { return !screen.error; }));
    EXPECT_EQ(screen.answers, QStringList{"ignore"});
    ASSERT_EQ(MessageBox::shown().size(), 2);
    EXPECT_EQ(MessageBox::shown()[1].text, QStringLiteral("failed"));
}

// A workspace that opens nothing: the window's "nothing to open" alerts.
class RefusingWorkspace final : public Workspace {
public:
    bool openURL(const std::string&) override { return false; }
    bool launchApplication(const std::string&) override { return false; }
};

// The window goes (closed, or the application ends) while each kind of box is up: the box
// goes with it, nothing answers into the gone screens, nothing is deleted twice.
class ClosingUnderABox : public DialogSeams {
protected:
    DemoWorld world;
    std::shared_ptr<ControlledProbe> probe = std::make_shared<ControlledProbe>();

    std::map<std::string, QLRegistrationState> states() const {
        RealPlugInKitExecutor pluginkit{SystemRoot(world.root())};
        const auto listing = pluginkit.listPreviewExtensions();
        std::map<std::string, QLRegistrationState> all;
        if (!listing) return all;
        for (const QLExtensionRecord& record : parsePluginkitOutput(*listing)) all[record.bundleID] = record.state;
        return all;
    }
};

TEST_F(ClosingUnderABox, EveryKindOfBoxGoesWithItsWindow) {
    MessageBox::setAnsweredWithoutShowing(false);
    auto extensionsOf = [](MainWindow* w) { return w->extensionsView(); };
    auto loaded = [&](MainWindow* w) {
        w->contentView()->setCurrentIndex(1);
        ExtensionsScreen& s = extensionsOf(w)->screen();
        EXPECT_TRUE(waitUntil([&] { return !s.isLoading() && !s.records().empty(); }));
        return s.records().front();
    };
    const struct {
        const char* name;
        std::function<void(MainWindow*)> open;
    } kinds[] = {
        {"the Repair screen's alert", [](MainWindow* w) { w->repairView()->screen().openSystemSettings(); }},
        {"the Prefer sheet",
         [&](MainWindow* w) {
             RepairScreen& s = w->repairView()->screen();
             s.takeFile(world.document("notes.md"));
             ASSERT_TRUE(waitUntil([&] { return !s.isDiagnosing(); }));
             s.selectClaimant(s.report()->claimants.front().record.bundleID);
             s.requestPrefer();
         }},
        {"the Ignore confirmation", [&](MainWindow* w) { extensionsOf(w)->screen().requestIgnore(loaded(w)); }},
        {"the removal's confirmation",
         [&](MainWindow* w) { extensionsOf(w)->screen().requestUnregister(loaded(w)); }},
        {"the Extensions screen's alert", [&](MainWindow* w) { extensionsOf(w)->screen().showInFinder(loaded(w)); }},
    };
    const auto before = states();
    for (const bool appEnds : {false, true}) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + (appEnds ? ", the application ends" : ", the window closes"));
            Services services = servicesWithProbe(world.root(), probe);
            services.workspace = std::make_shared<RefusingWorkspace>();
            auto app = std::make_unique<TessamirApp>(services);
            QPointer<MainWindow> window = app->newWindow();
            kind.open(window);
            ASSERT_TRUE(waitUntil([&] { return openBoxes().size() == 1; }));
            QPointer<QDialog> box = openBoxes().front();
            EXPECT_EQ(box->parentWidget() ? box->parentWidget()->window() : nullptr, window.data());  // on its window
            if (appEnds) app.reset();
            else window->close();
            settle();
            EXPECT_FALSE(window);
            EXPECT_FALSE(box);
            EXPECT_TRUE(openBoxes().isEmpty());
            app.reset();
            settle();
        }
    }
    EXPECT_EQ(states(), before);  // no box answered into a gone screen
}

}  // namespace
}  // namespace tessamir
