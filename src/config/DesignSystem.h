#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QPalette>
#include <QPointF>

// The shared look: named colours (light and dark), spacing, radii, the brand accent and the
// few shared shadow and animation constants. Widgets read colours here at paint time, so a
// change of appearance only needs a repaint.
struct DesignSystem
{
    struct Shadow
    {
        struct ShadowStyle
        {
            QColor color;
            qreal radius = 0;
            qreal x = 0;
            qreal y = 0;
        };
        // Black at 5%, blur 4, offset (0, 2).
        static ShadowStyle subtle();
    };

    struct Animation
    {
        struct Curve
        {
            int durationMs = 0;
            QEasingCurve easing;
        };
        // A short spring-like ease (0.3 s response, little overshoot).
        static Curve spring();
        // Ease-in-out, 0.25 s.
        static Curve smooth();
    };

    struct Brand
    {
        // sRGB (0.2, 0.47, 0.98).
        static QColor accent();
    };

    struct Spacing
    {
        static constexpr int xxs = 2;
        static constexpr int xs = 4;
        static constexpr int s = 8;
        static constexpr int m = 12;
        static constexpr int l = 16;
        static constexpr int xl = 20;
        static constexpr int xxl = 24;
        static constexpr int xxxl = 32;
    };

    struct Radius
    {
        static constexpr int small = 4;
        static constexpr int control = 6;
        static constexpr int button = 8;
        static constexpr int card = 10;
        static constexpr int large = 12;
        static constexpr int tile = 20;
    };

    // Standard named colours; every one has a light and a dark value.
    enum class Color {
        blue,
        purple,
        green,
        orange,
        pink,
        indigo,
        teal,
        red,
        yellow,
        gray,
        brown,
        mint,
        cyan,
        primaryLabel,     // main text
        secondaryLabel,   // less prominent text
        tertiaryLabel,    // hints
        separator,        // thin lines and outlines
        controlBackground,// cards, bars, fields
        windowBackground, // behind everything
        sidebarBackground,
        textBackground,   // editable text areas
        white,
        black,
    };

    // The value for the current application appearance.
    static QColor color(Color c);
    static QColor color(Color c, bool dark);
    // `color` with its alpha multiplied by `opacity`.
    static QColor color(Color c, qreal opacity);
    static QColor withOpacity(const QColor &c, qreal opacity);

    // Whether the application currently draws dark (read from the application palette).
    static bool isDark();

    // The contrast ratio of two opaque colours (1 to 21), from their relative luminance.
    static qreal contrast(const QColor &a, const QColor &b);
    // The least text contrast on a coloured badge, in either appearance.
    static constexpr qreal badgeContrast = 3.0;
    // `color` (its hue and saturation kept) made darker or lighter, away from `other`, until the two have
    // at least `ratio` contrast: a badge's fill under white text, a status text on its pale capsule.
    static QColor withContrast(const QColor &color, const QColor &other, qreal ratio = badgeContrast);
    // `fg` drawn over `bg` (both taken as they are, `bg` opaque): the colour the eye gets.
    static QColor over(const QColor &fg, const QColor &bg);

    // The Fusion palette for light or dark appearance.
    static QPalette palette(bool dark);

    // A fixed system font of `pixelSize` logical pixels that follows no preference.
    static QFont systemFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);
    // The same in the monospaced family.
    static QFont monospacedSystemFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);
};
