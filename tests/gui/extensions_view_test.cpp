#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "ExtensionsTestSupport.h"
#include "RecordingWorkspace.h"
#include "gui/shell/DesktopWorkspace.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/extensions/ExtensionList.h"
#include "gui/extensions/ExtensionListModel.h"
#include "gui/extensions/ExtensionRow.h"
#include "gui/extensions/ExtensionsView.h"
#include "gui/repair/ClaimantTable.h"
#include "gui/help/HelpView.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/TessamirApp.h"
#include "engine/text/ChangeText.h"
#include "gui/widgets/StatusLine.h"
#include "gui/widgets/Style.h"
#include "system/repair/RepairTools.h"
#include "system/repair/UnregisterText.h"
#include "engine/AppNames.h"
#include "engine/Election.h"
#include "engine/Inventory.h"
#include "engine/text/ConfirmationText.h"
#include "system/HostServices.h"
#include "system/repair/RepairSnapshot.h"

namespace tessamir {
namespace {

using namespace guitest;

QColor glyphColour(const ExtensionRow& row) { return row.glyph()->palette().color(row.glyph()->foregroundRole()); }

TEST(ExtensionRow, EachStateShowsItsGlyphColourAndEnabledButtons) {
    struct Case {
        QLRegistrationState state;
        QString glyph;
        QColor colour;
        bool use, byDefault, ignore;
    };
    const QPalette palette = QApplication::palette();
    const Case cases[] = {
        {QLRegistrationState::enabled, "+", style::readableOnLists(style::green(), palette), false, true, true},
        {QLRegistrationState::ignored, QString(QChar(0x2212)), style::readableOnLists(style::red(), palette), true, true, false},
        {QLRegistrationState::unmarked, QString(QChar(0x00B7)), style::readableOnLists(style::secondary(palette), palette), true, false, true},
        // Elections belong to the identifier: the copy in use's row offers them.
        {QLRegistrationState::superseded, "=", style::readableOnLists(style::secondary(palette), palette), false, false, false},
    };
    for (const Case& c : cases) {
        ExtensionRow row;
        row.setRecord({"com.example.preview", c.state, "1.0", "/Applications/E.app/Contents/PlugIns/E.appex"});
        EXPECT_EQ(row.glyph()->text(), c.glyph);
        EXPECT_EQ(glyphColour(row), c.colour);
        EXPECT_EQ(row.glyph()->width(), 16);
        EXPECT_EQ(row.glyph()->alignment(), Qt::AlignCenter);
        EXPECT_EQ(row.useButton()->isEnabled(), c.use);
        EXPECT_EQ(row.defaultButton()->isEnabled(), c.byDefault);
        EXPECT_EQ(row.ignoreButton()->isEnabled(), c.ignore);
        EXPECT_EQ(row.glyph()->accessibleName(), style::stateWord(c.state));
    }
}

TEST(ExtensionRow, IsOneAccessibleElementNamedByItsBundleIDWithNamedButtons) {
    ExtensionRow row;
    row.setRecord({"com.example.preview", QLRegistrationState::enabled, "2.1", "/Applications/E.app"});
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&row);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::ListItem);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("com.example.preview"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("enabled, 2.1, /Applications/E.app"));
    const QStringList expected{"Use", "Default", "Ignore"};
    QStringList names;
    for (QPushButton* b : {row.useButton(), row.defaultButton(), row.ignoreButton()}) {
        names << QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
        EXPECT_EQ(b->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(row.bundleLabel()->font().weight(), QFont::Medium);
}

// The app's name first and read with the row; the bundle ID under it, and the row's
// accessible name, as before; the name begins the tooltip and the description.
TEST(ExtensionRow, TheAppsNameStandsOverTheBundleIDWhichStaysTheRowsName) {
    ExtensionRow row;
    row.resize(700, row.sizeHint().height());
    QLExtensionRecord highland{"com.quoteunquoteapps.highland2.qlplugin", QLRegistrationState::enabled, "2.8.4",
                               "/Applications/Highland 2.app/Contents/PlugIns/Highland QuickLook.appex", "Highland 2\u202E"};
    row.setRecord(highland);
    row.show();
    EXPECT_EQ(row.bundleLabel()->text(), QStringLiteral("Highland 2\\u202E"));  // escaped as every label
    EXPECT_EQ(row.bundleLabel()->font().weight(), QFont::Medium);
    EXPECT_EQ(row.identifierLabel()->text(), QStringLiteral("com.quoteunquoteapps.highland2.qlplugin"));
    EXPECT_TRUE(row.identifierLabel()->isVisible());
    EXPECT_EQ(row.identifierLabel()->font().pointSizeF(), style::font(style::TextStyle::caption).pointSizeF());
    EXPECT_LT(row.identifierLabel()->x(), row.versionLabel()->x());  // first in the detail line
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&row);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("com.quoteunquoteapps.highland2.qlplugin"));
    EXPECT_EQ(accessible->text(QAccessible::Description),
              QStringLiteral("Highland 2\\u202E, enabled, 2.8.4, /Applications/Highland 2.app/Contents/PlugIns/"
                             "Highland QuickLook.appex"));
    EXPECT_TRUE(row.toolTip().startsWith(QStringLiteral("Highland 2\\u202E\ncom.quoteunquoteapps.highland2.qlplugin\n")));
    // A screen reader meets the name as text among the row's children.
    bool named = false;
    for (int i = 0; i < accessible->childCount(); ++i)
        named = named || accessible->child(i)->text(QAccessible::Name) == QStringLiteral("Highland 2\\u202E");
    EXPECT_TRUE(named);

