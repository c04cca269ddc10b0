#include "gui/widgets/Style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "engine/text/StateMarks.h"
#include "engine/Inventory.h"

// Resources of a static library are registered by name, outside any namespace.
static void registerResources() { Q_INIT_RESOURCE(resources); }

namespace tessamir::style {
namespace {

// Sizes of the named styles relative to body text (13 points on macOS).
double relativeSize(TextStyle textStyle) {
    switch (textStyle) {
    case TextStyle::title2: return 17.0 / 13.0;
    case TextStyle::title3: return 15.0 / 13.0;
    case TextStyle::headline: return 1.0;
    case TextStyle::body: return 1.0;
    case TextStyle::callout: return 12.0 / 13.0;
    case TextStyle::footnote: return 10.0 / 13.0;
    case TextStyle::caption: return 10.0 / 13.0;
    case TextStyle::smallestCaption: return 9.5 / 13.0;
    case TextStyle::code: return 1.0;
    }
    return 1.0;
}

}  // namespace

QFont font(TextStyle textStyle) {
    QFont f = textStyle == TextStyle::code ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    const double body = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10.0;
    f.setPointSizeF(body * relativeSize(textStyle));
    if (textStyle == TextStyle::headline) f.setWeight(QFont::DemiBold);
    return f;
}

QFont font(TextStyle textStyle, QFont::Weight weight) {
    QFont f = font(textStyle);
    f.setWeight(weight);
    return f;
}

QColor accent(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Highlight); }
QColor primary(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Text); }
// The disabled text colour, taken halfway back towards the text colour: some styles dim it so far
// that small captions no longer read.
QColor secondary(const QPalette& palette) {
    const QColor dimmed = palette.color(QPalette::Disabled, QPalette::Text);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    return QColor((dimmed.red() + text.red()) / 2, (dimmed.green() + text.green()) / 2,
                  (dimmed.blue() + text.blue()) / 2);
}
QColor controlBackground(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Base); }
QColor green() { return QColor(0x2f, 0xa8, 0x4f); }
QColor red() { return QColor(0xe0, 0x3e, 0x36); }
QColor orange() { return QColor(0xf0, 0x8a, 0x00); }

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

double relativeLuminance(const QColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

QColor searchReadable(const QColor& color, const QColor (&backgrounds)[2], double minimum) {
    const auto enough = [&](const QColor& c) {
        for (const QColor& background : backgrounds)
            if (contrastRatio(c, background) < minimum) return false;
        return true;
    };
    if (enough(color)) return color;
    const double light = (relativeLuminance(backgrounds[0]) + relativeLuminance(backgrounds[1])) / 2;
    const bool darken = light > 0.18;  // about where black and white text read equally well
    float hue = 0, saturation = 0, lightness = 0, alpha = 1;
    color.toHsl().getHslF(&hue, &saturation, &lightness, &alpha);
    // Lightness in small steps towards black or white, keeping hue and saturation.
    for (int step = 1; step <= 100; ++step) {
        const float l = darken ? lightness * float(100 - step) / 100.0f : lightness + (1.0f - lightness) * float(step) / 100.0f;
        const QColor candidate = QColor::fromHslF(hue, saturation, l, alpha).toRgb();
        if (enough(candidate)) return candidate;
    }
    return darken ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace

// Asked for by models and delegates on every repaint: each colour is searched once per pair
// of backgrounds.
QColor readableOnLists(const QColor& color, const QPalette& palette, double minimum) {
    const QColor backgrounds[] = {palette.color(QPalette::Active, QPalette::Base),
                                  palette.color(QPalette::Active, QPalette::AlternateBase)};
    using Key = std::tuple<QRgb, QRgb, QRgb, double>;
    thread_local std::map<Key, QColor> found;
    const Key key{color.rgba(), backgrounds[0].rgba(), backgrounds[1].rgba(), minimum};
    if (const auto known = found.find(key); known != found.end()) return known->second;
    if (found.size() > 256) found.clear();  // palettes come and go: a bound, not a history
    return found.emplace(key, searchReadable(color, backgrounds, minimum)).first->second;
}

QColor warning(const QPalette& palette) { return readableOnLists(orange(), palette); }

QString stateGlyph(QLRegistrationState state) {
    const std::string_view badge = stateBadge(state);
    return QString::fromUtf8(badge.data(), static_cast<qsizetype>(badge.size()));
}

QColor stateColor(QLRegistrationState state, const QPalette& palette) {
    switch (state) {
    case QLRegistrationState::enabled: return readableOnLists(green(), palette);
    case QLRegistrationState::ignored: return readableOnLists(red(), palette);
    case QLRegistrationState::unmarked:
    case QLRegistrationState::superseded: break;
    }
    return readableOnLists(secondary(palette), palette);
}

QString stateWord(QLRegistrationState state) {
    const std::string_view word = stateSpokenWord(state);
    return QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
}


void setTextColor(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    if (p.color(QPalette::WindowText) == color && p.color(QPalette::Text) == color) return;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, color);
        p.setColor(group, QPalette::Text, color);
    }
    widget->setPalette(p);
}

QColor textColor(const QWidget* widget) { return widget->palette().color(QPalette::Active, QPalette::WindowText); }

QString iconResource(Icon which) {
    switch (which) {
    case Icon::repairTab: return QStringLiteral(":/icons/wrench-and-screwdriver.svg");
    case Icon::extensionsTab: return QStringLiteral(":/icons/puzzle-piece.svg");
    case Icon::helpTab: return QStringLiteral(":/icons/question-circle.svg");
    case Icon::dropDocument: return QStringLiteral(":/icons/arrow-down-doc.svg");
    case Icon::app: return QStringLiteral(":/icons/tessamir.svg");
    }
    return {};
}

QIcon icon(Icon which) {
    static const bool registered = (registerResources(), true);
    (void)registered;
    return QIcon(iconResource(which));
}

}  // namespace tessamir::style
