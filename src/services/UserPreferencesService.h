#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class Defaults;

// Accent colour of buttons, links, badges and highlights.
enum class ColorPalette { system, blue, purple, green, orange, pink, indigo, teal, red };
// Design of every text drawn through the font operations.
enum class FontFamily { system, rounded, monospaced, serif };
// Scale applied to every size passed to the font operations.
enum class FontSize { small, medium, large, extraLarge };
// Light, dark or the desktop's appearance for the whole application.
enum class ColorSchemePreference { system, light, dark };

// Raw values (stored in the defaults) and lookups; a lookup of anything else gives nullopt.
QString rawValue(ColorPalette v);
QString rawValue(FontFamily v);
QString rawValue(FontSize v);
QString rawValue(ColorSchemePreference v);
std::optional<ColorPalette> colorPaletteFromRaw(const QString &raw);
std::optional<FontFamily> fontFamilyFromRaw(const QString &raw);
std::optional<FontSize> fontSizeFromRaw(const QString &raw);
std::optional<ColorSchemePreference> colorSchemeFromRaw(const QString &raw);
QList<ColorPalette> allColorPalettes();
QList<FontFamily> allFontFamilies();
QList<FontSize> allFontSizes();
QList<ColorSchemePreference> allColorSchemes();
qreal fontScale(FontSize size);

// The user's appearance and visibility choices: read once at creation, saved one value at a time.
// Every screen takes its fonts and accent colour from here and repaints on `changed()`.
class UserPreferencesService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ColorPalette colorPalette READ colorPalette WRITE setColorPalette NOTIFY colorPaletteChanged)
    Q_PROPERTY(FontFamily fontFamily READ fontFamily WRITE setFontFamily NOTIFY fontFamilyChanged)
    Q_PROPERTY(FontSize fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(ColorSchemePreference colorScheme READ colorScheme WRITE setColorScheme NOTIFY colorSchemeChanged)
    Q_PROPERTY(bool showMenuBarIcon READ showMenuBarIcon WRITE setShowMenuBarIcon NOTIFY showMenuBarIconChanged)
    Q_PROPERTY(bool showDockIcon READ showDockIcon WRITE setShowDockIcon NOTIFY showDockIconChanged)

public:
    static inline const QString colorPaletteKey = QStringLiteral("com.larkspan.preferences.colorPalette");
    static inline const QString fontFamilyKey = QStringLiteral("com.larkspan.preferences.fontFamily");
    static inline const QString fontSizeKey = QStringLiteral("com.larkspan.preferences.fontSize");
    static inline const QString colorSchemeKey = QStringLiteral("com.larkspan.preferences.colorScheme");
    static inline const QString showMenuBarKey = QStringLiteral("com.larkspan.preferences.showMenuBar");
    static inline const QString showDockKey = QStringLiteral("com.larkspan.preferences.showDock");

    // The app's one instance (over Defaults::shared()); made on first use.
    static UserPreferencesService &shared();

    // Reads the six values from `defaults` and applies the colour scheme and the taskbar policy.
    explicit UserPreferencesService(Defaults &defaults, QObject *parent = nullptr);

    ColorPalette colorPalette() const { return m_colorPalette; }
    FontFamily fontFamily() const { return m_fontFamily; }
    FontSize fontSize() const { return m_fontSize; }
    ColorSchemePreference colorScheme() const { return m_colorScheme; }
    bool showMenuBarIcon() const { return m_showMenuBarIcon; }
    bool showDockIcon() const { return m_showDockIcon; }

    // In-memory only: nothing is written and nothing applied.
    void setColorPalette(ColorPalette v);
    void setFontFamily(FontFamily v);
    void setFontSize(FontSize v);
    void setColorScheme(ColorSchemePreference v);
    void setShowMenuBarIcon(bool v);
    void setShowDockIcon(bool v);

    void saveColorPalette(ColorPalette palette);
    void saveFontFamily(FontFamily family);
    void saveFontSize(FontSize size);
    // Applies the scheme to the application first, then stores it.
    void saveColorScheme(ColorSchemePreference scheme);
    // Stores the flag, then applies the taskbar policy.
    void saveShowDock(bool show);
    void resetToDefaults();

    // Fonts of `size` logical pixels times the font-size scale, in the chosen family's design.
    QFont getFont(qreal size) const;
    QFont getSemiboldFont(qreal size) const;
    QFont getBoldFont(qreal size) const;
    QFont fontWithWeight(qreal size, QFont::Weight weight) const;
    // The accent colour of the chosen palette (system and blue give the same blue).
    QColor getPrimaryColor() const;
    static QColor primaryColor(ColorPalette palette, bool dark);

    // Whether the effective appearance is dark (the scheme, with `system` resolved by the desktop).
    bool isDarkAppearance() const;

signals:
    void colorPaletteChanged();
    void fontFamilyChanged();
    void fontSizeChanged();
    void colorSchemeChanged();
    void showMenuBarIconChanged();
    void showDockIconChanged();
    // Any of the above, or the desktop's own scheme changed while following it: views repaint.
    void changed();
    // The effective appearance was applied to the application (dark or light).
    void appearanceApplied(bool dark);
    // The taskbar policy was applied: the shell shows or hides the main window's taskbar entry.
    void dockPolicyApplied(bool showInTaskbar);

private:
    void applyAppearance(ColorSchemePreference scheme);
    void applyDockPolicy();

    Defaults &m_defaults;
    ColorPalette m_colorPalette = ColorPalette::system;
    FontFamily m_fontFamily = FontFamily::system;
    FontSize m_fontSize = FontSize::medium;
    ColorSchemePreference m_colorScheme = ColorSchemePreference::light;
    bool m_showMenuBarIcon = true;
    bool m_showDockIcon = true;
    bool m_appliedDark = false;
};
