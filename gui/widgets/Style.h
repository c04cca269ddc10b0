#pragma once

// The product's named text styles, colours, state glyphs and icons, mapped onto the platform's
// font and palette so that light and dark themes both work.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>

#include "engine/Inventory.h"

namespace tessamir::style {

enum class TextStyle { title2, title3, headline, body, callout, footnote, caption, smallestCaption, code };

// The platform's body font scaled as the named style is to body text.
QFont font(TextStyle textStyle);
// font() at a given weight.
QFont font(TextStyle textStyle, QFont::Weight weight);

QColor accent(const QPalette& palette);             // Highlight
QColor primary(const QPalette& palette);            // Text
QColor secondary(const QPalette& palette);          // the disabled Text colour, made readable
QColor controlBackground(const QPalette& palette);  // Base
// Fixed hues, mid-bright so that they read on light and dark backgrounds alike.
QColor green();
QColor red();
QColor orange();

// color at the given opacity (0..1).
QColor withOpacity(QColor color, double opacity);

// The contrast a mark needs against what it is drawn on, as large text and graphics do.
inline constexpr double kMarkContrast = 3.0;
// Relative luminance (0..1) and the contrast ratio of two colours (1..21), as WCAG 2 defines them.
double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);
// color darkened (on light backgrounds) or lightened (on dark ones), its hue kept, until it
// stands out from both of the palette's list backgrounds (Base and AlternateBase) by at least
// minimum.
QColor readableOnLists(const QColor& color, const QPalette& palette, double minimum = kMarkContrast);
// The orange of the stale-path warning, readable on the palette's lists.
QColor warning(const QPalette& palette);

// "+", "−" (U+2212), "·" (U+00B7).
QString stateGlyph(QLRegistrationState state);
// The badge's colour, readable on the palette's lists (readableOnLists).
QColor stateColor(QLRegistrationState state, const QPalette& palette);
// "enabled", "ignored", "unmarked": what a screen reader says for a badge.
QString stateWord(QLRegistrationState state);

// Sets a widget's text colour through its palette (cheaper than a style sheet).
void setTextColor(QWidget* widget, const QColor& color);
QColor textColor(const QWidget* widget);

enum class Icon { repairTab, extensionsTab, helpTab, dropDocument, app };
// Drawn from the program's own resources, never from a desktop theme.
QIcon icon(Icon which);
QString iconResource(Icon which);

}  // namespace tessamir::style
