/*
 * Supplies colours, a shadow, animation curves, fonts and the Qt palette for a light and a dark
 * look. Named colours come from one table of pairs, and color() takes a side by the caller's flag
 * or by asking isDark(). palette() flattens the translucent label colours with over() before
 * storing them, and withContrast() shifts a colour until contrast() reaches the wanted ratio.
 * Nothing is cached here, so a colour that a caller keeps does not follow a later change of theme.
 */
#include "config/DesignSystem.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

DesignSystem::Shadow::ShadowStyle DesignSystem::Shadow::subtle()
{
    // Alpha 13 of 255 is about 5% black.
    return {QColor(0, 0, 0, 13), 4, 0, 2};
}

DesignSystem::Animation::Curve DesignSystem::Animation::spring()
{
    // OutBack runs past the end value and comes back, so whatever is animated with it must
    // tolerate values slightly beyond its target.
    QEasingCurve curve(QEasingCurve::OutBack);
    curve.setOvershoot(0.6); // a damping of 0.8 overshoots only a little
    return {300, curve};
}

DesignSystem::Animation::Curve DesignSystem::Animation::smooth()
{
    return {250, QEasingCurve(QEasingCurve::InOutQuad)};
}

QColor DesignSystem::Brand::accent()
{
    // The same in both themes, unlike the blue in the table below; in bytes it is 51, 120, 250.
    return QColor::fromRgbF(0.2f, 0.47f, 0.98f, 1.0f);
}