    // The same row for an extension in no app: the bundle ID alone, no tooltip.
    row.setRecord({"com.example.Preview", QLRegistrationState::unmarked, "1", "/Applications/Tools/E.appex"});
    EXPECT_EQ(row.bundleLabel()->text(), QStringLiteral("com.example.Preview"));
    EXPECT_FALSE(row.identifierLabel()->isVisible());
    EXPECT_EQ(row.toolTip(), QString());
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("unmarked, 1, /Applications/Tools/E.appex"));
}

TEST(ExtensionRow, ControlsThatReorderTextAreWrittenOutInEveryLabel) {
    ExtensionRow row;
    row.setRecord({"org.\u202Eevil", QLRegistrationState::enabled, "1\u2066.0", "/Applications/\u200FE.app"});
    EXPECT_EQ(row.bundleLabel()->text(), QStringLiteral("org.\\u202Eevil"));
    EXPECT_EQ(row.versionLabel()->text(), QStringLiteral("1\\u2066.0"));
    EXPECT_EQ(row.pathLabel()->text(), QStringLiteral("/Applications/\\u200FE.app"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&row);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("org.\\u202Eevil"));
}

TEST(ExtensionRow, TheDetailLineHoldsWhatTheRecordHasAndElidesALongPathInTheMiddle) {
    ExtensionRow bare;
    bare.setRecord({"com.example.bare", QLRegistrationState::unmarked, std::nullopt, std::nullopt});
    bare.show();
    EXPECT_TRUE(bare.versionLabel()->text().isEmpty());
    EXPECT_TRUE(bare.pathLabel()->text().isEmpty());
    EXPECT_TRUE(bare.pathLabel()->shownText().isEmpty());

    const std::string longPath = "/Users/demo/Library/Developer/Xcode/DerivedData/FountainKit-bqxhzkmfpdtgnoaeylcvwrsuija/"
                                 "Build/Products/Debug/FountainKit.app/Contents/PlugIns/FountainKitPreview.appex";
    ExtensionRow row;
    row.setRecord({"dev.fountainkit.FountainKit.Preview", QLRegistrationState::unmarked, "0.9", longPath});
    row.resize(640, row.sizeHint().height());
    row.show();
    QApplication::processEvents();
    EXPECT_EQ(row.versionLabel()->text(), QStringLiteral("0.9"));
    EXPECT_LT(row.versionLabel()->x(), row.pathLabel()->x());
    const QString shown = row.pathLabel()->shownText();
    ASSERT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/Users/demo"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Preview.appex"))) << shown.toStdString();
    EXPECT_EQ(row.pathLabel()->accessibleName(), QString::fromStdString(longPath));
    EXPECT_LT(row.pathLabel()->height(), 2 * row.pathLabel()->fontMetrics().height());
    EXPECT_EQ(bare.sizeHint().height(), row.sizeHint().height()) << "every row has one height";
}

const std::string kDerivedDataCopy =
    "/Users/demo/Library/Developer/Xcode/DerivedData/FountainKit-bqxhzkmfpdtgnoaeylcvwrsuija/Build/Products/Debug/"
    "FountainKit.app/Contents/PlugIns/FountainKitPreview.appex";

// Every row has its menu, by mouse, by the menu key or Shift+F10 on any of its buttons, and
// the same items as accessible actions: Show in Finder, Copy Bundle Identifier, Copy Path,
// and only for a stale copy that is not macOS's own, Remove Registration…. A copy without a
// path has nothing to show or copy but its identifier.
TEST(ExtensionRow, EveryRowOffersItsMenuEveryWayAndOnlyARemovableCopyItsRemoval) {
    const QString reveal = QStringLiteral("Show in Finder"), copyID = QStringLiteral("Copy Bundle Identifier"),
                  copyPath = QStringLiteral("Copy Path"), remove = QStringLiteral("Remove Registration…");
    const struct Case {
        const char* what;
        std::optional<std::string> path;
        QStringList offered;
    } cases[] = {
        {"installed in /Applications", "/Applications/E.app/Contents/PlugIns/E.appex", {reveal, copyID, copyPath}},
        {"a DerivedData build", kDerivedDataCopy, {reveal, copyID, copyPath, remove}},
        {"macOS's own", "/System/Library/Frameworks/QuickLookUI.framework/PlugIns/InternalFiltersXPC.appex",
         {reveal, copyID, copyPath}},
        {"macOS's own, under /Library/Apple", "/Library/Apple/System/Library/PlugIns/X.appex", {reveal, copyID, copyPath}},
        {"without a path", std::nullopt, {copyID}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QLExtensionRecord record{"dev.example.Preview", QLRegistrationState::unmarked, "0.9", c.path};
        ExtensionRow row;
        row.setRecord(record);
        row.show();
        QStringList offered;
        for (QAction* action : row.offeredActions()) offered << action->text();
        EXPECT_EQ(offered, c.offered);
        QStringList inMenu;
        for (QAction* action : row.contextMenu()->actions())
            if (action->isVisible() && !action->isSeparator()) inMenu << action->text();
        EXPECT_EQ(inMenu, c.offered);
        EXPECT_EQ(row.offersRegistrationActions(), c.offered.contains(remove));

        const auto opensTheMenu = [&](const std::function<void()>& gesture, const char* how) {
            gesture();
            EXPECT_TRUE(waitUntil([&] { return row.contextMenu()->isVisible(); }, 2s)) << how;
            row.contextMenu()->hide();
        };
        opensTheMenu([&] {
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), row.mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(&row, &click);
        }, "right click");
        opensTheMenu([&] {
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), row.mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(&row, &key);
        }, "the context menu event of a key");
        row.activateWindow();
        row.useButton()->setFocus();
        opensTheMenu([&] { QTest::keyClick(row.useButton(), Qt::Key_F10, Qt::ShiftModifier); }, "Shift+F10");
        opensTheMenu([&] { QTest::keyClick(row.ignoreButton(), Qt::Key_Menu); }, "menu key");

        QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(&row)->actionInterface();
        ASSERT_TRUE(actions);
        EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        for (const QString& item : {reveal, copyID, copyPath, remove})
            EXPECT_EQ(actions->actionNames().contains(item), c.offered.contains(item)) << item.toStdString();
        opensTheMenu([&] { actions->doAction(QAccessibleActionInterface::showMenuAction()); }, "accessible show menu");

        // Each action, by its accessible name, hands on the record or the exact text.
        std::vector<std::pair<std::string, std::string>> chosen;
        QObject::connect(&row, &ExtensionRow::removeRegistrationChosen,
                         [&](const QLExtensionRecord& r) { chosen.emplace_back("remove", r.bundleID); });
        QObject::connect(&row, &ExtensionRow::showInFinderChosen,
                         [&](const QLExtensionRecord& r) { chosen.emplace_back("reveal", r.bundleID); });
        QObject::connect(&row, &ExtensionRow::copyChosen, [&](const std::string& text) { chosen.emplace_back("copy", text); });
        for (const QString& item : {reveal, copyID, copyPath, remove}) actions->doAction(item);
        // What a row does not offer does nothing, even when its item is triggered.
        for (QAction* action : row.contextMenu()->actions()) action->trigger();
        std::vector<std::pair<std::string, std::string>> expected;
        for (int pass = 0; pass < 2; ++pass) {
            if (c.offered.contains(reveal)) expected.emplace_back("reveal", "dev.example.Preview");
            expected.emplace_back("copy", "dev.example.Preview");
            if (c.offered.contains(copyPath)) expected.emplace_back("copy", *c.path);
            if (c.offered.contains(remove)) expected.emplace_back("remove", "dev.example.Preview");
        }
        EXPECT_EQ(chosen, expected);
    }
}

