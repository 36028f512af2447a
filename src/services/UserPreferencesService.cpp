/*
 * Holds the user's appearance and visibility choices in memory, backed by Defaults, and turns them
 * into fonts, an accent colour and an application palette. Four constant tables pair each enum
 * value with its stored text and serve lookups both ways. The constructor loads all the values and
 * applies the scheme and dock policy. After that the set methods change memory and signal, while
 * the save methods also write to Defaults and, for the scheme and the dock flag, apply the result.
 * Fonts and colours are computed afresh on each call from the current members, so a view has to
 * ask again after changed().
 */
#include "services/UserPreferencesService.h"

#include "config/DesignSystem.h"
#include "platform/Defaults.h"
#include "platform/DesktopAppearance.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// N must equal the number of rows written. A larger N still compiles but leaves value-initialised
// rows at the end, pairing the enum's zero value with a null text: find() would then accept an
// empty string and all() would list that value twice.
template <typename E, size_t N>
struct Table
{
    std::array<std::pair<E, const char *>, N> rows;

    QString raw(E v) const
    {
        for (const auto &[e, s] : rows)
            if (e == v)
                return QString::fromLatin1(s);
        return {};
    }
    std::optional<E> find(const QString &raw) const
    {
        for (const auto &[e, s] : rows)
            if (raw == QLatin1String(s)) // exact, case-sensitive, whole string
                return e;
        return std::nullopt;
    }
    // Gives the values in row order, so reordering a table reorders the list its callers receive.
    QList<E> all() const
    {
        QList<E> out;
        for (const auto &row : rows)
            out.append(row.first);
        return out;
    }
};

// These texts are what the save methods store. Changing one makes values saved under the old text
// unrecognised, and the constructor then falls back to its default.
const Table<ColorPalette, 9> paletteTable{{{
    {ColorPalette::system, "system"},
    {ColorPalette::blue, "blue"},
    {ColorPalette::purple, "purple"},
    {ColorPalette::green, "green"},
    {ColorPalette::orange, "orange"},
    {ColorPalette::pink, "pink"},
    {ColorPalette::indigo, "indigo"},
    {ColorPalette::teal, "teal"},
    {ColorPalette::red, "red"},
}}};
const Table<FontFamily, 4> familyTable{{{
    {FontFamily::system, "system"},
    {FontFamily::rounded, "rounded"},
    {FontFamily::monospaced, "monospaced"},
    {FontFamily::serif, "serif"},
}}};
const Table<FontSize, 4> sizeTable{{{
    {FontSize::small, "small"},
    {FontSize::medium, "medium"},
    {FontSize::large, "large"},
    {FontSize::extraLarge, "extraLarge"},
}}};
const Table<ColorSchemePreference, 3> schemeTable{{{
    {ColorSchemePreference::system, "system"},
    {ColorSchemePreference::light, "light"},
    {ColorSchemePreference::dark, "dark"},
}}};

// A value that is not a string (or no value at all) reads as unrecognised.
QString storedString(Defaults &d, const QString &key)
{
    const QVariant v = d.value(key);
    // Without the type check a stored number would pass through toString() as text. The empty
    // string returned instead matches no table row, so the lookup gives nullopt and the caller's
    // value_or decides.
    if (!v.isValid() || v.metaType().id() != QMetaType::QString)
        return {};
    return v.toString();
}

} // namespace

QString rawValue(ColorPalette v) { return paletteTable.raw(v); }
QString rawValue(FontFamily v) { return familyTable.raw(v); }
QString rawValue(FontSize v) { return sizeTable.raw(v); }
QString rawValue(ColorSchemePreference v) { return schemeTable.raw(v); }
std::optional<ColorPalette> colorPaletteFromRaw(const QString &raw) { return paletteTable.find(raw); }
std::optional<FontFamily> fontFamilyFromRaw(const QString &raw) { return familyTable.find(raw); }
std::optional<FontSize> fontSizeFromRaw(const QString &raw) { return sizeTable.find(raw); }
std::optional<ColorSchemePreference> colorSchemeFromRaw(const QString &raw) { return schemeTable.find(raw); }
QList<ColorPalette> allColorPalettes() { return paletteTable.all(); }
QList<FontFamily> allFontFamilies() { return familyTable.all(); }
QList<FontSize> allFontSizes() { return sizeTable.all(); }
QList<ColorSchemePreference> allColorSchemes() { return schemeTable.all(); }

