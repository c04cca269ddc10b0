#include <QAbstractButton>
#include <QAccessible>
#include <QMessageBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "ExtensionsTestSupport.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/extensions/ExtensionRow.h"
#include "gui/extensions/ExtensionsView.h"
#include "gui/help/HelpView.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/TessamirApp.h"
#include "gui/widgets/Style.h"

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
        {QLRegistrationState::enabled, "+", style::green(), false, true, true},
        {QLRegistrationState::ignored, QString(QChar(0x2212)), style::red(), true, true, false},
        {QLRegistrationState::unmarked, QString(QChar(0x00B7)), style::secondary(palette), true, false, true},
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

TEST(IgnoreConfirmationBox, ShowsTheQuestionAboveTheMessageAsPlainTextWithItsButtonsInOrder) {
    const QLExtensionRecord odd{"<b>com.example.odd</b>", QLRegistrationState::enabled, {}, {}};
    std::unique_ptr<QMessageBox> box(MessageBox::makeBox(
        nullptr, QString::fromStdString(ignoreConfirmationTitle(odd)), QString::fromStdString(ignoreConfirmationMessage(odd)),
        {{"Ignore", QMessageBox::DestructiveRole}, {"Cancel", QMessageBox::RejectRole}}, true));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), QStringLiteral("Ignore <b>com.example.odd</b>?\n\nQuick Look previews will no longer use "
                                          "<b>com.example.odd</b> for any file type it supports."));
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
    const auto expected = parsePluginkitOutput(services.pluginkit->listPreviewExtensions().value());
    const auto rows = view.rows();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->record(), expected[i]);
        EXPECT_EQ(rows[i]->bundleLabel()->text().toStdString(), expected[i].bundleID);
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
    // The two copies of Inkwell: two rows with buttons of their own.
    std::vector<ExtensionRow*> inkwell;
    for (ExtensionRow* row : rows)
        if (row->record().bundleID == "app.inkwell.Inkwell.QuickLook") inkwell.push_back(row);
    ASSERT_EQ(inkwell.size(), 2u);
    EXPECT_NE(inkwell[0]->useButton(), inkwell[1]->useButton());
    EXPECT_NE(inkwell[0]->pathLabel()->text(), inkwell[1]->pathLabel()->text());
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
    EXPECT_EQ(shown.text.toStdString(), ignoreConfirmationMessage(highland->record()));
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
    auto* extensions = qobject_cast<ExtensionsView*>(tabs->widget(1));
    ASSERT_TRUE(extensions);
    EXPECT_TRUE(qobject_cast<HelpView*>(tabs->widget(2)));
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

TEST_F(DialogSeams, ALongListIsBuiltAFewRowsPerTurnAndEndsWithEveryRecordInOrder) {
    std::string lines;
    const int count = 3 * static_cast<int>(ExtensionsView::kRowsPerTurn) + 7;
    for (int i = 0; i < count; ++i)
        lines += listingLine("+- "[i % 3], "com.example.e" + std::to_string(i), "1", "/Applications/E" + std::to_string(i) + ".app");
    auto listing = std::make_shared<GatedListing>(std::vector<std::string>{lines});
    listing->release(0);
    simtest::TempDir dir;
    Services services = hostServices(SystemRoot(dir.path()), quickProbe());
    services.pluginkit = listing;
    ExtensionsView view(services);
    view.resize(760, 520);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isLoading(); }));
    ASSERT_TRUE(waitUntil([&] { return view.rowsComplete(); }));
    const auto rows = view.rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(rows[i]->record().bundleID, "com.example.e" + std::to_string(i));
        if (i > 0) {
            EXPECT_EQ(rows[i]->y(), rows[i - 1]->y() + rows[i - 1]->height());
        }
    }
}

}  // namespace
}  // namespace tessamir