// A stale row shows the Repair screen's warning, in its words, font and colour, on the row's
// detail line: every row keeps one height.
TEST(ExtensionRow, AStaleRowShowsTheRepairScreensWarningAndKeepsTheRowsHeight) {
    ExtensionRow installed, stale;
    installed.setRecord({"com.example.preview", QLRegistrationState::enabled, "1.0", "/Applications/E.app/Contents/PlugIns/E.appex"});
    stale.setRecord({"dev.fountainkit.FountainKit.Preview", QLRegistrationState::unmarked, "0.9", kDerivedDataCopy});
    for (ExtensionRow* row : {&installed, &stale}) {
        row->resize(640, row->sizeHint().height());
        row->show();
    }
    QApplication::processEvents();
    EXPECT_FALSE(installed.staleLabel()->isVisibleTo(&installed));
    ASSERT_TRUE(stale.staleLabel()->isVisibleTo(&stale));
    EXPECT_EQ(stale.staleLabel()->text(), stalePathWarning());
    EXPECT_EQ(stale.staleLabel()->text(), QStringLiteral("Stale path \u2014 reinstall to /Applications?"));
    EXPECT_EQ(stale.staleLabel()->font(), style::font(style::TextStyle::smallestCaption));
    EXPECT_EQ(stale.staleLabel()->palette().color(stale.staleLabel()->foregroundRole()), style::warning(stale.palette()));
    EXPECT_EQ(stale.sizeHint().height(), installed.sizeHint().height());
    // Whole, after the path, which gives way to it.
    EXPECT_EQ(stale.staleLabel()->width(), stale.staleLabel()->sizeHint().width());
    EXPECT_GE(stale.staleLabel()->x(), stale.pathLabel()->x() + stale.pathLabel()->width());
    EXPECT_LT(stale.staleLabel()->x() + stale.staleLabel()->width(), stale.useButton()->x());
    EXPECT_TRUE(stale.pathLabel()->shownText().contains(QChar(0x2026)));
    EXPECT_TRUE(stale.accessibleDescription().contains(stalePathWarning())) << stale.accessibleDescription().toStdString();
    EXPECT_FALSE(installed.accessibleDescription().contains(stalePathWarning()));
}

TEST(ExtensionRow, ALongBundleIDIsCutWithAnEllipsisAndKeepsItsWholeNameForReadersAndTooltip) {
    const std::string longID =
        "com.example.an-extraordinarily-long-vendor-name-that-nobody-could-fit.Product.QuickLookPreviewExtension";
    ExtensionRow row;
    row.setRecord({longID, QLRegistrationState::enabled, "1.0", "/Applications/E.app"});
    row.resize(640, row.sizeHint().height());
    row.show();
    QApplication::processEvents();
    const QString id = QString::fromStdString(longID);
    ElidedLabel* label = row.bundleLabel();
    const QString shown = label->shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("com.example"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Extension"))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width());
    EXPECT_LT(label->x() + label->width(), row.useButton()->x()) << "the buttons stay whole";
    EXPECT_EQ(label->toolTip(), id);
    EXPECT_EQ(label->accessibleName(), id);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&row)->text(QAccessible::Name), id);
    EXPECT_EQ(label->font().weight(), QFont::Medium);
}

TEST(ExtensionRow, WithoutAVersionThePathStartsWhereTheVersionWould) {
    const struct {
        std::optional<std::string> version;
        bool gap;
    } cases[] = {{"2.0", true}, {std::nullopt, false}, {"", false}};
    for (const auto& c : cases) {
        ExtensionRow row;
        row.setRecord({"com.example.preview", QLRegistrationState::enabled, c.version, "/Applications/E.app"});
        row.resize(640, row.sizeHint().height());
        row.show();
        QApplication::processEvents();
        if (c.gap) {
            EXPECT_EQ(row.pathLabel()->x(), row.versionLabel()->x() + row.versionLabel()->width() + 6);
        } else {
            EXPECT_EQ(row.pathLabel()->x(), row.bundleLabel()->x()) << c.version.value_or("(none)");
        }
    }
}

