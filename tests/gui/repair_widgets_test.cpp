// The Repair screen's widgets on constructed reports and events: the report view's lines, the
// claimant table's cells, the drop zone's drops and drawing, the Prefer sheet's shape and keys,
// and what screen readers are told.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

#include "GuiTestSupport.h"
#include "gui/repair/ClaimantTable.h"
#include "gui/repair/DropZone.h"
#include "gui/repair/PreferSheet.h"
#include "gui/repair/RepairView.h"
#include "gui/repair/ReportView.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/TessamirApp.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/widgets/Style.h"

namespace tessamir {
namespace {

using namespace guitest;

// Builds an extension record whose defaults are unremarkable: enabled, version 1.0, installed
// under /Applications, so it raises no stale-path warning. A test then overrides just the property
// it is about. The parameters are positional, so a test that wants a special path must spell out
// the state and version too. Passing std::nullopt for version or path stands for an extension that
// reports none.
QLExtensionRecord record(std::string id, QLRegistrationState state = QLRegistrationState::enabled,
                         std::optional<std::string> version = "1.0",
                         std::optional<std::string> path = "/Applications/A.app/Contents/PlugIns/A.appex") {
    return QLExtensionRecord{std::move(id), state, std::move(version), std::move(path)};
}

// Matched holds the types through which the extension claims the file, and all holds everything it
// declares. The defaults are equal, so nothing is left over for the "Also previews" column, which
// then shows a dash.
QLClaimant claimant(QLExtensionRecord r, std::vector<std::string> matched = {"public.plain-text"},
                    std::vector<std::string> all = {"public.plain-text"}) {
    return QLClaimant{std::move(r), std::move(matched), std::move(all)};
}

// The report gets a verdict and a probe that ran but saw nothing, so the verdict and serving lines
// both have something to show unless a test clears them.
QLDiagnosisReport reportWith(std::vector<QLClaimant> claimants) {
    QLDiagnosisReport report;
    report.fileURL = "/tmp/a.txt";
    report.verdict = "A verdict.";
    report.activeHandler = ActiveHandlerProbeResult{{}, {}, true};
    // The records are copied out of the claimants before the vector is moved from on the next
    // line. Swapping the two would read a moved-from vector and leave the records empty.
    for (const auto& c : claimants) report.records.push_back(c.record);
    report.claimants = std::move(claimants);
    return report;
}

// ---- Report view --------------------------------------------------------------------------

TEST(ReportViewLines, AFetchErrorWithoutClaimantsShowsTheRedLineAndTheNoClaimantsLine) {
    ReportView view;
    QLDiagnosisReport report = reportWith({});
    report.fetchError = "pluginkit: not permitted";
    view.showReport(report, std::nullopt);
    // The view is never shown in this test, so isVisible() would be false for every child.
    // isHidden() tells whether the view itself chose to hide the line, which is what matters here.
    EXPECT_FALSE(view.fetchErrorLabel()->isHidden());
    EXPECT_EQ(view.fetchErrorLabel()->text(),
              QStringLiteral("Couldn't read the Quick Look extension inventory: pluginkit: not permitted"));
    EXPECT_EQ(style::textColor(view.fetchErrorLabel()), style::red());
    EXPECT_FALSE(view.noClaimantsLabel()->isHidden());
    EXPECT_EQ(view.noClaimantsLabel()->text(), QStringLiteral("No registered preview extensions claim this file's type."));
    EXPECT_TRUE(view.table()->isHidden());
}

// One view is fed the same report twice with different contents. The second pass shows that a line
// hidden for one report comes back for the next, so showReport has to set visibility both ways.
TEST(ReportViewLines, EachLineShowsOnlyWhenItsConditionHolds) {
    ReportView view;
    QLDiagnosisReport report = reportWith({claimant(record("a.b"))});
    // An empty verdict string counts as no verdict. An absent probe result hides the serving line,
    // unlike the probe that ran and found nothing, which still has a sentence of its own.
    report.verdict.clear();
    report.activeHandler.reset();
    view.showReport(report, std::nullopt);
    EXPECT_TRUE(view.fetchErrorLabel()->isHidden());
    EXPECT_TRUE(view.verdictLabel()->isHidden());
    EXPECT_TRUE(view.servingLabel()->isHidden());
    EXPECT_FALSE(view.table()->isHidden());
    EXPECT_TRUE(view.noClaimantsLabel()->isHidden());

    report.verdict = "Two claimants; a conflict.";
    report.activeHandler = ActiveHandlerProbeResult{{"a.b"}, {"/x"}, true};
    view.showReport(report, std::nullopt);
    EXPECT_FALSE(view.verdictLabel()->isHidden());
    EXPECT_EQ(view.verdictLabel()->text(), QStringLiteral("Two claimants; a conflict."));
    EXPECT_TRUE(view.verdictLabel()->wordWrap());
    // Checked after the second showReport, so the accessible name has to follow the text each time
    // it changes, not just be set once at construction.
    EXPECT_EQ(view.verdictLabel()->accessibleName(), view.verdictLabel()->text());
    EXPECT_FALSE(view.servingLabel()->isHidden());
    EXPECT_EQ(view.servingLabel()->accessibleName(), view.servingLabel()->text());
}

// The probe result lists bundle IDs, then paths, then whether the probe was invoked. The rules
// apply in that order of strength: a failed invocation wins over everything, then any bundle IDs
// are joined with a comma, and otherwise the fallback sentence is used, even when a path such as
// "/p" was seen.
TEST(ReportViewLines, TheServingPreviewLineInItsThreeForms) {
    struct Case {
        ActiveHandlerProbeResult probe;
        QString text;
        bool emphasised;
    };
    const std::vector<Case> cases = {
        {{{}, {}, false},
         "Serving preview: probe invocation failed. Open the Spacebar preview yourself, then Refresh.",
         false},
        {{{"a.b"}, {}, false},  // not invoked wins over bundle IDs
         "Serving preview: probe invocation failed. Open the Spacebar preview yourself, then Refresh.",
         false},
        {{{"a.b", "c.d"}, {"/p"}, true}, "Serving preview: a.b, c.d", true},
        {{{}, {"/p"}, true}, "Serving preview: no extension process seen (system fallback or probe missed).", false},
    };
    for (const Case& c : cases) {
        const ServingLine line = servingLine(c.probe);
        EXPECT_EQ(QString::fromStdString(line.text), c.text);
        EXPECT_EQ(line.emphasised, c.emphasised) << c.text.toStdString();
    }
    ReportView view;
    QLDiagnosisReport report = reportWith({});
    // The view checks pick their probes by position: entry 2 is the emphasised form and entry 3
    // the plain fallback. Inserting or reordering cases above means changing these indices.
    report.activeHandler = cases[2].probe;
    view.showReport(report, std::nullopt);
    EXPECT_EQ(view.servingLabel()->font().weight(), QFont::Medium);
    EXPECT_EQ(style::textColor(view.servingLabel()), style::primary(view.palette()));
    // The same view goes from an emphasised line to a plain one, so the colour must be set back to
    // secondary and not linger from the previous report.
    report.activeHandler = cases[3].probe;
    view.showReport(report, std::nullopt);
    EXPECT_EQ(style::textColor(view.servingLabel()), style::secondary(view.palette()));
}

TEST(ReportViewLines, ADarkPaletteRecoloursTheLines) {
    ReportView view;
    QLDiagnosisReport report = reportWith({});
    report.activeHandler = ActiveHandlerProbeResult{{}, {}, true};
    view.showReport(report, std::nullopt);
    QPalette dark;
    // All three colour groups are filled because a palette lookup depends on the widget's current
    // group. A group left out would keep its light colours, and the result would then depend on
    // whether the window is active. The window grey is 0x1e, lightness 30, so the last check needs
    // secondary text lighter than 110.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(group, QPalette::Base, QColor(0x28, 0x28, 0x28));
        dark.setColor(group, QPalette::Text, group == QPalette::Disabled ? QColor(0x70, 0x70, 0x70) : Qt::white);
        dark.setColor(group, QPalette::WindowText, Qt::white);
    }
    // The palette changes after the report is shown and no new report follows, so the labels have
    // to recolour in response to the palette change alone.
    view.setPalette(dark);
    EXPECT_EQ(style::textColor(view.servingLabel()), style::secondary(dark));
    EXPECT_EQ(style::textColor(view.noClaimantsLabel()), style::secondary(dark));
    // Secondary text stays readable on the dark window: well apart from it in lightness.
    EXPECT_GT(style::secondary(dark).lightness() - dark.color(QPalette::Window).lightness(), 80);
}

// ---- Claimant table -----------------------------------------------------------------------

TEST(ClaimantCells, TheStalePathWarningByPath) {
    struct Case {
        std::optional<std::string> path;
        bool warns;
    };
    // A path is fine when it starts with /Applications and has no DerivedData folder in it.
    // "/System/Applications/…" and "/Users/me/Applications/…" contain the word but do not start
    // with it, so they warn, and "/Applications/DerivedData/…" starts correctly yet still warns.
    // An unknown path gives no warning, since there is nothing to judge.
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
    // Every row has the same bundle ID, so the rows can be told apart only by position. The loop
    // below relies on the model keeping the claimants in the order given.
    for (const Case& c : cases) claimants.push_back(claimant(record("a.b", QLRegistrationState::enabled, "1", c.path)));
    table.showClaimants(claimants, std::nullopt);
    ClaimantModel* model = table.claimantModel();
    for (int row = 0; row < static_cast<int>(cases.size()); ++row) {
        const QModelIndex cell = model->index(row, ClaimantModel::extensionColumn);
        // No warning means an invalid QVariant, not an empty string. Returning an empty string
        // would make isValid() true and fail the rows that should stay quiet.
        const QVariant warning = cell.data(ClaimantModel::kWarningRole);
        EXPECT_EQ(warning.isValid(), cases[static_cast<std::size_t>(row)].warns)
            << cases[static_cast<std::size_t>(row)].path.value_or("(no path)");
        if (warning.isValid()) {
            EXPECT_EQ(warning.toString(), QStringLiteral("Stale path — reinstall to /Applications?"));
            // No type tree is passed to showClaimants here, so the description holds the warning
            // alone. With a tree, an explanation of the claim comes before it.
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
    // "Also previews" is the full list minus the matched types, in the full list's order. In the
    // third case, removing net.md from image, net.md, movie leaves "public.image, public.movie",
    // and the repeated match does no harm. An empty difference and a missing version both show a
    // dash, and so does a claimant that declares no types at all.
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
        // The expected colour comes from the application palette, not the table's own, and it
        // applies to the dash as well as to real type names.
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
    // The badge column's header is deliberately an empty string. The header checks use literal
    // column numbers, so they also pin the column order: badge, extension, version, also previews.
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Extension"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Version"));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Also previews"));
    EXPECT_EQ(table.columnWidth(ClaimantModel::badgeColumn), ClaimantTable::kBadgeWidth);
    EXPECT_EQ(table.columnWidth(ClaimantModel::versionColumn), ClaimantTable::kVersionWidth);
    EXPECT_GE(table.minimumHeight(), ClaimantTable::kMinimumHeight);

    // The three lists run parallel to the rows above: enabled, ignored, unmarked. The ignored
    // badge is the mathematical minus sign U+2212 and the unmarked one the middle dot U+00B7,
    // written as code points because they are easily confused with a hyphen or a full stop in
    // source.
    const QStringList glyphs = {"+", QString(QChar(0x2212)), QString(QChar(0x00B7))};
    const QStringList words = {"enabled", "ignored", "unmarked"};
    const QList<QColor> colours = {style::green(), style::red(), style::secondary(QApplication::palette())};
    for (int row = 0; row < 3; ++row) {
        const QModelIndex badge = model->index(row, ClaimantModel::badgeColumn);
        EXPECT_EQ(badge.data().toString(), glyphs[row]);
        EXPECT_EQ(badge.data(Qt::AccessibleTextRole).toString(), words[row]);
        EXPECT_EQ(badge.data(Qt::ForegroundRole).value<QColor>(), colours[row]);
    }
}

TEST(ClaimantCells, ScreenReadersReadTheCellsWordsNotGlyphs) {
    ClaimantTable table;
    table.resize(600, 300);
    table.showClaimants({claimant(record("com.example.stale", QLRegistrationState::ignored, std::nullopt,
                                         "/Users/me/DerivedData/X.appex"))},
                        std::nullopt);
    table.show();
    // The interfaces belong to Qt's accessibility cache, so the test does not delete them. They
    // are reached the way a screen reader would, through the table interface and its cells, and
    // not by asking the model for a role.
    QAccessibleInterface* tableInterface = QAccessible::queryAccessibleInterface(&table);
    ASSERT_TRUE(tableInterface);
    QAccessibleTableInterface* cells = tableInterface->tableInterface();
    ASSERT_TRUE(cells);
    QAccessibleInterface* badge = cells->cellAt(0, ClaimantModel::badgeColumn);
    QAccessibleInterface* extension = cells->cellAt(0, ClaimantModel::extensionColumn);
    QAccessibleInterface* version = cells->cellAt(0, ClaimantModel::versionColumn);
    // The three cells are checked together before any is dereferenced, so a missing one ends the
    // test instead of crashing it.
    ASSERT_TRUE(badge && extension && version);
    // The display text of an ignored badge is a minus sign, yet the cell's name is the word. This
    // covers the path from the model's accessible-text role through to the accessibility
    // interface.
    EXPECT_EQ(badge->text(QAccessible::Name), QStringLiteral("ignored"));
    EXPECT_EQ(extension->text(QAccessible::Name), QStringLiteral("com.example.stale"));
    EXPECT_EQ(extension->text(QAccessible::Description), QStringLiteral("Stale path — reinstall to /Applications?"));
    EXPECT_EQ(version->text(QAccessible::Name), QStringLiteral("—"));
}

TEST(ClaimantCells, EachClaimIsExplainedAndABroadOneCaptioned) {
    // The tree runs from the file's own type upwards, and a claim's position in it is its
    // distance. public.plain-text sits at index 1, which gives "one level above" in the
    // explanation, and public.text at index 2 is broader still.
    const std::vector<std::string> tree = {"net.daringfireball.markdown", "public.plain-text", "public.text"};
    ClaimantTable table;
    table.resize(600, 300);
    // The rows carry growing amounts of extra text: a claim on the file's own type has no caption,
    // a broad claim has one, and a broad claim at a stale path has two. The height comparisons at
    // the end depend on this order.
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
    // The tooltip is the explanation followed by the path on a new line. The accessible
    // description leaves the path out, so the two must not be built from one shared string that
    // already contains it.
    EXPECT_EQ(cell(0, Qt::ToolTipRole).toString(), own + QStringLiteral("\n/Applications/A.app/Contents/PlugIns/A.appex"));
    EXPECT_EQ(cell(0, Qt::AccessibleDescriptionRole).toString(), own);
    EXPECT_FALSE(cell(0, ClaimantModel::kBroadClaimRole).isValid());

    const QString broad = QStringLiteral("broad.claim claims public.plain-text, one level above this file's own type "
                                         "(net.daringfireball.markdown): a broad claim that covers every plain-text file.");
    EXPECT_TRUE(cell(1, Qt::ToolTipRole).toString().startsWith(broad + QStringLiteral("\n")));
    EXPECT_EQ(cell(1, Qt::AccessibleDescriptionRole).toString(), broad);
    EXPECT_EQ(cell(1, ClaimantModel::kBroadClaimRole).toString(), QStringLiteral("Broad claim: public.plain-text"));
    // A broad claim and a stale path are separate roles. This extension sits at the default
    // /Applications path, so a broad claim alone must not raise the stale-path warning.
    EXPECT_FALSE(cell(1, ClaimantModel::kWarningRole).isValid());

    // Both captions: the stale-path warning first, each its own line.
    EXPECT_EQ(cell(2, ClaimantModel::kBroadClaimRole).toString(), QStringLiteral("Broad claim: public.text"));
    // Unlike the visible captions, the spoken description puts the explanation first and the
    // warning last, joined into one run of sentences.
    EXPECT_TRUE(cell(2, Qt::AccessibleDescriptionRole).toString().endsWith(
        QStringLiteral("every text file. Stale path — reinstall to /Applications?")));
    EXPECT_GT(table.rowHeight(1), table.rowHeight(0));
    EXPECT_GT(table.rowHeight(2), table.rowHeight(1));
    // The other cells are as they were.
    EXPECT_EQ(model->index(1, ClaimantModel::alsoPreviewsColumn).data().toString(), QStringLiteral("public.image"));
    EXPECT_EQ(cell(1, Qt::DisplayRole).toString(), QStringLiteral("broad.claim"));
}

// ---- Drop zone ----------------------------------------------------------------------------

class DropZoneTest : public DialogSeams {
protected:
    // Member order matters. The view's initialiser uses the world's root and the probe, so both
    // must be declared before it, and since destruction runs in reverse, the view is gone before
    // the world it reads from.
    DemoWorld world;
    std::shared_ptr<ControlledProbe> probe = std::make_shared<ControlledProbe>();
    RepairView view{servicesWithProbe(world.root(), probe)};

