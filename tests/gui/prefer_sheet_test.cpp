// The Prefer sheet's shape: title, explanation, peers, buttons and keys.
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

#include "GuiTestSupport.h"
#include "ReportValues.h"
#include "gui/repair/PreferSheet.h"
#include "gui/widgets/Style.h"
#include "engine/Inventory.h"
#include "engine/SideEffectNotes.h"

namespace tessamir {
namespace {

using namespace guitest;

const std::string kHighland = "com.quoteunquoteapps.highland2.qlplugin";
const std::string kNova = "com.panic.Nova.QuickLookPreviewExtension";

TEST(PreferSheetShape, TitleExplanationPeersWithNotesWarningAndButtons) {
    PreferSheet sheet(record("app.inkwell.Inkwell.QuickLook"), {record(kHighland), record("com.other.Thing")});
    sheet.show();
    EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("Prefer app.inkwell.Inkwell.QuickLook?"));
    EXPECT_TRUE(sheet.titleLabel()->font().bold());
    QStringList texts;
    for (QLabel* label : sheet.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("This will set app.inkwell.Inkwell.QuickLook to Use, and ignore the "
                                              "following extension(s) for Quick Look previews:")));
    EXPECT_TRUE(texts.contains(QString::fromStdString(kHighland)));
    EXPECT_TRUE(texts.contains(QString::fromStdString(*sideEffectNote(kHighland))));
    EXPECT_TRUE(texts.contains(QStringLiteral("com.other.Thing")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Ignoring an extension is all-or-nothing — it applies to every file type "
                                              "that extension handles, not just this one. This can be undone with Undo "
                                              "last repair.")));
    EXPECT_EQ(texts.size(), 6);  // no bullet, version, path or state
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet.confirmButton()->isDefault());
    EXPECT_FALSE(sheet.cancelButton()->isDefault());
    EXPECT_LT(sheet.cancelButton()->x(), sheet.confirmButton()->x());
    EXPECT_GE(sheet.width(), PreferSheet::kMinimumWidth);
    EXPECT_LE(sheet.width(), PreferSheet::kMaximumWidth);
}

// Each extension shows its app's name over its bundle ID in the caption font; the specified
// title and explanation keep the bundle ID; an identifier with several copies shows its
// version and path.
TEST(PreferSheetShape, TheAppsNamesOverTheBundleIDsAndCopiesByVersionAndPath) {
    QLExtensionRecord chosen = record(kHighland, QLRegistrationState::enabled, "2.8.4",
                                      "/Applications/Highland 2.app/Contents/PlugIns/H.appex");
    chosen.appName = "Highland 2";
    QLExtensionRecord nova = record(kNova, QLRegistrationState::unmarked, "11.8",
                                    "/Applications/Nova.app/Contents/PlugIns/N.appex");
    nova.appName = "Nova";
    QLExtensionRecord inkwell = record("app.inkwell.Inkwell.QuickLook", QLRegistrationState::enabled, "3.2",
                                       "/Applications/Inkwell.app/Contents/PlugIns/Q.appex");
    inkwell.appName = "Inkwell";
    PreferSheet sheet(chosen, {nova, inkwell}, nullptr, {}, {"app.inkwell.Inkwell.QuickLook", kHighland});
    sheet.show();
    EXPECT_EQ(sheet.titleLabel()->text(), QString::fromStdString("Prefer " + kHighland + "?"));
    std::map<QString, QLabel*> labels;
    for (QLabel* label : sheet.findChildren<QLabel*>()) labels[label->text()] = label;
    for (const QString& text : {QStringLiteral("Highland 2"), QStringLiteral("Nova"), QStringLiteral("Inkwell")}) {
        ASSERT_TRUE(labels.count(text)) << text.toStdString();
        EXPECT_EQ(labels[text]->font().weight(), QFont::Medium);
        EXPECT_EQ(labels[text]->accessibleName(), text);
    }
    const QString novaID = QString::fromStdString(kNova);
    ASSERT_TRUE(labels.count(novaID));
    EXPECT_EQ(labels[novaID]->font().pointSizeF(), style::font(style::TextStyle::caption).pointSizeF());
    EXPECT_GT(labels[novaID]->y(), labels[QStringLiteral("Nova")]->y());
    EXPECT_TRUE(labels.count(QStringLiteral("app.inkwell.Inkwell.QuickLook · 3.2 · "
                                            "/Applications/Inkwell.app/Contents/PlugIns/Q.appex")));
    // The chosen one's title names its bundle ID; under its name, the copy it is.
    EXPECT_TRUE(labels.count(QStringLiteral("2.8.4 · /Applications/Highland 2.app/Contents/PlugIns/H.appex")));
    EXPECT_TRUE(labels.count(QString::fromStdString(*sideEffectNote(kNova))));
}

TEST(PreferSheetShape, NoPeersShowsTheLineAndConfirmStillAnswers) {
    PreferSheet sheet(record("a.b"), {});
    sheet.show();
    EXPECT_FALSE(sheet.peersArea());
    QStringList texts;
    for (QLabel* label : sheet.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No other claimants need to be ignored.")));
    QSignalSpy confirmed(&sheet, &PreferSheet::confirmed);
    sheet.confirmButton()->click();
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_TRUE(sheet.isVisible());  // the presenter closes it
}

TEST(PreferSheetShape, TwentyPeersScrollInsideTheRegionAndTheSheetDoesNotGrow) {
    std::vector<QLExtensionRecord> peers;
    for (int i = 0; i < 20; ++i) peers.push_back(record(i % 2 ? kHighland : kNova));
    PreferSheet many(record("a.b"), peers);
    many.show();
    PreferSheet two(record("a.b"), {record(kHighland), record(kNova)});
    two.show();
    settle();
    ASSERT_TRUE(many.peersArea());
    EXPECT_EQ(many.peersArea()->height(), PreferSheet::kPeersMaximumHeight);
    EXPECT_GT(many.peersArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(two.peersArea()->height(), PreferSheet::kPeersMaximumHeight);
    EXPECT_LE(many.height(), two.height() + PreferSheet::kPeersMaximumHeight);
    EXPECT_LT(many.height(), 600);
}

TEST(PreferSheetShape, ALongBundleIDWrapsAndDoesNotWidenTheSheet) {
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
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_EQ(cancelled.count(), 0);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_TRUE(sheet.isVisible());
}

TEST(PreferSheetShape, TheGoneFormHasOneLineAndOnlyCancel) {
    PreferSheet sheet(std::nullopt, {});
    sheet.show();
    EXPECT_FALSE(sheet.confirmButton());
    ASSERT_TRUE(sheet.cancelButton());
    const QList<QLabel*> labels = sheet.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), chosenGoneText());
    EXPECT_EQ(sheet.findChildren<QPushButton*>().size(), 1);
    QSignalSpy confirmed(&sheet, &PreferSheet::confirmed);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(confirmed.count(), 0);
}

}  // namespace
}  // namespace tessamir