TEST(IgnoreConfirmationBox, ShowsTheQuestionOnceAboveTheMessageAsPlainTextWithItsButtonsInOrder) {
    const std::string odd = "<b>com.example.odd</b>";
    std::unique_ptr<QMessageBox> box(MessageBox::makeBox(
        nullptr, QString::fromStdString(ignoreConfirmationTitle(odd)), QString::fromStdString(ignoreConfirmationMessage(odd)),
        {{"Ignore", QMessageBox::DestructiveRole}, {"Cancel", QMessageBox::RejectRole}}, true));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), QStringLiteral("Ignore <b>com.example.odd</b>?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Quick Look previews will no longer use <b>com.example.odd</b> for any file type it supports."));
    EXPECT_FALSE(box->windowTitle().contains(QStringLiteral("Ignore"))) << "the question stands once";
    // Both parts are drawn as plain text, each once.
    int questions = 0;
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        questions += label->text().contains(QStringLiteral("Ignore <b>")) ? 1 : 0;
    }
    EXPECT_EQ(questions, 1);
    // Laid out in the desktop's order; each known by its label and role.
    ASSERT_EQ(box->buttons().size(), 2);
    QAbstractButton* ignore = nullptr;
    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* b : box->buttons()) (b->text() == QStringLiteral("Ignore") ? ignore : cancel) = b;
    ASSERT_TRUE(ignore && cancel);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(box->buttonRole(ignore), QMessageBox::DestructiveRole);
    EXPECT_EQ(box->buttonRole(cancel), QMessageBox::RejectRole);
    EXPECT_EQ(box->escapeButton(), cancel);
    EXPECT_EQ(box->defaultButton(), cancel) << "Return backs out of a destructive question";
}

class ExtensionsViewWorld : public DialogSeams {
protected:
    DemoWorld world;
    Services services = demoServices(world);

    void showAndLoad(ExtensionsView& view) {
        view.resize(760, 520);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return !view.screen().isLoading(); }));
        settle();
    }
    static ExtensionRow* rowFor(ExtensionsView& view, const std::string& id) {
        for (ExtensionRow* row : view.rows())
            if (row->record().bundleID == id) return row;
        return nullptr;
    }
};

TEST_F(ExtensionsViewWorld, ShowingTheScreenLoadsEveryRegistrationAsARowInListingOrder) {
    ExtensionsView view(services);
    EXPECT_FALSE(view.screen().isLoading());
    view.resize(760, 520);
    view.show();
    EXPECT_TRUE(view.screen().isLoading());
    EXPECT_EQ(view.body(), ExtensionsView::Body::loading);
    EXPECT_FALSE(view.refreshButton()->isEnabled());
    EXPECT_FALSE(view.undoButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isLoading(); }));
    EXPECT_EQ(view.body(), ExtensionsView::Body::list);
    EXPECT_TRUE(view.refreshButton()->isEnabled());
    auto expected = parsePluginkitOutput(services.pluginkit->listPreviewExtensions().value());
    nameApps(expected, *services.bundles);
    const auto rows = view.rows();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->record(), expected[i]);
        // The app's name first, the bundle ID under it and as the row's accessible name.
        ASSERT_TRUE(expected[i].appName) << expected[i].bundleID;
        EXPECT_EQ(rows[i]->bundleLabel()->text().toStdString(), *expected[i].appName);
        EXPECT_EQ(rows[i]->identifierLabel()->text().toStdString(), expected[i].bundleID);
        EXPECT_EQ(rows[i]->accessibleName().toStdString(), expected[i].bundleID);
        EXPECT_TRUE(rows[i]->isVisible());
        EXPECT_EQ(glyphColour(*rows[i]), style::stateColor(expected[i].state, view.palette()));
        // What is drawn is the state's colour too.
        const QImage glyph = rows[i]->glyph()->grab().toImage();
        const QColor want = style::stateColor(expected[i].state, view.palette());
        bool tinted = false;
        for (int y = 0; y < glyph.height() && !tinted; ++y)
            for (int x = 0; x < glyph.width() && !tinted; ++x) {
                const QColor c = glyph.pixelColor(x, y);  // thin strokes are antialiased
                tinted = std::abs(c.red() - want.red()) < 48 && std::abs(c.green() - want.green()) < 48 &&
                         std::abs(c.blue() - want.blue()) < 48 && c != view.palette().color(QPalette::Base);
            }
        EXPECT_TRUE(tinted) << expected[i].bundleID;
    }
    // The two copies of Inkwell: two rows with buttons of their own; the older one is superseded,
    // says so, names the copy in use and offers no election of its own.
    std::vector<ExtensionRow*> inkwell;
    for (ExtensionRow* row : rows)
        if (row->record().bundleID == "app.inkwell.Inkwell.QuickLook") inkwell.push_back(row);
    ASSERT_EQ(inkwell.size(), 2u);
    EXPECT_NE(inkwell[0]->useButton(), inkwell[1]->useButton());
    EXPECT_NE(inkwell[0]->pathLabel()->text(), inkwell[1]->pathLabel()->text());
    EXPECT_TRUE(inkwell[0]->glyph()->toolTip().isEmpty());
    EXPECT_EQ(inkwell[1]->glyph()->accessibleName(), QStringLiteral("Superseded"));
    EXPECT_EQ(inkwell[1]->glyph()->toolTip(),
              QStringLiteral("Superseded by the copy in use at /Applications/Inkwell.app/Contents/PlugIns/InkwellQuickLook.appex."));
    EXPECT_TRUE(inkwell[1]->accessibleDescription().endsWith(inkwell[1]->glyph()->toolTip()));
    EXPECT_FALSE(inkwell[1]->useButton()->isEnabled());
    EXPECT_FALSE(inkwell[1]->ignoreButton()->isEnabled());
    // Rows stack in listing order.
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i]->y(), rows[i - 1]->y());
}