    void SetUp() override {
        // The base set-up must run as well, since overriding SetUp replaces it. The window then
        // gets a fixed size and is shown, because tests in this group grab pixels and compare
        // widths.
        DialogSeams::SetUp();
        view.resize(760, 560);
        view.show();
    }

    // A drag of urls entering, then dropped, as the platform would deliver them.
    bool drop(const QList<QUrl>& urls) {
        // Drag events hold a pointer to the mime data, not a copy. A local object is enough
        // because sendEvent delivers synchronously, so both events are finished before it goes out
        // of scope.
        QMimeData data;
        data.setUrls(urls);
        DropZone* zone = view.dropZone();
        const QPointF centre = QRectF(zone->rect()).center();
        // The enter event goes first because a real drop follows a drag that has already entered
        // the widget. Sending a bare drop would test a sequence the platform does not produce.
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent dropped(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &dropped);
        return dropped.isAccepted();
    }
};

TEST_F(DropZoneTest, DropsByWhatTheyCarry) {
    struct Case {
        const char* what;
        QList<QUrl> urls;
        bool accepted;
        std::optional<std::string> file;
    };
    const std::string notes = world.document("notes.md");
    const std::string readme = world.document("readme.txt");
    const std::string folder = world.root() + "/Users/demo/Documents";
    // Only the first item counts. With a web address first and a local file second, the drop is
    // accepted but no file is taken: the zone does not search on for a usable item. An empty list
    // is the one case where the drop itself is refused.
    const std::vector<Case> cases = {
        {"three files: only the first",
         {QUrl::fromLocalFile(QString::fromStdString(notes)), QUrl::fromLocalFile(QString::fromStdString(readme)),
          QUrl::fromLocalFile(QString::fromStdString(world.document("data.csv")))},
         true, notes},
        {"a folder, like a file", {QUrl::fromLocalFile(QString::fromStdString(folder))}, true, folder},
        {"a first item that yields no file",
         {QUrl(QStringLiteral("https://example.com/a.md")), QUrl::fromLocalFile(QString::fromStdString(readme))},
         true,
         std::nullopt},
        {"no items", {}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own view, so a file taken by an earlier case cannot satisfy a later
        // expectation that no file was taken.
        RepairView fresh(servicesWithProbe(world.root(), probe));
        fresh.show();
        QMimeData data;
        data.setUrls(c.urls);
        DropZone* zone = fresh.dropZone();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &dropped);
        EXPECT_EQ(dropped.isAccepted(), c.accepted);
        // The file and the diagnosing flag are checked before any waiting, so the drop has to set
        // both at once. The report arrives later, which is why it is examined only after the wait.
        EXPECT_EQ(fresh.screen().fileURL(), c.file);
        EXPECT_EQ(fresh.screen().isDiagnosing(), c.file.has_value());
        waitUntil([&] { return !fresh.screen().isDiagnosing(); });
        if (c.file) {
            ASSERT_TRUE(fresh.screen().report());
            EXPECT_EQ(fresh.screen().report()->fileURL, c.file);
        }
    }
}

TEST_F(DropZoneTest, ADroppedFileClearsTheSelectionAndNamesTheFile) {
    const std::string notes = world.document("notes.md");
    // A first diagnosis must finish and one of its claimants be selected, so that the drop has a
    // selection to clear. Calling front() relies on notes.md having at least one claimant in the
    // demo world.
    view.screen().takeFile(notes);
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isDiagnosing(); }));
    view.screen().selectClaimant(view.screen().report()->claimants.front().record.bundleID);
    EXPECT_TRUE(drop({QUrl::fromLocalFile(QString::fromStdString(world.document("readme.txt")))}));
    EXPECT_FALSE(view.screen().selectedClaimantID());
    EXPECT_EQ(view.dropZone()->titleLabel()->text(), QStringLiteral("readme.txt"));
    EXPECT_EQ(view.dropZone()->pathLabel()->text(), QString::fromStdString(world.document("readme.txt")));
    // The accessible name stays the same whatever file is loaded, and the description carries the
    // full path. The visible title shows just the last component.
    EXPECT_EQ(view.dropZone()->accessibleName(), QStringLiteral("Drop zone"));
    EXPECT_EQ(view.dropZone()->accessibleDescription(), QString::fromStdString(world.document("readme.txt")));
    // Waits for the diagnosis started by the drop, so that the fixture is not torn down while it
    // is still running.
    waitUntil([&] { return !view.screen().isDiagnosing(); });
}