qreal fontScale(FontSize size)
{
    switch (size) {
    case FontSize::small: return 0.85;
    case FontSize::medium: return 1.0;
    case FontSize::large: return 1.15;
    case FontSize::extraLarge: return 1.3;
    }
    // Reached only by a value outside the enumerators, which leaves the size unscaled.
    return 1.0;
}

UserPreferencesService &UserPreferencesService::shared()
{
    // Created once, on the first call, and never deleted, so the reference stays valid until the
    // process ends.
    static UserPreferencesService *instance = new UserPreferencesService(Defaults::shared());
    return *instance;
}

UserPreferencesService::UserPreferencesService(Defaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    // Missing, non-string and unknown values all end in value_or. These fallbacks, the member
    // initialisers and resetToDefaults() state the same defaults and have to change together.
    m_colorPalette = colorPaletteFromRaw(storedString(defaults, colorPaletteKey)).value_or(ColorPalette::system);
    m_fontFamily = fontFamilyFromRaw(storedString(defaults, fontFamilyKey)).value_or(FontFamily::system);
    m_fontSize = fontSizeFromRaw(storedString(defaults, fontSizeKey)).value_or(FontSize::medium);
    m_colorScheme = colorSchemeFromRaw(storedString(defaults, colorSchemeKey)).value_or(ColorSchemePreference::light);
    m_showMenuBarIcon = defaults.contains(showMenuBarKey) ? defaults.boolValue(showMenuBarKey, true) : true;
    m_showDockIcon = defaults.contains(showDockKey) ? defaults.boolValue(showDockKey, true) : true;

    // While following the desktop, a change there repaints the app.
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, [this] {
        // With a fixed light or dark scheme the desktop's change has no effect here. The palette
        // is applied before changed() goes out, so views repaint with the new one.
        if (m_colorScheme == ColorSchemePreference::system) {
            applyAppearance(m_colorScheme);
            emit changed();
        }
    });

    // Nothing can be connected to this object yet, so the signals these two calls emit reach no
    // one. A later listener has to read the starting state through the getters.
    applyAppearance(m_colorScheme);
    applyDockPolicy();
}

void UserPreferencesService::setColorPalette(ColorPalette v)
{
    // An equal value emits nothing, which also stops two controls bound to each other from
    // looping. Otherwise the member is set before the signals, so a handler reads the new value;
    // the other setters work the same way.
    if (m_colorPalette == v)
        return;
    m_colorPalette = v;
    emit colorPaletteChanged();
    emit changed();
}

void UserPreferencesService::setFontFamily(FontFamily v)
{
    if (m_fontFamily == v)
        return;
    m_fontFamily = v;
    emit fontFamilyChanged();
    emit changed();
}

void UserPreferencesService::setFontSize(FontSize v)
{
    if (m_fontSize == v)
        return;
    m_fontSize = v;
    emit fontSizeChanged();
    emit changed();
}

void UserPreferencesService::setColorScheme(ColorSchemePreference v)
{
    if (m_colorScheme == v)
        return;
    m_colorScheme = v;
    emit colorSchemeChanged();
    emit changed();
}

void UserPreferencesService::setShowMenuBarIcon(bool v)
{
    if (m_showMenuBarIcon == v)
        return;
    m_showMenuBarIcon = v;
    emit showMenuBarIconChanged();
    emit changed();
}

void UserPreferencesService::setShowDockIcon(bool v)
{
    if (m_showDockIcon == v)
        return;
    m_showDockIcon = v;
    emit showDockIconChanged();
    emit changed();
}

void UserPreferencesService::saveColorPalette(ColorPalette palette)
{
    setColorPalette(palette);
    // Written even when the setter returned early, so choosing the current value still creates the
    // key. Directly connected handlers of changed() have run by now and would still find the old
    // text in Defaults.
    m_defaults.setValue(colorPaletteKey, rawValue(palette));
}

void UserPreferencesService::saveFontFamily(FontFamily family)
{
    setFontFamily(family);
    m_defaults.setValue(fontFamilyKey, rawValue(family));
}

void UserPreferencesService::saveFontSize(FontSize size)
{
    setFontSize(size);
    m_defaults.setValue(fontSizeKey, rawValue(size));
}

