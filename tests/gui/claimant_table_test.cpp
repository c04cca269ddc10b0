// The claimant table's cells: stale paths, versions, badges, the words screen readers read, claims explained.
#include <QAccessible>
#include <QAccessibleInterface>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "ReportValues.h"
#include "gui/repair/ClaimantTable.h"
#include "gui/widgets/Style.h"
#include "engine/Inventory.h"

namespace tessamir {
namespace {

using namespace guitest;

TEST(ClaimantCells, TheStalePathWarningByPath) {
    struct Case {
        std::optional<std::string> path;
        bool warns;
    };
    const std::vector<Case> cases = {
        {"/Applications/Inkwell.app/Contents/PlugIns/Q.appex", false},
        {"/System/Applications/Preview.app/Contents/PlugIns/Q.appex", true},
        {"/Users/me/Applications/Inkwell.app/Contents/PlugIns/Q.appex", true},
        {"/Users/me/Library/Developer/Xcode/DerivedData/X/Build/Q.appex", true},
        {"/Applications/DerivedData/Q.appex", true},
        {"/Applications/Tools/DerivedData/Build/Q.appex", true},
        {std::nullopt, false},
    };
    ClaimantTable table;
    std::vector<QLClaimant> claimants;
    for (const Case& c : cases) claimants.push_back(claimant(record("a.b", QLRegistrationState::enabled, "1", c.path)));
    table.showClaimants(claimants, std::nullopt);
    ClaimantModel* model = table.claimantModel();
    for (int row = 0; row < static_cast<int>(cases.size()); ++row) {
        const QModelIndex cell = model->index(row, ClaimantModel::extensionColumn);
        const QVariant warning = cell.data(ClaimantModel::kWarningRole);
        EXPECT_EQ(warning.isValid(), cases[static_cast<std::size_t>(row)].warns)
            << cases[static_cast<std::size_t>(row)].path.value_or("(no path)");
        if (warning.isValid()) {
            EXPECT_EQ(warning.toString(), QStringLiteral("Stale path — reinstall to /Applications?"));
            EXPECT_EQ(cell.data(Qt::AccessibleDescriptionRole).toString(), warning.toString());
        }
        EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), QStringLiteral("a.b"));
    }
    // A warning row is taller: the warning sits under the bundle ID.
    EXPECT_GT(table.rowHeight(1), table.rowHeight(0));
}

TEST(ClaimantCells, VersionAndAlsoPreviewsDashesAndTheOtherTypes) {
    struct Case {
        std::optional<std::string> version;
        std::vector<std::string> matched, all;
        QString versionText, alsoPreviews;
    };
    const std::vector<Case> cases = {
        {"2.4", {"public.plain-text"}, {"public.plain-text"}, "2.4", "—"},
        {std::nullopt, {"public.plain-text"}, {"public.plain-text", "public.image"}, "—", "public.image"},
        {"1", {"net.md", "net.md"}, {"public.image", "net.md", "public.movie"}, "1", "public.image, public.movie"},
        {"1", {"net.md"}, {}, "1", "—"},
    };
    ClaimantTable table;
    std::vector<QLClaimant> claimants;
    for (const Case& c : cases)
        claimants.push_back(claimant(record("a.b", QLRegistrationState::enabled, c.version), c.matched, c.all));
    table.showClaimants(claimants, std::nullopt);
    for (int row = 0; row < static_cast<int>(cases.size()); ++row) {
        const Case& c = cases[static_cast<std::size_t>(row)];
        EXPECT_EQ(table.claimantModel()->index(row, ClaimantModel::versionColumn).data().toString(), c.versionText);
        const QModelIndex also = table.claimantModel()->index(row, ClaimantModel::alsoPreviewsColumn);
        EXPECT_EQ(also.data().toString(), c.alsoPreviews);
        EXPECT_EQ(also.data(Qt::ForegroundRole).value<QColor>(), style::secondary(QApplication::palette()));
    }
}