TEST_F(DropZoneTest, TheZoneTurnsToTheAccentWhileAFileDragHoversAndBackWhenItLeaves) {
    DropZone* zone = view.dropZone();
    EXPECT_EQ(view.dropZone()->titleLabel()->text(), QStringLiteral("Drop a file here"));
    // A point halfway across and 6 down lies inside the dashed border, where the zone is plain
    // fill. The check against the control background confirms that no text is being sampled. Using
    // widget coordinates on the grabbed image assumes one pixel a point.
    const QPoint inside(zone->width() / 2, 6);
    const QColor idle = zone->grab().toImage().pixelColor(inside);
    EXPECT_EQ(idle, style::controlBackground(zone->palette()));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(world.document("notes.md")))});
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view.screen().isDropTargeted());
    const QColor hovered = zone->grab().toImage().pixelColor(inside);
    EXPECT_NE(hovered, idle);
    // The accent at 15 % over the window behind the zone.
    const QColor accent = style::accent(zone->palette());
    const QColor behind = zone->palette().color(QPalette::Window);
    // The tint is mixed with the window colour, not with the idle fill. For example, a window red
    // of 255 and an accent red of 0 give 255 - 255 × 0.15, about 217. The margin of 3 absorbs
    // rounding in the blend.
    EXPECT_NEAR(hovered.red(), behind.red() + (accent.red() - behind.red()) * 0.15, 3);
    EXPECT_NEAR(hovered.blue(), behind.blue() + (accent.blue() - behind.blue()) * 0.15, 3);

    QDragLeaveEvent leave;
    QApplication::sendEvent(zone, &leave);
    EXPECT_FALSE(view.screen().isDropTargeted());
    EXPECT_EQ(zone->grab().toImage().pixelColor(inside), idle);

    // A drag without URLs must be refused on entering and leave the targeted flag off, so the zone
    // never lights up for something it cannot take.
    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent textDrag(inside, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &textDrag);
    EXPECT_FALSE(textDrag.isAccepted());
    EXPECT_FALSE(view.screen().isDropTargeted());
}