TEST_F(ExtensionsViewWorld, IgnoreAsksFirstAndCancelChangesNothing) {
    ExtensionsView view(services);
    showAndLoad(view);
    ExtensionRow* highland = rowFor(view, "com.quoteunquoteapps.highland2.qlplugin");
    ASSERT_TRUE(highland);
    MessageBox::setNextAnswer(QMessageBox::RejectRole);
    QTest::mouseClick(highland->ignoreButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return MessageBox::lastShown().has_value(); }));
    settle();
    const MessageBox::Shown shown = *MessageBox::lastShown();
    EXPECT_EQ(shown.title, QStringLiteral("Ignore com.quoteunquoteapps.highland2.qlplugin?"));
    EXPECT_EQ(shown.text.toStdString(), ignoreConfirmationMessage(highland->record().bundleID));
    EXPECT_TRUE(shown.text.contains(QStringLiteral("supports.\n\nHighland's Quick Look plugin")));
    EXPECT_EQ(shown.buttons, (QStringList{"Ignore", "Cancel"}));
    EXPECT_FALSE(view.screen().pendingIgnore());
    EXPECT_FALSE(view.screen().isLoading());
    EXPECT_EQ(highland->record().state, QLRegistrationState::enabled);
    EXPECT_FALSE(services.defaults->value(kLastRepairSnapshotKey));
}

TEST_F(ExtensionsViewWorld, IgnoreConfirmedChangesTheRowAndUndoPutsItBack) {
    ExtensionsView view(services);
    showAndLoad(view);
    MessageBox::setNextAnswer(QMessageBox::DestructiveRole);
    QTest::mouseClick(rowFor(view, "com.brightfold.Lumen.QuickLook")->ignoreButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.screen().canUndo() && !view.screen().isLoading(); }));
    settle();
    ExtensionRow* lumen = rowFor(view, "com.brightfold.Lumen.QuickLook");
    EXPECT_EQ(lumen->glyph()->text(), QString(QChar(0x2212)));
    EXPECT_FALSE(lumen->ignoreButton()->isEnabled());
    EXPECT_TRUE(view.undoButton()->isEnabled());

    QTest::mouseClick(view.undoButton(), Qt::LeftButton);
    ASSERT_TRUE(changeDone(view.screen()));
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isLoading(); }));
    settle();
    EXPECT_EQ(rowFor(view, "com.brightfold.Lumen.QuickLook")->glyph()->text(), QStringLiteral("+"));
    EXPECT_FALSE(view.undoButton()->isEnabled());
    EXPECT_FALSE(MessageBox::lastShown() && MessageBox::lastShown()->title == QStringLiteral("Tessamir"));
}

// The world's own tools, with each removal of a registration held until the test lets it
// run (bounded, so that a failing test cannot hang).
class HeldRemovals final : public RepairTools {
public:
    explicit HeldRemovals(const std::string& root) : real_(SystemRoot(root)), opened_(gate_.get_future().share()) {}
    std::atomic<bool> removing{false};
    void open() { gate_.set_value(); }

    Expected<void> removeRegistration(const std::string& path) override {
        removing = true;
        opened_.wait_for(30s);
        return real_.removeRegistration(path);
    }
    Expected<void> setElection(Election election, const std::string& id) override { return real_.setElection(election, id); }
    Expected<void> addRegistration(const std::string& path) override { return real_.addRegistration(path); }
    std::optional<Error> restartQuickLook() override { return real_.restartQuickLook(); }

private:
    RealRepairTools real_;
    std::promise<void> gate_;
    std::shared_future<void> opened_;
};

// The dialog names the path and says the app may register it again; Cancel changes
// nothing, Remove runs on a worker while the header says so and takes the row away, and
// Undo last repair brings it back with its election.
TEST_F(ExtensionsViewWorld, RemoveRegistrationAsksNamingThePathAndUndoBringsTheRowBack) {
    ASSERT_EQ(simtest::run(world.root() + "/usr/bin/pluginkit", {"-e", "ignore", "-i", "dev.fountainkit.FountainKit.Preview"}).exitCode, 0);
    auto tools = std::make_shared<HeldRemovals>(world.root());
    services.repairTools = tools;
    ExtensionsView view(services);
    showAndLoad(view);
    ExtensionRow* copy = rowFor(view, "dev.fountainkit.FountainKit.Preview");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->record().path, kDerivedDataCopy);

    MessageBox::setNextAnswer(QMessageBox::RejectRole);
    copy->removeRegistrationAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return MessageBox::lastShown().has_value(); }));
    settle();
    const MessageBox::Shown shown = *MessageBox::lastShown();
    EXPECT_EQ(shown.title, QStringLiteral("Remove the registration of dev.fountainkit.FountainKit.Preview?"));
    EXPECT_EQ(shown.text.toStdString(), unregisterConfirmationMessage("dev.fountainkit.FountainKit.Preview", kDerivedDataCopy));
    EXPECT_TRUE(shown.text.contains(QString::fromStdString(kDerivedDataCopy)));
    EXPECT_TRUE(shown.text.contains(QStringLiteral("may register it again while the copy exists")));
    EXPECT_EQ(shown.buttons, (QStringList{"Remove", "Cancel"}));
    EXPECT_FALSE(view.screen().pendingUnregister());
    EXPECT_FALSE(services.defaults->value(kLastRepairSnapshotKey));
    EXPECT_TRUE(rowFor(view, "dev.fountainkit.FountainKit.Preview"));

    MessageBox::setNextAnswer(QMessageBox::DestructiveRole);
    rowFor(view, "dev.fountainkit.FountainKit.Preview")->removeRegistrationAction()->trigger();
    // Held while pluginkit -r would run: the header says so, nothing can start another change.
    ASSERT_TRUE(waitUntil([&] { return tools->removing.load(); }));
    const QString step = QString::fromStdString(removalStepText(kDerivedDataCopy));
    EXPECT_EQ(step.toStdString(), "Removing the registration of " + kDerivedDataCopy + "\u2026");
    EXPECT_TRUE(waitUntil([&] { return view.changeStatus()->text() == step; })) << view.changeStatus()->text().toStdString();
    EXPECT_TRUE(view.changeStatus()->isVisibleTo(&view));
    EXPECT_EQ(view.changeStatus()->accessibleName(), step);
    EXPECT_TRUE(view.screen().isChanging());
    EXPECT_FALSE(view.undoButton()->isEnabled());
    EXPECT_FALSE(view.refreshButton()->isEnabled());
    EXPECT_FALSE(view.rowList()->isEnabled());
    EXPECT_TRUE(rowFor(view, "dev.fountainkit.FountainKit.Preview")) << "the row stays until the removal is done";
    tools->open();
    ASSERT_TRUE(changeDone(view.screen()));
    ASSERT_TRUE(waitUntil([&] { return view.screen().canUndo() && !view.screen().isLoading(); }));
    settle();
    // The step gives way to what was done.
    EXPECT_EQ(view.changeStatus()->text().toStdString(),
              "Removed the registration of " + kDerivedDataCopy + ". Undo with Ctrl+Z.");
    EXPECT_FALSE(MessageBox::lastShown()->title == QStringLiteral("Tessamir")) << "no alert after the removal";
    EXPECT_FALSE(rowFor(view, "dev.fountainkit.FountainKit.Preview"));
    EXPECT_EQ(view.screen().undoSnapshot()->registrations, std::vector<std::string>{kDerivedDataCopy});
    EXPECT_TRUE(view.undoButton()->isEnabled());

    QTest::mouseClick(view.undoButton(), Qt::LeftButton);
    ASSERT_TRUE(changeDone(view.screen()));
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isLoading() && rowFor(view, "dev.fountainkit.FountainKit.Preview"); }));
    settle();
    ExtensionRow* back = rowFor(view, "dev.fountainkit.FountainKit.Preview");
    EXPECT_EQ(back->record().path, kDerivedDataCopy);
    EXPECT_EQ(back->record().state, QLRegistrationState::ignored);
    EXPECT_FALSE(view.undoButton()->isEnabled());
    EXPECT_FALSE(MessageBox::lastShown()->title == QStringLiteral("Tessamir"));
}

