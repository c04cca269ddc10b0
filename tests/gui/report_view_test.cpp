// The report view's lines: which show, in which colours, in which forms.
#include <QLabel>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "ReportValues.h"
#include "gui/repair/ClaimantTable.h"
#include "gui/repair/ReportView.h"
#include "gui/widgets/Style.h"
#include "engine/text/ServingLine.h"

namespace tessamir {
namespace {

using namespace guitest;

TEST(ReportViewLines, AFetchErrorWithoutClaimantsShowsTheRedLineAndTheNoClaimantsLine) {
    ReportView view;
    QLDiagnosisReport report = reportWith({});
    report.fetchError = "pluginkit: not permitted";
    view.showReport(report, std::nullopt);
    EXPECT_FALSE(view.fetchErrorLabel()->isHidden());
    EXPECT_EQ(view.fetchErrorLabel()->text(),
              QStringLiteral("Couldn't read the Quick Look extension inventory: pluginkit: not permitted"));
    EXPECT_EQ(style::textColor(view.fetchErrorLabel()), style::red());
    EXPECT_FALSE(view.noClaimantsLabel()->isHidden());
    EXPECT_EQ(view.noClaimantsLabel()->text(), QStringLiteral("No registered preview extensions claim this file's type."));
    EXPECT_TRUE(view.table()->isHidden());
}

TEST(ReportViewLines, EachLineShowsOnlyWhenItsConditionHolds) {
    ReportView view;
    QLDiagnosisReport report = reportWith({claimant(record("a.b"))});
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
    EXPECT_EQ(view.verdictLabel()->accessibleName(), view.verdictLabel()->text());
    EXPECT_FALSE(view.servingLabel()->isHidden());
    EXPECT_EQ(view.servingLabel()->accessibleName(), view.servingLabel()->text());
}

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
        {{{"a.b"}, {"/p"}, true, "ps did not answer within 30 seconds"},
         "Serving preview: not known (ps did not answer within 30 seconds).", false},
    };
    for (const Case& c : cases) {
        const ServingLine line = servingLine(c.probe);
        EXPECT_EQ(QString::fromStdString(line.text), c.text);
        EXPECT_EQ(line.emphasised, c.emphasised) << c.text.toStdString();
    }
    ReportView view;
    QLDiagnosisReport report = reportWith({});
    report.activeHandler = cases[2].probe;
    view.showReport(report, std::nullopt);
    EXPECT_EQ(view.servingLabel()->font().weight(), QFont::Medium);
    EXPECT_EQ(style::textColor(view.servingLabel()), style::primary(view.palette()));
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
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(group, QPalette::Base, QColor(0x28, 0x28, 0x28));
        dark.setColor(group, QPalette::Text, group == QPalette::Disabled ? QColor(0x70, 0x70, 0x70) : Qt::white);
        dark.setColor(group, QPalette::WindowText, Qt::white);
    }
    view.setPalette(dark);
    EXPECT_EQ(style::textColor(view.servingLabel()), style::secondary(dark));
    EXPECT_EQ(style::textColor(view.noClaimantsLabel()), style::secondary(dark));
    // Secondary text stays readable on the dark window: well apart from it in lightness.
    EXPECT_GT(style::secondary(dark).lightness() - dark.color(QPalette::Window).lightness(), 80);
}

}  // namespace
}  // namespace tessamir