TEST(ElidedText, AFileNameIsCutInTheMiddleAndKeepsItsExtension) {
    const QFontMetrics metrics(style::font(style::TextStyle::headline));
    const QString ellipsis(QChar(0x2026));
    const QString longName = QStringLiteral("quarterly-report-for-the-board-with-every-appendix-and-annex-final.markdown");
    // A third of the measured width forces a cut whatever font the machine supplies. A fixed pixel
    // width could fit the whole name on one system and hardly any of it on another.
    const int narrow = metrics.horizontalAdvance(longName) / 3;
    struct Case {
        const char* what;
        QString text;
        int width;
        Elision elision;
        QString starts, ends;  // of what is shown; empty: the text itself is shown
    };
    // The expected ends follow from the inputs. Removing the dot leaves "…finalmarkdown", which
    // has no extension to protect. The first 40 characters of the long name end in "with-ever",
    // hence "ever". With sixty x's after the dot and room for only twenty, keeping the extension
    // is impossible, so the cut goes back to the middle.
    const Case cases[] = {
        {"fits", QStringLiteral("notes.md"), 400, Elision::fileName, {}, {}},
        {"long name keeps the extension", longName, narrow, Elision::fileName, QStringLiteral("quar"),
         QStringLiteral(".markdown")},
        {"no extension: cut in the middle", QString(longName).remove(QLatin1Char('.')), narrow, Elision::fileName,
         QStringLiteral("quar"), QStringLiteral("markdown")},
        {"a leading dot is no extension", QStringLiteral(".") + longName.left(40), narrow / 2, Elision::fileName,
         QStringLiteral(".qua"), QStringLiteral("ever")},
        {"an extension wider than the line: the middle again",
         QStringLiteral("a.") + QString(60, QLatin1Char('x')), metrics.horizontalAdvance(QString(20, QLatin1Char('x'))),
         Elision::fileName, QStringLiteral("a"), QStringLiteral("xx")},
        {"a path, in the middle", QStringLiteral("/Users/demo/Documents/") + longName, narrow, Elision::middle,
         QStringLiteral("/Use"), QStringLiteral("markdown")},
    };
    for (const Case& c : cases) {
        const QString shown = elidedText(c.text, metrics, c.width, c.elision);
        // The width limit is checked for every case, including text shown unchanged. A result may
        // come out narrower than the space but never wider, ellipsis included.
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << c.what;
        // An empty start marks the case that fits: the text must come back exactly as given, and
        // the ellipsis checks below would wrongly fail on it.
        if (c.starts.isEmpty()) {
            EXPECT_EQ(shown, c.text) << c.what;
            continue;
        }
        EXPECT_TRUE(shown.contains(ellipsis)) << c.what << ": " << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(c.starts)) << c.what << ": " << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.ends)) << c.what << ": " << shown.toStdString();
    }
}