TEST(ClaimantCells, ColumnsBadgesAndTheirWords) {
    ClaimantTable table;
    table.showClaimants({claimant(record("e", QLRegistrationState::enabled)),
                         claimant(record("i", QLRegistrationState::ignored)),
                         claimant(record("u", QLRegistrationState::unmarked))},
                        std::nullopt);
    ClaimantModel* model = table.claimantModel();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Extension"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Version"));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Also previews"));
    EXPECT_EQ(table.columnWidth(ClaimantModel::badgeColumn), ClaimantTable::kBadgeWidth);
    EXPECT_EQ(table.columnWidth(ClaimantModel::versionColumn), ClaimantTable::kVersionWidth);
    EXPECT_GE(table.minimumHeight(), ClaimantTable::kMinimumHeight);

    const QStringList glyphs = {"+", QString(QChar(0x2212)), QString(QChar(0x00B7))};
    const QStringList words = {"enabled", "ignored", "unmarked"};
    const QPalette palette = QApplication::palette();
    const QList<QColor> colours = {style::readableOnLists(style::green(), palette), style::readableOnLists(style::red(), palette),
                                   style::readableOnLists(style::secondary(palette), palette)};
    for (int row = 0; row < 3; ++row) {
        const QModelIndex badge = model->index(row, ClaimantModel::badgeColumn);
        EXPECT_EQ(badge.data().toString(), glyphs[row]);
        EXPECT_EQ(badge.data(Qt::AccessibleTextRole).toString(), words[row]);
        EXPECT_EQ(badge.data(Qt::ForegroundRole).value<QColor>(), colours[row]);
    }
}