// Show in Finder hands the workspace the folder holding the copy; where the workspace takes
// nothing (Linux) the user is told.
TEST_F(ExtensionsViewWorld, ShowInFinderOpensTheFolderHoldingTheCopyOrSaysItCannot) {
    struct Catching final : Workspace {
        std::vector<std::string> urls;
        bool accept = true;
        bool openURL(const std::string& url) override {
            urls.push_back(url);
            return accept;
        }
        bool launchApplication(const std::string&) override { return false; }
    };
    auto workspace = std::make_shared<Catching>();
    services.workspace = workspace;
    ExtensionsView view(services);
    showAndLoad(view);
    ExtensionRow* copy = rowFor(view, "dev.fountainkit.FountainKit.Preview");
    ASSERT_TRUE(copy);
    copy->showInFinderAction()->trigger();
    settle();
    const std::string folder = kDerivedDataCopy.substr(0, kDerivedDataCopy.rfind('/'));
    EXPECT_EQ(workspace->urls, std::vector<std::string>{"file://" + world.root() + folder});
    EXPECT_FALSE(MessageBox::lastShown());

    workspace->accept = false;
    copy->showInFinderAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return MessageBox::lastShown().has_value(); }));
    EXPECT_EQ(MessageBox::lastShown()->title, QStringLiteral("Tessamir"));
    EXPECT_EQ(MessageBox::lastShown()->text.toStdString(), showInFolderFailedMessage(kDerivedDataCopy));
}

// Copy Bundle Identifier and Copy Path put the row's exact text, alone, on the clipboard,
// from the menu and from assistive technology alike.
TEST_F(ExtensionsViewWorld, CopyBundleIdentifierAndCopyPathPutTheExactTextOnTheClipboard) {
    ExtensionsView view(services);
    showAndLoad(view);
    ExtensionRow* copy = rowFor(view, "dev.fountainkit.FountainKit.Preview");
    ASSERT_TRUE(copy);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("something else"));
    copy->copyBundleIdentifierAction()->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("dev.fountainkit.FountainKit.Preview"));
    QAccessible::queryAccessibleInterface(copy)->actionInterface()->doAction(QStringLiteral("Copy Path"));
    EXPECT_EQ(clipboard->text().toStdString(), kDerivedDataCopy);
    EXPECT_FALSE(MessageBox::lastShown());
}

// Outside macOS the application's workspace hands a folder to the desktop's file manager
// (here a handler the test installs in the desktop's place); other schemes stay with the host.
class FileManagerStandIn : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST(DesktopWorkspaceTest, AFolderOpensInTheFileManager) {
    FileManagerStandIn manager;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &manager, "open");
    auto host = std::make_shared<testing::RecordingWorkspace>();
    DesktopWorkspace workspace(host);
    EXPECT_TRUE(workspace.openURL("file:///tmp/A%20B/Build"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(manager.opened.size(), 1u);
    EXPECT_EQ(manager.opened.front().toLocalFile(), QStringLiteral("/tmp/A B/Build"));
    EXPECT_TRUE(host->opened.empty());
    EXPECT_TRUE(workspace.openURL("x-apple.systempreferences:com.apple.ExtensionsPreferences"));
    EXPECT_EQ(host->opened, std::vector<std::string>{"x-apple.systempreferences:com.apple.ExtensionsPreferences"});
}

TEST_F(ExtensionsViewWorld, UseAppliesAtOnceWithoutAsking) {
    ExtensionsView view(services);
    showAndLoad(view);
    QTest::mouseClick(rowFor(view, "com.tarnwell.Peek.Preview")->useButton(), Qt::LeftButton);
    ASSERT_TRUE(changeDone(view.screen()));
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isLoading(); }));
    settle();
    EXPECT_FALSE(MessageBox::lastShown());
    EXPECT_EQ(rowFor(view, "com.tarnwell.Peek.Preview")->glyph()->text(), QStringLiteral("+"));
}