TEST(ShownFileName, TheLastComponentOfAFileOrAFolder) {
    // Trailing slashes, one or several, are dropped before the last component is taken, so a
    // folder shows its own name and not an empty string. The root has nothing left after that and
    // is shown as "/".
    const struct {
        QString path, shown;
    } cases[] = {
        {"/Users/demo/Documents/notes.md", "notes.md"},
        {"/Users/demo/Documents/", "Documents"},
        {"/Users/demo/Documents//", "Documents"},
        {"/Users/demo/Documents", "Documents"},
        {"/", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(shownFileName(c.path), c.shown) << c.path.toStdString();
}

TEST_F(DropZoneTest, ALongNameIsCutInTheMiddleKeepingItsExtensionAndAFolderShowsItsOwnName) {
    const QString longName =
        QStringLiteral("a-screenplay-draft-with-a-title-far-too-long-for-any-window-this-size-revised-twice-then-"
                       "revised-again-by-the-whole-writers-room.fountain");
    // The path is only composed here and no such file is written. The title depends on the path
    // alone, so it can be checked without waiting for the diagnosis.
    const QString file = QString::fromStdString(world.root()) + QStringLiteral("/Users/demo/Documents/") + longName;
    view.screen().takeFile(file.toStdString());
    // Lets the pending layout run first. The elided text depends on the label's width, and both
    // should reflect the new name before they are compared.
    QApplication::processEvents();
    ElidedLabel* title = view.dropZone()->titleLabel();
    // text(), the tooltip and the accessible name all keep the full name, and only shownText() is
    // cut. Eliding must therefore happen at display time and not by overwriting the stored text.
    EXPECT_EQ(title->text(), longName);
    EXPECT_EQ(title->toolTip(), longName);
    EXPECT_EQ(title->accessibleName(), longName);
    const QString shown = title->shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString() << " " << title->width() << " "
                                               << title->fontMetrics().horizontalAdvance(longName);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("a-screenplay"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".fountain"))) << shown.toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->width());
    EXPECT_LE(title->width(), view.dropZone()->width());
    waitUntil([&] { return !view.screen().isDiagnosing(); });

    // The trailing slash is kept on purpose: the title strips it to "Documents", while the path
    // label shows the path exactly as dropped.
    const QString folder = QString::fromStdString(world.root()) + QStringLiteral("/Users/demo/Documents/");
    EXPECT_TRUE(drop({QUrl::fromLocalFile(folder)}));
    EXPECT_EQ(title->text(), QStringLiteral("Documents"));
    EXPECT_EQ(view.dropZone()->pathLabel()->text(), folder);
    waitUntil([&] { return !view.screen().isDiagnosing(); });
}