// A superseded copy's badge: "=", spoken "Superseded", its tooltip naming the copy in use
// (which need not claim the file itself); other badges keep their word as tooltip.
TEST(ClaimantCells, ASupersededCopysBadgeNamesTheCopyInUse) {
    const QLExtensionRecord inUse = record("com.example.md", QLRegistrationState::enabled, "2.0");
    const QLExtensionRecord old =
        record("com.example.md", QLRegistrationState::superseded, "1.0", "/Users/me/Downloads/Md.app/Contents/PlugIns/P.appex");
    ClaimantTable table;
    table.showClaimants({claimant(record("com.example.other")), claimant(old)}, std::nullopt, {"public.plain-text"}, {},
                        {old, record("com.example.other"), inUse});
    ClaimantModel* model = table.claimantModel();
    const QModelIndex badge = model->index(1, ClaimantModel::badgeColumn);
    EXPECT_EQ(badge.data().toString(), QStringLiteral("="));
    EXPECT_EQ(badge.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Superseded"));
    EXPECT_EQ(badge.data(Qt::ToolTipRole).toString(),
              QStringLiteral("Superseded by the copy in use at /Applications/A.app/Contents/PlugIns/A.appex."));
    EXPECT_EQ(badge.data(Qt::AccessibleDescriptionRole).toString(), badge.data(Qt::ToolTipRole).toString());
    EXPECT_EQ(badge.data(Qt::ForegroundRole).value<QColor>(), style::secondary(QApplication::palette()));
    const QModelIndex other = model->index(0, ClaimantModel::badgeColumn);
    EXPECT_EQ(other.data(Qt::ToolTipRole).toString(), QStringLiteral("enabled"));
    EXPECT_FALSE(other.data(Qt::AccessibleDescriptionRole).isValid());
    // The inventory changing alone changes the note.
    table.showClaimants({claimant(record("com.example.other")), claimant(old)}, std::nullopt, {"public.plain-text"}, {}, {old});
    EXPECT_EQ(model->index(1, ClaimantModel::badgeColumn).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Superseded: no copy of com.example.md is listed as in use."));
}

// The app's name is shown and begins the tooltip and the description; the bundle ID stays the
// cell's accessible name and stands under the name; copies of one identifier show where each lies.
TEST(ClaimantCells, TheAppsNameOverTheBundleIDWhichStaysTheAccessibleName) {
    QLExtensionRecord highland = record("com.quoteunquoteapps.highland2.qlplugin", QLRegistrationState::enabled, "2.8.4",
                                        "/Applications/Highland 2.app/Contents/PlugIns/Highland QuickLook.appex");
    highland.appName = "Highland 2";
    QLExtensionRecord newer = record("app.inkwell.Inkwell.QuickLook", QLRegistrationState::enabled, "3.2",
                                     "/Applications/Inkwell.app/Contents/PlugIns/Q.appex");
    newer.appName = "Inkwell";
    QLExtensionRecord older = newer;
    older.state = QLRegistrationState::superseded;
    older.version = "2.4";
    older.path = "/Users/me/Applications/Inkwell.app/Contents/PlugIns/Q.appex";
    const QLExtensionRecord plain = record("com.example.noapp", QLRegistrationState::unmarked, "1", "/Applications/Tools/Q.appex");
    const std::vector<std::string> tree = {"net.daringfireball.markdown", "public.plain-text"};
    const std::vector<std::string> md = {"net.daringfireball.markdown"};
    ClaimantTable table;
    table.resize(700, 400);
    table.showClaimants({claimant(highland, md, md), claimant(newer, md, md), claimant(older, md, md),
                         claimant(plain, md, md)},
                        std::nullopt, tree);
    table.show();
    ClaimantModel* model = table.claimantModel();
    const auto cell = [&](int row, int role) { return model->index(row, ClaimantModel::extensionColumn).data(role); };

    EXPECT_EQ(cell(0, Qt::DisplayRole).toString(), QStringLiteral("Highland 2"));
    EXPECT_EQ(cell(0, Qt::AccessibleTextRole).toString(), QStringLiteral("com.quoteunquoteapps.highland2.qlplugin"));
    EXPECT_EQ(cell(0, ClaimantModel::kIdentifierRole).toString(), QStringLiteral("com.quoteunquoteapps.highland2.qlplugin"));
    const QString claim = QStringLiteral("com.quoteunquoteapps.highland2.qlplugin (Highland 2) claims "
                                         "net.daringfireball.markdown, this file's own type.");
    EXPECT_EQ(cell(0, Qt::ToolTipRole).toString(), QStringLiteral("Highland 2\n") + claim +
                                                       QStringLiteral("\n/Applications/Highland 2.app/Contents/PlugIns/"
                                                                      "Highland QuickLook.appex"));
    EXPECT_EQ(cell(0, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Highland 2. ") + claim);
    // Two copies of Inkwell: each says its version and where it lies.
    EXPECT_EQ(cell(1, ClaimantModel::kIdentifierRole).toString(),
              QStringLiteral("app.inkwell.Inkwell.QuickLook · 3.2 · /Applications/Inkwell.app/Contents/PlugIns/Q.appex"));
    EXPECT_EQ(cell(2, ClaimantModel::kIdentifierRole).toString(),
              QStringLiteral("app.inkwell.Inkwell.QuickLook · 2.4 · /Users/me/Applications/Inkwell.app/Contents/PlugIns/Q.appex"));
    // Without an app: the bundle ID alone, as before.
    EXPECT_EQ(cell(3, Qt::DisplayRole).toString(), QStringLiteral("com.example.noapp"));
    EXPECT_FALSE(cell(3, ClaimantModel::kIdentifierRole).isValid());
    EXPECT_GT(table.rowHeight(0), table.rowHeight(3));  // the bundle ID's line under the name

    QAccessibleInterface* cells = QAccessible::queryAccessibleInterface(&table);
    ASSERT_TRUE(cells && cells->tableInterface());
    QAccessibleInterface* first = cells->tableInterface()->cellAt(0, ClaimantModel::extensionColumn);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("com.quoteunquoteapps.highland2.qlplugin"));
    EXPECT_TRUE(first->text(QAccessible::Description).startsWith(QStringLiteral("Highland 2. ")));
}

TEST(ClaimantCells, ScreenReadersReadTheCellsWordsNotGlyphs) {
    ClaimantTable table;
    table.resize(600, 300);
    table.showClaimants({claimant(record("com.example.stale", QLRegistrationState::ignored, std::nullopt,
                                         "/Users/me/DerivedData/X.appex"))},
                        std::nullopt);
    table.show();
    QAccessibleInterface* tableInterface = QAccessible::queryAccessibleInterface(&table);
    ASSERT_TRUE(tableInterface);
    QAccessibleTableInterface* cells = tableInterface->tableInterface();
    ASSERT_TRUE(cells);
    QAccessibleInterface* badge = cells->cellAt(0, ClaimantModel::badgeColumn);
    QAccessibleInterface* extension = cells->cellAt(0, ClaimantModel::extensionColumn);
    QAccessibleInterface* version = cells->cellAt(0, ClaimantModel::versionColumn);
    ASSERT_TRUE(badge && extension && version);
    EXPECT_EQ(badge->text(QAccessible::Name), QStringLiteral("ignored"));
    EXPECT_EQ(extension->text(QAccessible::Name), QStringLiteral("com.example.stale"));
    EXPECT_EQ(extension->text(QAccessible::Description), QStringLiteral("Stale path — reinstall to /Applications?"));
    EXPECT_EQ(version->text(QAccessible::Name), QStringLiteral("—"));
}

TEST(ClaimantCells, EachClaimIsExplainedAndABroadOneCaptioned) {
    const std::vector<std::string> tree = {"net.daringfireball.markdown", "public.plain-text", "public.text"};
    ClaimantTable table;
    table.resize(600, 300);
    table.showClaimants({claimant(record("own.type"), {"net.daringfireball.markdown"}, {"net.daringfireball.markdown"}),
                         claimant(record("broad.claim"), {"public.plain-text"}, {"public.image", "public.plain-text"}),
                         claimant(record("broad.stale", QLRegistrationState::enabled, "1", "/Users/me/Q.appex"),
                                  {"public.text"}, {"public.text"})},
                        std::nullopt, tree);
    ClaimantModel* model = table.claimantModel();
    const auto cell = [&](int row, int role) {
        return model->index(row, ClaimantModel::extensionColumn).data(role);
    };
    const QString own = QStringLiteral("own.type claims net.daringfireball.markdown, this file's own type.");
    EXPECT_EQ(cell(0, Qt::ToolTipRole).toString(), own + QStringLiteral("\n/Applications/A.app/Contents/PlugIns/A.appex"));
    EXPECT_EQ(cell(0, Qt::AccessibleDescriptionRole).toString(), own);
    EXPECT_FALSE(cell(0, ClaimantModel::kBroadClaimRole).isValid());

    const QString broad = QStringLiteral("broad.claim claims public.plain-text, one level above this file's own type "
                                         "(net.daringfireball.markdown): a broad claim that covers every plain-text file.");
    EXPECT_TRUE(cell(1, Qt::ToolTipRole).toString().startsWith(broad + QStringLiteral("\n")));
    EXPECT_EQ(cell(1, Qt::AccessibleDescriptionRole).toString(), broad);
    EXPECT_EQ(cell(1, ClaimantModel::kBroadClaimRole).toString(), QStringLiteral("Broad claim: public.plain-text"));
    EXPECT_FALSE(cell(1, ClaimantModel::kWarningRole).isValid());

    // Both captions: the stale-path warning first, each its own line.
    EXPECT_EQ(cell(2, ClaimantModel::kBroadClaimRole).toString(), QStringLiteral("Broad claim: public.text"));
    EXPECT_TRUE(cell(2, Qt::AccessibleDescriptionRole).toString().endsWith(
        QStringLiteral("every text file. Stale path — reinstall to /Applications?")));
    EXPECT_GT(table.rowHeight(1), table.rowHeight(0));
    EXPECT_GT(table.rowHeight(2), table.rowHeight(1));
    // The other cells are as they were.
    EXPECT_EQ(model->index(1, ClaimantModel::alsoPreviewsColumn).data().toString(), QStringLiteral("public.image"));
    EXPECT_EQ(cell(1, Qt::DisplayRole).toString(), QStringLiteral("broad.claim"));
}

TEST(ClaimantCells, ClaimsSayTheirLevelNotTheirPlaceInTheTree) {
    // CSV conforms to plain text directly, though plain text stands third in its tree.
    const std::vector<std::string> tree = {"public.comma-separated-values-text", "public.delimited-values-text",
                                           "public.plain-text", "public.text"};
    ClaimantTable table;
    table.showClaimants({claimant(record("plain.claim"), {"public.plain-text"}, {"public.plain-text"})}, std::nullopt,
                        tree, {0, 1, 1, 2});
    EXPECT_EQ(table.claimantModel()->index(0, ClaimantModel::extensionColumn).data(Qt::AccessibleDescriptionRole),
              QStringLiteral("plain.claim claims public.plain-text, one level above this file's own type "
                             "(public.comma-separated-values-text): a broad claim that covers every plain-text file."));
    // The same claimants with other levels are explained again.
    table.showClaimants(table.claimantModel()->claimants(), std::nullopt, tree, {0, 1, 2, 3});
    EXPECT_TRUE(table.claimantModel()->index(0, ClaimantModel::extensionColumn)
                    .data(Qt::AccessibleDescriptionRole).toString().contains(QStringLiteral("two levels above")));
}

}  // namespace
}  // namespace tessamir
