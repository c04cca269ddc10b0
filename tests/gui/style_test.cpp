// The look shared by every screen: a real font, the shipped icons, the state glyphs.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <QLabel>

#include <cmath>

#include "gui/extensions/ExtensionRow.h"
#include "gui/repair/ClaimantTable.h"
#include "gui/widgets/Style.h"
#include "engine/Inventory.h"

namespace tessamir {
namespace {

TEST(Fonts, ARealFontResolvedOffscreen) {
    const QFontInfo info(style::font(style::TextStyle::body));
    EXPECT_FALSE(info.family().isEmpty());
    EXPECT_GT(QFontMetrics(style::font(style::TextStyle::body)).horizontalAdvance(QStringLiteral("Repair")), 10);
}

TEST(Icons, EveryShippedIconRendersOffscreen) {
    for (style::Icon icon : {style::Icon::repairTab, style::Icon::extensionsTab, style::Icon::helpTab,
                             style::Icon::dropDocument, style::Icon::app}) {
        const QImage image = style::icon(icon).pixmap(32, 32).toImage();
        ASSERT_FALSE(image.isNull()) << style::iconResource(icon).toStdString();
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << style::iconResource(icon).toStdString();
    }
}

TEST(StateGlyphs, GlyphsColoursAndWords) {
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(style::stateGlyph(QLRegistrationState::enabled), QStringLiteral("+"));
    EXPECT_EQ(style::stateGlyph(QLRegistrationState::ignored), QString(QChar(0x2212)));
    EXPECT_EQ(style::stateGlyph(QLRegistrationState::unmarked), QString(QChar(0x00B7)));
    // The named hues, made readable on the palette's lists.
    EXPECT_EQ(style::stateColor(QLRegistrationState::enabled, palette), style::readableOnLists(style::green(), palette));
    EXPECT_EQ(style::stateColor(QLRegistrationState::ignored, palette), style::readableOnLists(style::red(), palette));
    EXPECT_EQ(style::stateColor(QLRegistrationState::unmarked, palette),
              style::readableOnLists(style::secondary(palette), palette));
    EXPECT_EQ(style::stateWord(QLRegistrationState::ignored), QStringLiteral("ignored"));
}

// Contrast as WCAG 2 defines it (relative luminance of sRGB), worked out here on its own.
double luminance(const QColor& colour) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor c = colour.toRgb();
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double contrast(const QColor& a, const QColor& b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QPalette listPalette(QColor base, QColor alternate, QColor text, QColor disabled) {
    QPalette p;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, alternate);
        p.setColor(group, QPalette::Window, alternate);
        p.setColor(group, QPalette::Text, group == QPalette::Disabled ? disabled : text);
        p.setColor(group, QPalette::WindowText, group == QPalette::Disabled ? disabled : text);
    }
    return p;
}

// Every state mark, on the Extensions rows and in the claimant table, and the stale-path
// warning stand out at least 3:1 from the list they are drawn on, in light and dark palettes
// (macOS's own list colours among them).
TEST(StateGlyphs, EveryMarkStandsOutThreeToOneInLightAndDarkPalettes) {
    const QPalette original = QApplication::palette();
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {
        {"the platform's", original},
        {"light", listPalette(Qt::white, QColor(0xf4, 0xf5, 0xf5), Qt::black, QColor(0xbf, 0xbf, 0xbf))},
        {"dark", listPalette(QColor(0x1e, 0x1e, 0x1e), QColor(0x2a, 0x2a, 0x2a), Qt::white, QColor(0x55, 0x55, 0x55))},
        {"dark, grey lists", listPalette(QColor(0x3c, 0x3c, 0x3c), QColor(0x46, 0x46, 0x46), QColor(0xe8, 0xe8, 0xe8), QColor(0x70, 0x70, 0x70))},
    };
    const QLRegistrationState states[] = {QLRegistrationState::enabled, QLRegistrationState::ignored,
                                          QLRegistrationState::unmarked, QLRegistrationState::superseded};
    for (const auto& [name, palette] : palettes) {
        SCOPED_TRACE(name);
        const QColor base = palette.color(QPalette::Active, QPalette::Base);
        const QColor alternate = palette.color(QPalette::Active, QPalette::AlternateBase);
        QApplication::setPalette(palette);
        ClaimantTable table;
        std::vector<QLClaimant> claimants;
        for (const QLRegistrationState state : states)
            claimants.push_back({QLExtensionRecord{"com.example." + std::string(rawString(state)), state, "1.0",
                                                   "/Users/me/Downloads/E.app/Contents/PlugIns/E.appex"}, {}, {}});
        table.showClaimants(claimants, std::nullopt);
        for (int row = 0; row < 4; ++row) {
            const QModelIndex badge = table.claimantModel()->index(row, ClaimantModel::badgeColumn);
            const QColor mark = badge.data(Qt::ForegroundRole).value<QColor>();
            SCOPED_TRACE(badge.data().toString().toStdString());
            EXPECT_GE(contrast(mark, base), 3.0) << "claimant table, " << mark.name().toStdString();
            EXPECT_GE(contrast(mark, alternate), 3.0) << "claimant table's other rows, " << mark.name().toStdString();
        }
        EXPECT_GE(contrast(style::warning(palette), base), 3.0);
        EXPECT_GE(contrast(style::warning(palette), alternate), 3.0);
        for (const QLRegistrationState state : states) {
            ExtensionRow row;
            row.setPalette(palette);
            row.setRecord({"com.example.preview", state, "1.0", "/Users/me/Downloads/E.app/Contents/PlugIns/E.appex"});
            const QColor mark = row.glyph()->palette().color(row.glyph()->foregroundRole());
            SCOPED_TRACE(row.glyph()->text().toStdString());
            EXPECT_GE(contrast(mark, base), 3.0) << "Extensions row, " << mark.name().toStdString();
            const QColor warning = row.staleLabel()->palette().color(row.staleLabel()->foregroundRole());
            EXPECT_GE(contrast(warning, base), 3.0) << "stale-path warning, " << warning.name().toStdString();
            // The hue stays: green, red, a grey.
            if (state == QLRegistrationState::enabled) {
                EXPECT_GT(mark.green(), std::max(mark.red(), mark.blue()));
            }
            if (state == QLRegistrationState::ignored) {
                EXPECT_GT(mark.red(), std::max(mark.green(), mark.blue()));
            }
        }
    }
    QApplication::setPalette(original);
}

// A row made in one palette and switched to another recolours its marks.
TEST(StateGlyphs, ARowFollowsAPaletteSwitchedUnderIt) {
    const QPalette dark = listPalette(QColor(0x1e, 0x1e, 0x1e), QColor(0x2a, 0x2a, 0x2a), Qt::white, QColor(0x55, 0x55, 0x55));
    ExtensionRow row;
    row.setRecord({"com.example.preview", QLRegistrationState::unmarked, "1.0", "/Users/me/E.appex"});
    row.setPalette(dark);
    EXPECT_EQ(row.glyph()->palette().color(row.glyph()->foregroundRole()), style::stateColor(QLRegistrationState::unmarked, dark));
    EXPECT_EQ(row.staleLabel()->palette().color(row.staleLabel()->foregroundRole()), style::warning(dark));
}

}  // namespace
}  // namespace tessamir