// Measured along the straight part of the top edge: 5 on, 5 off, not longer dashes eating
// into the gaps.
TEST_F(DropZoneTest, TheBorderIsDashedFivePointsOnAndFiveOff) {
    // A pen's dash pattern is measured in multiples of its width, so each entry is multiplied back
    // to get points: a pen 2 wide would need an entry of 2.5 for a dash of 5. The flat cap matters
    // because square or round caps extend every dash at both ends and narrow the gaps.
    const QPen pen = DropZone::borderPen(Qt::black);
    EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    ASSERT_EQ(pen.dashPattern().size(), 2);
    EXPECT_DOUBLE_EQ(pen.dashPattern()[0] * pen.widthF(), DropZone::kDash);
    EXPECT_DOUBLE_EQ(pen.dashPattern()[1] * pen.widthF(), DropZone::kDash);

    DropZone* zone = view.dropZone();
    const QImage image = zone->grab().toImage();
    // The scan treats image columns as widget points. On a display with a higher pixel ratio every
    // run would come out longer, so the test stops here instead of reporting wrong dash lengths.
    ASSERT_EQ(image.width(), zone->width()) << "one pixel a point";
    // A dash darkens the edge's top row; the threshold lies halfway between its darkest and
    // lightest pixels.
    const auto value = [&](int x) {
        const QColor c = image.pixelColor(x, 0);
        return c.red() + c.green() + c.blue();
    };
    // Both start at the opposite extreme, 765 being the largest possible sum of three channels, so
    // the first pixel read replaces them. Twenty pixels are skipped at each end to stay clear of
    // the corners.
    int darkest = 3 * 255, lightest = 0;
    for (int x = 20; x < zone->width() - 20; ++x) {
        darkest = std::min(darkest, value(x));
        lightest = std::max(lightest, value(x));
    }
    // Requires a real difference between dash and gap. On an almost uniform row the halfway
    // threshold would sort noise into runs.
    ASSERT_GT(lightest - darkest, 12);
    // Doubling the value avoids dividing the sum and losing a half. With a darkest of 600 and a
    // lightest of 700, a pixel of 640 counts as dash because 1280 is below 1300.
    const auto inked = [&](int x) { return value(x) * 2 < darkest + lightest; };
    std::vector<int> on, off;
    int run = 0;
    bool inDash = inked(20);
    for (int x = 21; x < zone->width() - 20; ++x) {
        // run counts the pixels after the first of each stretch, which is why one is added when it
        // is stored. A dash over columns 20 to 24 reaches column 25 with run at 4 and is recorded
        // as 5. The stretch still open when the scan ends is not stored, since it may be cut
        // short.
        if (inked(x) == inDash) {
            ++run;
            continue;
        }
        (inDash ? on : off).push_back(run + 1);
        inDash = !inDash;
        run = 0;
    }
    // Besides showing that the edge really is dashed, more than ten runs of each kind keeps the
    // divisor in the mean, the size less one, well above zero.
    ASSERT_GT(on.size(), 10u);
    ASSERT_GT(off.size(), 10u);
    // The first runs may be cut by where the scan starts.
    const auto mean = [](const std::vector<int>& runs) {
        double total = 0;
        // Starts at 1 to leave out the first run of each list. Only one of the two can have been
        // cut by the start of the scan, but dropping both keeps the calculation the same for
        // dashes and gaps.
        for (std::size_t i = 1; i < runs.size(); ++i) total += runs[i];
        return total / static_cast<double>(runs.size() - 1);
    };
    // Averaging evens out dashes whose edges fall within a pixel and so measure one pixel longer
    // or shorter. The margin of 0.6 would still catch caps that lengthen dashes by a full point.
    EXPECT_NEAR(mean(on), DropZone::kDash, 0.6);
    EXPECT_NEAR(mean(off), DropZone::kDash, 0.6);
}

TEST_F(DropZoneTest, ChooseFileOpensTheFileDialogSetForOneFileAndDiagnosesIt) {
    const std::string readme = world.document("readme.txt");
    // The answer must be queued before the click, because the dialog substitute returns it during
    // the click and the file is expected to be set as soon as click() returns.
    FileDialog::setNextFileName(QString::fromStdString(readme));
    view.dropZone()->chooseFileButton()->click();
    ASSERT_TRUE(FileDialog::lastSettings());
    EXPECT_EQ(FileDialog::lastSettings()->confirmLabel, QStringLiteral("Diagnose"));
    EXPECT_TRUE(FileDialog::lastSettings()->filesOnly);
    EXPECT_FALSE(FileDialog::lastSettings()->multipleSelection);
    EXPECT_EQ(view.screen().fileURL(), readme);
    EXPECT_TRUE(view.screen().isDiagnosing());
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isDiagnosing(); }));

    // Cancelling must leave the earlier file in place and start nothing. The previous diagnosis
    // has finished by now, so a running one here could only come from the cancelled dialog.
    FileDialog::setNextFileName(std::nullopt);  // cancelled
    view.dropZone()->chooseFileButton()->click();
    EXPECT_EQ(view.screen().fileURL(), readme);
    EXPECT_FALSE(view.screen().isDiagnosing());
}

TEST_F(DropZoneTest, TheScreenIsNamedAndTabFollowsTheLayout) {
    // Listed in the order expected on screen. The same list serves the label checks, the tab order
    // and the left-to-right comparison at the end, so a moved button has to be moved here too.
    const QList<QPushButton*> bar = {view.preferButton(), view.undoButton(), view.refreshButton(),
                                     view.settingsButton(), view.copyButton()};
    const QStringList labels = {"Prefer this handler…", "Undo last repair", "Refresh", "Open System Settings…",
                                "Copy report"};
    for (int i = 0; i < bar.size(); ++i) {
        EXPECT_EQ(bar[i]->text(), labels[i]);
        EXPECT_EQ(bar[i]->accessibleName(), labels[i]);
        // With neither default nor auto-default set, pressing Return in the window does not
        // trigger a repair action by accident. The buttons carry no shortcuts of their own either.
        EXPECT_FALSE(bar[i]->isDefault());
        EXPECT_FALSE(bar[i]->autoDefault());
        EXPECT_TRUE(bar[i]->shortcut().isEmpty());
    }
    EXPECT_EQ(view.dropZone()->chooseFileButton()->accessibleName(), QStringLiteral("Choose File…"));

    // Follows the focus chain from the Choose File button and collects count stops. It skips
    // widgets that do not take Tab, lie outside the view, or would be hidden when the view is
    // shown. Enabled state is not looked at, so a disabled button still counts. The chain is
    // circular, so asking for more stops than exist would repeat the first ones.
    const auto tabOrder = [&](int count) {
        QList<QWidget*> order;
        QWidget* w = view.dropZone()->chooseFileButton();
        for (int i = 0; i < count; ++i) {
            order.append(w);
            do w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || !view.isAncestorOf(w) || !w->isVisibleTo(&view));
        }
        return order;
    };
    // Before a file is taken there is no report to visit, so Tab goes from the chooser straight to
    // the action bar. Once the diagnosis is done, the scroll area and the claimant table come in
    // between, making eight stops.
    EXPECT_EQ(tabOrder(6), (QList<QWidget*>{view.dropZone()->chooseFileButton(), view.preferButton(),
                                           view.undoButton(), view.refreshButton(), view.settingsButton(),
                                           view.copyButton()}));
    view.screen().takeFile(world.document("notes.md"));
    ASSERT_TRUE(waitUntil([&] { return !view.screen().isDiagnosing(); }));
    EXPECT_EQ(tabOrder(8), (QList<QWidget*>{view.dropZone()->chooseFileButton(), view.reportScroll(),
                                           view.reportView()->table(), view.preferButton(), view.undoButton(),
                                           view.refreshButton(), view.settingsButton(), view.copyButton()}));
    EXPECT_EQ(view.reportScroll()->accessibleName(), QStringLiteral("Diagnosis"));
    // Left to right along the bar.
    for (int i = 1; i < bar.size(); ++i) EXPECT_LT(bar[i - 1]->x(), bar[i]->x());
}