TEST_F(ExtensionsViewWorld, AFailingListingShowsTheEmptyLineAndTheAlert) {
    injectFaults(world, {{"pluginkit", {}, 1, "pluginkit: the registry is unavailable\n"}});
    ExtensionsView view(services);
    showAndLoad(view);
    ASSERT_TRUE(waitUntil([&] { return MessageBox::lastShown().has_value(); }));
    settle();
    EXPECT_EQ(view.body(), ExtensionsView::Body::empty);
    EXPECT_EQ(view.emptyLabel()->text(), QStringLiteral("No registered Quick Look preview extensions were found."));
    EXPECT_TRUE(view.emptyLabel()->isVisible());
    EXPECT_EQ(MessageBox::lastShown()->title, QStringLiteral("Tessamir"));
    EXPECT_TRUE(MessageBox::lastShown()->text.startsWith(
        QStringLiteral("Couldn't read the Quick Look extension inventory: pluginkit: the registry is unavailable")));
    EXPECT_FALSE(view.screen().errorMessage()) << "the alert was dismissed";
    EXPECT_EQ(view.body(), ExtensionsView::Body::empty);
}

TEST_F(ExtensionsViewWorld, AListingThatFailsLaterLeavesTheEmptyLineAndNoRows) {
    ExtensionsView view(services);
    showAndLoad(view);
    ASSERT_FALSE(view.rows().empty());
    injectFaults(world, {{"pluginkit", {}, 1, "pluginkit: gone\n"}});
    view.refreshButton()->click();
    EXPECT_EQ(view.body(), ExtensionsView::Body::list) << "the old rows stay while the reload runs";
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isLoading(); }));
    settle();
    EXPECT_EQ(view.body(), ExtensionsView::Body::empty);
    EXPECT_TRUE(view.rows().empty());
}

TEST_F(ExtensionsViewWorld, AFailingElectionShowsTheUpdateAlert) {
    ExtensionsView view(services);
    showAndLoad(view);
    injectFaults(world, {{"pluginkit", {"-e", "default", "-i", "com.brightfold.Lumen.QuickLook"}, 4, "pluginkit: no\n"}});
    QTest::mouseClick(rowFor(view, "com.brightfold.Lumen.QuickLook")->defaultButton(), Qt::LeftButton);
    ASSERT_TRUE(changeDone(view.screen()));
    ASSERT_TRUE(waitUntil([&] { return MessageBox::lastShown().has_value(); }));
    EXPECT_TRUE(MessageBox::lastShown()->text.startsWith(QStringLiteral("Couldn't update com.brightfold.Lumen.QuickLook: pluginkit: no")));
    EXPECT_FALSE(view.undoButton()->isEnabled());
}

TEST_F(ExtensionsViewWorld, SwitchingToTheTabInAWindowLoadsTheInventoryEachTime) {
    TessamirApp app(services);
    MainWindow* window = app.newWindow();
    QTabWidget* tabs = window->contentView();
    ExtensionsView* extensions = window->extensionsView();
    ASSERT_TRUE(extensions);
    EXPECT_EQ(tabs->widget(1), extensions);
    EXPECT_EQ(tabs->widget(2), window->helpView());
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Extensions"));
    EXPECT_FALSE(extensions->screen().isLoading()) << "nothing loads before the tab is shown";
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(extensions->screen().isLoading());
    ASSERT_TRUE(waitUntil([&] { return !extensions->screen().isLoading(); }));
    EXPECT_FALSE(extensions->screen().records().empty());
    tabs->setCurrentIndex(2);
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(extensions->screen().isLoading()) << "showing the tab again reloads";
    ASSERT_TRUE(waitUntil([&] { return !extensions->screen().isLoading(); }));
}

TEST_F(ExtensionsViewWorld, TabGoesFromTheHeaderThroughEveryRowsEnabledButtonsInOrder) {
    ExtensionsView view(services);
    showAndLoad(view);
    view.activateWindow();
    view.refreshButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view.refreshButton()->hasFocus(); }));
    std::vector<QWidget*> expected;
    for (ExtensionRow* row : view.rows())
        for (QPushButton* b : {row->useButton(), row->defaultButton(), row->ignoreButton()})
            if (b->isEnabled()) expected.push_back(b);
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), next)
            << QApplication::focusWidget()->metaObject()->className() << " "
            << QApplication::focusWidget()->accessibleName().toStdString();
    }
}

TEST_F(ExtensionsViewWorld, EveryShowingReloadsAndOldRowsStayWhileItRuns) {
    ExtensionsView view(services);
    showAndLoad(view);
    const std::size_t rows = view.rows().size();
    view.hide();
    ASSERT_TRUE(simtest::run(world.root() + "/usr/bin/pluginkit", {"-e", "use", "-i", "com.tarnwell.Peek.Preview"}).exitCode == 0);
    view.show();
    EXPECT_TRUE(view.screen().isLoading());
    EXPECT_EQ(view.body(), ExtensionsView::Body::list);
    EXPECT_EQ(view.rows().size(), rows);
    EXPECT_FALSE(view.refreshButton()->isEnabled());
    EXPECT_TRUE(view.rows()[0]->useButton()->isEnabled() || view.rows()[0]->defaultButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isLoading(); }));
    settle();
    EXPECT_EQ(rowFor(view, "com.tarnwell.Peek.Preview")->glyph()->text(), QStringLiteral("+"));
}