namespace {

// One named colour in both themes; equal sides, as for white, make it independent of the theme.
struct Pair
{
    QColor light;
    QColor dark;
};

Pair pairFor(DesignSystem::Color c)
{
    using C = DesignSystem::Color;
    switch (c) {
    case C::blue: return {QColor(0x00, 0x7A, 0xFF), QColor(0x0A, 0x84, 0xFF)};
    case C::purple: return {QColor(0xAF, 0x52, 0xDE), QColor(0xBF, 0x5A, 0xF2)};
    case C::green: return {QColor(0x28, 0xA7, 0x45), QColor(0x30, 0xD1, 0x58)};
    case C::orange: return {QColor(0xFF, 0x95, 0x00), QColor(0xFF, 0x9F, 0x0A)};
    case C::pink: return {QColor(0xFF, 0x2D, 0x55), QColor(0xFF, 0x37, 0x5F)};
    case C::indigo: return {QColor(0x58, 0x56, 0xD6), QColor(0x5E, 0x5C, 0xE6)};
    case C::teal: return {QColor(0x30, 0xB0, 0xC7), QColor(0x40, 0xC8, 0xE0)};
    case C::red: return {QColor(0xFF, 0x3B, 0x30), QColor(0xFF, 0x45, 0x3A)};
    case C::yellow: return {QColor(0xFF, 0xCC, 0x00), QColor(0xFF, 0xD6, 0x0A)};
    case C::gray: return {QColor(0x8E, 0x8E, 0x93), QColor(0x98, 0x98, 0x9D)};
    case C::brown: return {QColor(0xA2, 0x84, 0x5E), QColor(0xAC, 0x8E, 0x68)};
    case C::mint: return {QColor(0x00, 0xC7, 0xBE), QColor(0x63, 0xE6, 0xE2)};
    case C::cyan: return {QColor(0x32, 0xAD, 0xE6), QColor(0x64, 0xD2, 0xFF)};
    // Label and separator colours carry their strength in the alpha: 217 of 255 is about 85%.
    // Anything that needs an opaque colour has to pass them through over() first.
    case C::primaryLabel: return {QColor(0, 0, 0, 217), QColor(255, 255, 255, 217)};
    case C::secondaryLabel: return {QColor(0, 0, 0, 128), QColor(255, 255, 255, 140)};
    case C::tertiaryLabel: return {QColor(0, 0, 0, 66), QColor(255, 255, 255, 64)};
    case C::separator: return {QColor(0, 0, 0, 26), QColor(255, 255, 255, 26)};
    case C::controlBackground: return {QColor(0xFF, 0xFF, 0xFF), QColor(0x1E, 0x1E, 0x1E)};
    case C::windowBackground: return {QColor(0xEC, 0xEC, 0xEC), QColor(0x32, 0x32, 0x32)};
    case C::sidebarBackground: return {QColor(0xE3, 0xE3, 0xE6), QColor(0x28, 0x28, 0x2B)};
    case C::textBackground: return {QColor(0xFF, 0xFF, 0xFF), QColor(0x1E, 0x1E, 0x1E)};
    case C::white: return {QColor(Qt::white), QColor(Qt::white)};
    case C::black: return {QColor(Qt::black), QColor(Qt::black)};
    }
    // Reached only by a value outside the cases above. The switch has no default label, so a
    // compiler can warn when a new colour lacks its case.
    return {QColor(Qt::gray), QColor(Qt::gray)};
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white: each channel is made
// linear, then weighted. Alpha is ignored, so a translucent colour counts as if it were opaque.
qreal luminance(const QColor &c)
{
    const auto channel = [](qreal v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

qreal DesignSystem::contrast(const QColor &a, const QColor &b)
{
    const qreal la = luminance(a), lb = luminance(b);
    // Lighter over darker, so the argument order does not matter. The result runs from 1 for equal
    // luminance to 21 for black on white: 1.05 / 0.05.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor DesignSystem::withContrast(const QColor &color, const QColor &other, qreal ratio)
{
    QColor out = color;
    // The direction is fixed once, from the starting colour: away from a lighter colour means
    // darker, otherwise lighter. Deciding again at each step could make the loop swing back and
    // forth.
    const bool darken = luminance(other) > luminance(color);
    // Lightness in small steps: the colour stays recognisably itself, only deeper or paler.
    for (int step = 0; step < 100 && contrast(out, other) < ratio; ++step) {
        float h, s, l, a;
        // A grey has no hue and comes back as -1, which setHslF accepts, so greys pass through
        // unchanged in kind.
        out.getHslF(&h, &s, &l, &a);
        // A hundred steps of 0.01 span the whole lightness range, so the loop ends even when the
        // ratio cannot be reached, and the result may then fall short of it. The clamp keeps
        // rounding from leaving the range setHslF accepts.
        l = std::clamp(l + (darken ? -0.01f : 0.01f), 0.0f, 1.0f);
        out.setHslF(h, s, l, a);
    }
    return out;
}

// Labels are translucent; the palette needs them flattened onto their background.
QColor DesignSystem::over(const QColor &fg, const QColor &bg)
{
    // The result is opaque and the background's own alpha is not used. The light primary label,
    // black at 217, over white gives 255 * (1 - 217/255) = 38 in each channel.
    const qreal a = fg.alphaF();
    return QColor::fromRgbF(fg.redF() * a + bg.redF() * (1 - a), fg.greenF() * a + bg.greenF() * (1 - a),
                            fg.blueF() * a + bg.blueF() * (1 - a));
}

QColor DesignSystem::color(Color c, bool dark)
{
    const Pair p = pairFor(c);
    return dark ? p.dark : p.light;
}

QColor DesignSystem::color(Color c)
{
    return color(c, isDark());
}

// The type of the second argument picks the overload: true or false selects a theme, 0.5 an
// opacity in the current theme.
QColor DesignSystem::color(Color c, qreal opacity)
{
    return withOpacity(color(c), opacity);
}

QColor DesignSystem::withOpacity(const QColor &c, qreal opacity)
{
    QColor out = c;
    // Multiplies the alpha already there instead of replacing it: the light secondary label, 128,
    // at opacity 0.5 becomes 64.
    out.setAlphaF(float(std::clamp(c.alphaF() * opacity, 0.0, 1.0)));
    return out;
}

bool DesignSystem::isDark()
{
    // Before the application object exists there is no palette to judge by, so the answer is
    // light.
    if (!qGuiApp)
        return false;
    // Judged by the window colour in use, not by a system setting. The two window backgrounds in
    // the table have lightness 236 and 50, so a palette made by palette() reads back as the theme
    // it was made for.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QPalette DesignSystem::palette(bool dark)
{
    const QColor window = color(Color::windowBackground, dark);
    const QColor base = color(Color::textBackground, dark);
    // Each label is flattened onto the surface it is drawn on, so text in fields and text on the
    // window come out as slightly different colours.
    const QColor text = over(color(Color::primaryLabel, dark), base);
    const QColor windowText = over(color(Color::primaryLabel, dark), window);
    const QColor secondary = over(color(Color::secondaryLabel, dark), window);
    const QColor accent = color(Color::blue, dark);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, windowText);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, dark ? QColor(0x26, 0x26, 0x28) : QColor(0xF5, 0xF5, 0xF7));
    p.setColor(QPalette::ToolTipBase, dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xFF, 0xFF, 0xF0));
    p.setColor(QPalette::ToolTipText, dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x1E, 0x1E, 0x1E));
    // A factor below 100 makes darker() lighten, so the placeholder moves away from its background
    // in both themes.
    p.setColor(QPalette::PlaceholderText, over(color(Color::tertiaryLabel, dark), base).darker(dark ? 70 : 115));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, dark ? QColor(0x3C, 0x3C, 0x3E) : QColor(0xFA, 0xFA, 0xFA));
    p.setColor(QPalette::ButtonText, windowText);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, dark ? QColor(0x50, 0x50, 0x52) : QColor(Qt::white));
    p.setColor(QPalette::Midlight, dark ? QColor(0x44, 0x44, 0x46) : QColor(0xE0, 0xE0, 0xE0));
    p.setColor(QPalette::Mid, dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xB8, 0xB8, 0xB8));
    p.setColor(QPalette::Dark, dark ? QColor(0x1A, 0x1A, 0x1A) : QColor(0x9A, 0x9A, 0x9A));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::LinkVisited, color(Color::purple, dark));

    // setColor without a group writes every group, so the disabled colours must come after the
    // calls above or they would be overwritten.
    const QColor disabledText = over(color(Color::tertiaryLabel, dark), window);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, secondary);
    return p;
}

QFont DesignSystem::systemFont(qreal pixelSize, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Qt needs a pixel size above zero: 12.5 rounds to 13, while 0.3 rounds to 0 and is raised to
    // 1.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setWeight(weight);
    return f;
}

// Differs from systemFont() only in the font it starts from. Keep the rounding the same in both,
// so that equal sizes stay equal side by side.
QFont DesignSystem::monospacedSystemFont(qreal pixelSize, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setWeight(weight);
    return f;
}