// ---- The result area at the default size ----------------------------------------------

// One vendor with 40 preview extensions; the file "f{n}.t{n}" is claimed by the first n.
class ManyClaimantsWorld : public DialogSeams {
protected:
    // Claimant counts from a single one up to every extension in the world. SetUp builds one type
    // and one file for each count, and the verdict test runs through them all.
    static constexpr int kCounts[] = {1, 5, 13, 20, 40};
    simtest::TempDir dir;
    // Derived from dir, so dir must be declared first. The directory object also has to outlive
    // the test, since the built world lies inside it.
    std::string root = dir.path() + "/world";
    std::shared_ptr<ControlledProbe> probe = std::make_shared<ControlledProbe>();

    void SetUp() override {
        DialogSeams::SetUp();
        // Describes the whole world as JSON, to be written out and built by the simulator. Types
        // and extensions are filled in by the two loops below.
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
            // file() gives the path on the host, including the root. The description needs the
            // path as seen inside the world, so the root is cut off, leaving for example
            // "/Users/demo/f5.t5".
            files.push_back({{"path", file(n).substr(root.size())}, {"text", "x\n"}});
        }
        // Extension i claims the type for n when i is below n, so each type gets exactly n
        // claimants. Extension 12 claims the types for 13, 20 and 40, and extension 39 only the
        // one for 40.
        for (int i = 0; i < 40; ++i) {
            nlohmann::json types = nlohmann::json::array();
            for (int n : kCounts)
                if (i < n) types.push_back("com.vendor.type" + std::to_string(n));
            app["extensions"].push_back({{"name", "Preview" + std::to_string(i)},
                                         {"bundleID", "com.vendor.app.preview-number-" + std::to_string(i)},
                                         {"contentTypes", types}});
        }
        const nlohmann::json world = {{"apps", {app}}, {"files", files}};
        {
            // The stream is a temporary, so it is flushed and closed at the end of this statement.
            // The simulator started below must find the complete file on disk.
            std::ofstream(dir.path() + "/world.json") << world.dump();
        }
        const simtest::RunResult built = simtest::run(TESSAMIR_SIM, {"build", dir.path() + "/world.json", root});
        // A fatal failure in SetUp makes the test framework skip the test body, so a world that
        // failed to build is reported once, with the simulator's own message.
        ASSERT_EQ(built.exitCode, 0) << built.err;
    }
    std::string file(int n) const { return root + "/Users/demo/f" + std::to_string(n) + ".t" + std::to_string(n); }
};

TEST_F(ManyClaimantsWorld, TheVerdictIsReadableWholeAtTheDefaultSizeWhateverTheClaimantCount) {
    for (int n : kCounts) {
        SCOPED_TRACE(n);
        // A new application and window for every count, so sizes and scroll positions left by one
        // report cannot affect the next.
        TessamirApp app(servicesWithProbe(root, probe));  // the window with its menus
        MainWindow& window = *app.newWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.size(), QSize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight));
        RepairView* view = window.repairView();
        view->screen().takeFile(file(n));
        ASSERT_TRUE(waitUntil([&] { return !view->screen().isDiagnosing(); }));
        // Confirms that the world really produced the intended number of claimants. Without this,
        // the layout checks could pass on an almost empty report.
        ASSERT_EQ(view->screen().report()->claimants.size(), static_cast<std::size_t>(n));
        // Layout requests raised by the new report are handled here. Measuring earlier would read
        // the geometry from before the report was shown.
        QApplication::processEvents();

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
        // Compared with the viewport and not with the scroll area, because a visible vertical bar
        // takes its width out of the viewport.
        EXPECT_EQ(report->width(), scroll->viewport()->width()) << "nothing cut at the side";
        // Only as tall as its lines at the width it has: no scrolling for height it does not use.
        EXPECT_EQ(report->height(), std::max(scroll->viewport()->height(), report->heightForWidth(report->width())));
        // What does not fit is reached by scrolling: the bar's range spans the rest.
        QScrollBar* bar = scroll->verticalScrollBar();
        // A report 900 high in a viewport of 500 must give a range of 400. When everything fits,
        // the difference is zero or less and the range collapses to 0, which goes together with
        // the hidden bar checked next.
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
        // The largest count has to cause real overflow: more than ten lines of verdict and a
        // visible bar. Otherwise the scrolling checks above would never have been put to use.
        if (n == 40) {
            EXPECT_TRUE(bar->isVisible());
            EXPECT_GT(verdict->height(), 10 * verdict->fontMetrics().lineSpacing()) << "a long verdict";
            // Saves a picture for looking at by eye, only when the environment variable is set. No
            // check depends on it.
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
    // The rest of the test needs something to scroll. With a range of zero every key would leave
    // the bar at 0, and some of the checks below would pass without meaning anything.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(scroll->accessibleName(), QStringLiteral("Diagnosis"));

    // A widget gets keyboard focus only in the active window, and activation can take a moment, so
    // the test waits for the button to report focus before pressing Tab.
    window.activateWindow();
    view->dropZone()->chooseFileButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view->dropZone()->chooseFileButton()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), scroll);
    EXPECT_EQ(bar->value(), 0);

    // Each row sets its own start, so the keys are tested independently of one another. A page is
    // capped at the bar's maximum, because with a short range Page Down stops at the end and the
    // full page step would be the wrong expectation.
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
    // The loop above is limited to 100 presses, so a bar that stops responding fails here instead
    // of hanging the test.
    EXPECT_EQ(bar->value(), bar->maximum());
    // The next stop is the claimant table.
    QTest::keyClick(scroll, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->reportView()->table());
}

// ---- Prefer sheet -------------------------------------------------------------------------