// An Extensions screen over a listing that gives the answers in turn, without waiting.
struct ListedScreen {
    explicit ListedScreen(std::vector<std::string> answers)
        : listing(std::make_shared<GatedListing>(answers)) {
        for (std::size_t i = 0; i < answers.size(); ++i) listing->release(i);
        Services services = hostServices(SystemRoot(dir.path()), quickProbe());
        services.pluginkit = listing;
        view = std::make_unique<ExtensionsView>(services);
    }
    // Shown at the tests' size, loaded and laid out.
    bool showAndLoad() {
        view->resize(760, 520);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) return false;
        if (!waitUntil([&] { return !view->screen().isLoading() && !view->screen().isReadingUndo(); })) return false;
        settle();
        return true;
    }
    simtest::TempDir dir;
    std::shared_ptr<GatedListing> listing;
    std::unique_ptr<ExtensionsView> view;
};

// A list of many records: only the rows on screen are widgets, each showing the record at
// its place; scrolling shows the others, and Tab and Shift+Tab walk every row's buttons in
// listing order, bringing the next row into sight.
TEST_F(DialogSeams, ALongListShowsOnlyTheRowsInSightAndTabWalksEveryRowInOrder) {
    std::string lines;
    const int count = 55;
    for (int i = 0; i < count; ++i)
        lines += listingLine("+- "[i % 3], "com.example.e" + std::to_string(i), "1", "/Applications/E" + std::to_string(i) + ".app");
    ListedScreen listed({lines});
    ASSERT_TRUE(listed.showAndLoad());
    ExtensionsView& view = *listed.view;
    ExtensionList* list = view.rowList();
    ASSERT_EQ(list->model()->rowCount(), count);
    const auto checkShown = [&](const char* where) {
        const auto rows = view.rows();
        ASSERT_FALSE(rows.empty()) << where;
        EXPECT_LT(rows.size(), 20u) << where << ": only the rows in sight are widgets";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = list->rowOf(rows[i]);
            EXPECT_EQ(rows[i]->record().bundleID, "com.example.e" + std::to_string(row)) << where;
            EXPECT_TRUE(rows[i]->isVisible()) << where;
            EXPECT_LT(rows[i]->y(), list->viewport()->height()) << where;
            EXPECT_GT(rows[i]->y() + rows[i]->height(), 0) << where;
            if (i > 0) {
                EXPECT_EQ(row, list->rowOf(rows[i - 1]) + 1) << where;
                EXPECT_EQ(rows[i]->y(), rows[i - 1]->y() + rows[i - 1]->height()) << where;
            }
        }
    };
    checkShown("at the top");
    EXPECT_EQ(list->rowOf(view.rows().front()), 0);
    ExtensionRow* lastRow = list->showRow(count - 1);
    ASSERT_TRUE(lastRow);
    EXPECT_EQ(lastRow->record().bundleID, "com.example.e54");
    EXPECT_LE(lastRow->y() + lastRow->height(), list->viewport()->height()) << "the last row whole";
    checkShown("at the end");
    list->showRow(0);

    // Forward through every enabled button, then back.
    std::vector<std::pair<int, QString>> expected;  // row, button
    for (int i = 0; i < count; ++i) {
        const QLExtensionRecord& r = view.screen().records()[static_cast<std::size_t>(i)];
        if (r.state != QLRegistrationState::enabled) expected.emplace_back(i, "Use");
        if (r.state != QLRegistrationState::unmarked) expected.emplace_back(i, "Default");
        if (r.state != QLRegistrationState::ignored) expected.emplace_back(i, "Ignore");
    }
    view.activateWindow();
    view.refreshButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view.refreshButton()->hasFocus(); }));
    const auto focusedStop = [&]() -> std::pair<int, QString> {
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        auto* row = button ? qobject_cast<ExtensionRow*>(button->parentWidget()) : nullptr;
        if (!row) return {-1, QString()};
        EXPECT_GE(row->y(), 0) << "the focused row is in sight";
        EXPECT_LE(row->y() + row->height(), list->viewport()->height()) << "the focused row is in sight";
        return {list->rowOf(row), button->text()};
    };
    for (const auto& stop : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(focusedStop(), stop) << "row " << stop.first << " " << stop.second.toStdString();
        ASSERT_EQ(list->shownRows().size() < 20u, true);
    }
    for (auto it = expected.rbegin() + 1; it != expected.rend(); ++it) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        ASSERT_EQ(focusedStop(), *it) << "back to row " << it->first << " " << it->second.toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), view.refreshButton()) << "Shift+Tab leaves the list at its top";
}

// A reload that changes one state redraws that row and keeps the place scrolled to.
TEST_F(DialogSeams, AReloadThatChangesOneStateKeepsThePlaceAndUpdatesTheRow) {
    std::string before, after;
    const int count = 40;
    for (int i = 0; i < count; ++i) {
        const std::string id = "com.example.e" + std::to_string(i);
        before += listingLine('+', id, "1", "/Applications/E.app");
        after += listingLine(i == 30 ? '-' : '+', id, "1", "/Applications/E.app");
    }
    ListedScreen listed({before, after});
    ASSERT_TRUE(listed.showAndLoad());
    ExtensionsView& view = *listed.view;
    ExtensionList* list = view.rowList();
    ExtensionRow* row = list->showRow(30);
    ASSERT_TRUE(row);
    // The focus in the row, so that no focus arriving elsewhere scrolls the list meanwhile.
    view.activateWindow();
    row->defaultButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return row->defaultButton()->hasFocus(); }));
    const int scrolled = list->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);
    EXPECT_EQ(row->glyph()->text(), QStringLiteral("+"));
    view.screen().reload();
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isLoading(); }));
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(list->rowOf(row), 30);
    EXPECT_EQ(row->glyph()->text(), QString(QChar(0x2212)));
    EXPECT_FALSE(row->ignoreButton()->isEnabled());
}

}  // namespace
}  // namespace tessamir

#include "extensions_view_test.moc"
