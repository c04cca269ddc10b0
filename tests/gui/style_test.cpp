// The look shared by every screen: a real font, the shipped icons, the state glyphs.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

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
    EXPECT_EQ(style::stateColor(QLRegistrationState::enabled, palette), style::green());
    EXPECT_EQ(style::stateColor(QLRegistrationState::ignored, palette), style::red());
    EXPECT_EQ(style::stateColor(QLRegistrationState::unmarked, palette), style::secondary(palette));
    EXPECT_EQ(style::stateWord(QLRegistrationState::ignored), QStringLiteral("ignored"));
}

}  // namespace
}  // namespace tessamir