const std::string kHighland = "com.quoteunquoteapps.highland2.qlplugin";
// An ordinary peer that the size tests alternate with the Highland one, which carries a
// side-effect note.
const std::string kNova = "com.panic.Nova.QuickLookPreviewExtension";

TEST(PreferSheetShape, TitleExplanationPeersWithNotesWarningAndButtons) {
    PreferSheet sheet(record("app.inkwell.Inkwell.QuickLook"), {record(kHighland), record("com.other.Thing")});
    sheet.show();
    EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("Prefer app.inkwell.Inkwell.QuickLook?"));
    EXPECT_TRUE(sheet.titleLabel()->font().bold());
    QStringList texts;
    // Collects every label in the sheet, wherever it is nested. The order is not relied on; the
    // checks below ask only whether a text is present and how many there are.
    for (QLabel* label : sheet.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("This will set app.inkwell.Inkwell.QuickLook to Use, and ignore the "
                                              "following extension(s) for Quick Look previews:")));
    EXPECT_TRUE(texts.contains(QString::fromStdString(kHighland)));
    // The optional is dereferenced directly, so this bundle ID must keep having a side-effect
    // note. The other peer has none, and the label count below confirms that no empty note is
    // added for it.
    EXPECT_TRUE(texts.contains(QString::fromStdString(*sideEffectNote(kHighland))));
    EXPECT_TRUE(texts.contains(QStringLiteral("com.other.Thing")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Ignoring an extension is all-or-nothing — it applies to every file type "
                                              "that extension handles, not just this one. This can be undone with Undo "
                                              "last repair.")));
    // The six are the title, the explanation, the first peer with its note, the second peer, and
    // the all-or-nothing warning. Any label added to the sheet has to be counted here.
    EXPECT_EQ(texts.size(), 6);  // no bullet, version, path or state
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet.confirmButton()->isDefault());
    EXPECT_FALSE(sheet.cancelButton()->isDefault());
    EXPECT_LT(sheet.cancelButton()->x(), sheet.confirmButton()->x());
    EXPECT_GE(sheet.width(), PreferSheet::kMinimumWidth);
    EXPECT_LE(sheet.width(), PreferSheet::kMaximumWidth);
}

TEST(PreferSheetShape, NoPeersShowsTheLineAndConfirmStillAnswers) {
    PreferSheet sheet(record("a.b"), {});
    sheet.show();
    // Without peers the scrolling region is not created at all, so code that uses peersArea() has
    // to allow for null.
    EXPECT_FALSE(sheet.peersArea());
    QStringList texts;
    for (QLabel* label : sheet.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No other claimants need to be ignored.")));
    QSignalSpy confirmed(&sheet, &PreferSheet::confirmed);
    // Confirming only emits the signal. The sheet stays open because whoever presents it decides
    // when to close it.
    sheet.confirmButton()->click();
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_TRUE(sheet.isVisible());  // the presenter closes it
}

TEST(PreferSheetShape, TwentyPeersScrollInsideTheRegionAndTheSheetDoesNotGrow) {
    std::vector<QLExtensionRecord> peers;
    // Alternating two IDs gives twenty rows from two names. Repeated peers are all listed, which
    // is what makes the region overflow.
    for (int i = 0; i < 20; ++i) peers.push_back(record(i % 2 ? kHighland : kNova));
    PreferSheet many(record("a.b"), peers);
    many.show();
    // The reference sheet uses the same two IDs, so its rows are like those in the long list and
    // the height difference comes from the number of peers alone.
    PreferSheet two(record("a.b"), {record(kHighland), record(kNova)});
    two.show();
    settle();
    ASSERT_TRUE(many.peersArea());
    EXPECT_EQ(many.peersArea()->height(), PreferSheet::kPeersMaximumHeight);
    EXPECT_GT(many.peersArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(two.peersArea()->height(), PreferSheet::kPeersMaximumHeight);
    // However many peers there are, the sheet may exceed the small one by at most the region's
    // maximum height, since the rest is scrolled.
    EXPECT_LE(many.height(), two.height() + PreferSheet::kPeersMaximumHeight);
    EXPECT_LT(many.height(), 600);
}

TEST(PreferSheetShape, ALongBundleIDWrapsAndDoesNotWidenTheSheet) {
    // Two hundred identical letters offer no space or punctuation to break at. Ordinary word
    // wrapping would push the sheet past its maximum width, so the label must be able to break
    // inside the run.
    const std::string longID = "com.example." + std::string(200, 'x') + ".QuickLookPreviewExtension";
    PreferSheet sheet(record(longID), {record("c.d")});
    sheet.show();
    settle();
    EXPECT_LE(sheet.width(), PreferSheet::kMaximumWidth);
    EXPECT_GE(sheet.width(), PreferSheet::kMinimumWidth);
}

TEST(PreferSheetShape, ReturnConfirmsAndEscapeCancelsWithoutClosing) {
    PreferSheet sheet(record("a.b"), {record("c.d")});
    sheet.show();
    QSignalSpy confirmed(&sheet, &PreferSheet::confirmed);
    QSignalSpy cancelled(&sheet, &PreferSheet::cancelled);
    // Sent to the sheet and not to a button, so Return has to find the confirm button through its
    // being the default.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_EQ(cancelled.count(), 0);
    // A plain dialog would hide itself on Escape. Here the key may only emit cancelled, once,
    // without also confirming, and the sheet must still be visible afterwards.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_TRUE(sheet.isVisible());
}

TEST(PreferSheetShape, TheGoneFormHasOneLineAndOnlyCancel) {
    // No chosen record means the extension disappeared before the sheet opened. confirmButton() is
    // then null, so callers must check it before connecting or clicking.
    PreferSheet sheet(std::nullopt, {});
    sheet.show();
    EXPECT_FALSE(sheet.confirmButton());
    ASSERT_TRUE(sheet.cancelButton());
    const QList<QLabel*> labels = sheet.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), chosenGoneText());
    EXPECT_EQ(sheet.findChildren<QPushButton*>().size(), 1);
    QSignalSpy confirmed(&sheet, &PreferSheet::confirmed);
    // With no confirm button, Return must not be taken as consent. Only confirmed is watched, so
    // the test does not settle whether the key cancels.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(confirmed.count(), 0);
}

}  // namespace
}  // namespace tessamir