void UserPreferencesService::saveColorScheme(ColorSchemePreference scheme)
{
    // Applied while m_colorScheme still holds the old value, hence the parameter. By the time
    // changed() is emitted the application palette is already the new one.
    applyAppearance(scheme);
    setColorScheme(scheme);
    m_defaults.setValue(colorSchemeKey, rawValue(scheme));
}

void UserPreferencesService::saveShowDock(bool show)
{
    setShowDockIcon(show);
    m_defaults.setValue(showDockKey, show);
    // Has to follow setShowDockIcon(), because applyDockPolicy() reads the member.
    applyDockPolicy();
}

// Each value that differs emits its own changed(), so a full reset can make views repaint up to
// six times. The defaults are written out as explicit values; no key is removed.
void UserPreferencesService::resetToDefaults()
{
    saveColorPalette(ColorPalette::system);
    saveFontFamily(FontFamily::system);
    saveFontSize(FontSize::medium);
    saveColorScheme(ColorSchemePreference::light);
    setShowMenuBarIcon(true);
    m_defaults.setValue(showMenuBarKey, true);
    saveShowDock(true);
}

QFont UserPreferencesService::fontWithWeight(qreal size, QFont::Weight weight) const
{
    QFont f;
    switch (m_fontFamily) {
    case FontFamily::system:
    case FontFamily::rounded: // no rounded family on the desktop: the sans family stands in
        f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        break;
    case FontFamily::monospaced:
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        break;
    case FontFamily::serif:
        f = QFont(QStringLiteral("serif"));
        f.setStyleHint(QFont::Serif);
        break;
    }
    // Rounds to whole pixels after scaling: 13 at large is 13 × 1.15 = 14.95, so 15, and at small
    // 11.05, so 11. The lower bound of 1 matters because QFont rejects a pixel size of zero or
    // less.
    f.setPixelSize(std::max(1, int(std::lround(size * fontScale(m_fontSize)))));
    f.setWeight(weight);
    return f;
}

QFont UserPreferencesService::getFont(qreal size) const
{
    return fontWithWeight(size, QFont::Normal);
}

QFont UserPreferencesService::getSemiboldFont(qreal size) const
{
    return fontWithWeight(size, QFont::DemiBold);
}

QFont UserPreferencesService::getBoldFont(qreal size) const
{
    return fontWithWeight(size, QFont::Bold);
}

QColor UserPreferencesService::primaryColor(ColorPalette palette, bool dark)
{
    using C = DesignSystem::Color;
    switch (palette) {
    case ColorPalette::system:
    case ColorPalette::blue: return DesignSystem::color(C::blue, dark);
    case ColorPalette::purple: return DesignSystem::color(C::purple, dark);
    case ColorPalette::green: return DesignSystem::color(C::green, dark);
    case ColorPalette::orange: return DesignSystem::color(C::orange, dark);
    case ColorPalette::pink: return DesignSystem::color(C::pink, dark);
    case ColorPalette::indigo: return DesignSystem::color(C::indigo, dark);
    case ColorPalette::teal: return DesignSystem::color(C::teal, dark);
    case ColorPalette::red: return DesignSystem::color(C::red, dark);
    }
    return DesignSystem::color(C::blue, dark);
}

QColor UserPreferencesService::getPrimaryColor() const
{
    return primaryColor(m_colorPalette, isDarkAppearance());
}

bool UserPreferencesService::isDarkAppearance() const
{
    switch (m_colorScheme) {
    case ColorSchemePreference::light: return false;
    case ColorSchemePreference::dark: return true;
    // Asked anew on each call, so the answer follows the desktop even before applyAppearance() has
    // run again.
    case ColorSchemePreference::system: return DesktopAppearance::shared().prefersDark();
    }
    return false;
}

// Emits appearanceApplied() on every call, even when dark is the same as before. Without a
// QGuiApplication, as in a console process, the palette step is skipped but the flag and the
// signal still go ahead.
void UserPreferencesService::applyAppearance(ColorSchemePreference scheme)
{
    const bool dark = scheme == ColorSchemePreference::dark
        || (scheme == ColorSchemePreference::system && DesktopAppearance::shared().prefersDark());
    m_appliedDark = dark;
    // Windows opened later take the application palette too.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setPalette(DesignSystem::palette(dark));
    emit appearanceApplied(dark);
}

void UserPreferencesService::applyDockPolicy()
{
    emit dockPolicyApplied(m_showDockIcon);
}
