/*
 * Checks how user preferences travel between the stored defaults, the service's properties and the
 * look of the application. Stored raw strings are read when a service is built, with a fallback
 * for what is not recognised; the save methods write them back, while the plain setters change
 * only the live object. Further tests cover the reset, the fonts, the primary colour and the round
 * trip of each enum through its raw text. The defaults store and the application palette outlive a
 * single test, so the fixture cleans up both.
 */
#include "services/UserPreferencesService.h"

#include "config/DesignSystem.h"
#include "platform/Defaults.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Serves both the cleanup and the reset test, so a preference missing here would leak between
// tests and its reset would go unchecked.
const QStringList allKeys = {UserPreferencesService::colorPaletteKey, UserPreferencesService::fontFamilyKey,
                             UserPreferencesService::fontSizeKey,     UserPreferencesService::colorSchemeKey,
                             UserPreferencesService::showMenuBarKey,  UserPreferencesService::showDockKey};

class UserPreferencesServiceTest : public ::testing::Test
{
protected:
    // Clearing before as well as after keeps a test independent of values stored by tests outside
    // this fixture.
    void SetUp() override { clear(); }
    void TearDown() override
    {
        clear();
        // Building a service or saving a scheme can leave the whole application dark, so the light
        // palette is put back for the next test.
        QGuiApplication::setPalette(DesignSystem::palette(false));
    }
    // Removes the keys instead of storing default values, because an absent key is itself a case
    // the service must handle.
    static void clear()
    {
        for (const QString &key : allKeys)
            Defaults::shared().remove(key);
    }
};

// One row stores at most one key yet lists the expected value of all six preferences, so a bad
// value that disturbed a neighbouring preference would show.
struct ReadCase
{
    const char *name;
    QString key;
    QVariant stored; // invalid: key absent
    ColorPalette palette;
    FontFamily family;
    FontSize size;
    ColorSchemePreference scheme;
    bool menuBar;
    bool dock;
};

// Matching is exact: "Blue" with a capital and " teal" with a leading space both fall back to the
// system palette. For the colour scheme the fallback is light, not system, so "Dark" gives light
// while "system" is kept as a choice of its own. A list stored where a string belongs counts as
// unknown too: the font size becomes medium even though the list holds "large".
TEST_F(UserPreferencesServiceTest, ReadsStoredValuesWithFallbacks)
{
    using P = ColorPalette;
    using F = FontFamily;
    using S = FontSize;
    using CS = ColorSchemePreference;
    const auto &U = UserPreferencesService::colorPaletteKey;
    const ReadCase cases[] = {
        {"nothing stored", U, {}, P::system, F::system, S::medium, CS::light, true, true},
        {"palette purple", U, QStringLiteral("purple"), P::purple, F::system, S::medium, CS::light, true, true},
        {"palette unknown", U, QStringLiteral("magenta"), P::system, F::system, S::medium, CS::light, true, true},
        {"palette wrong case", U, QStringLiteral("Blue"), P::system, F::system, S::medium, CS::light, true, true},
        {"palette padded", U, QStringLiteral(" teal"), P::system, F::system, S::medium, CS::light, true, true},
        {"family serif", UserPreferencesService::fontFamilyKey, QStringLiteral("serif"), P::system, F::serif, S::medium,
         CS::light, true, true},
        {"family unknown", UserPreferencesService::fontFamilyKey, QStringLiteral("comic"), P::system, F::system, S::medium,
         CS::light, true, true},
        {"size extraLarge", UserPreferencesService::fontSizeKey, QStringLiteral("extraLarge"), P::system, F::system,
         S::extraLarge, CS::light, true, true},
        {"size unknown", UserPreferencesService::fontSizeKey, QStringLiteral("huge"), P::system, F::system, S::medium,
         CS::light, true, true},
        {"size not a string", UserPreferencesService::fontSizeKey, QStringList{QStringLiteral("large")}, P::system,
         F::system, S::medium, CS::light, true, true},
        {"scheme dark", UserPreferencesService::colorSchemeKey, QStringLiteral("dark"), P::system, F::system, S::medium,
         CS::dark, true, true},
        {"scheme Dark (capital)", UserPreferencesService::colorSchemeKey, QStringLiteral("Dark"), P::system, F::system,
         S::medium, CS::light, true, true},
        {"scheme system", UserPreferencesService::colorSchemeKey, QStringLiteral("system"), P::system, F::system,
         S::medium, CS::system, true, true},
        {"menu bar off", UserPreferencesService::showMenuBarKey, false, P::system, F::system, S::medium, CS::light, false,
         true},
        {"dock off", UserPreferencesService::showDockKey, false, P::system, F::system, S::medium, CS::light, true, false},
        {"dock on", UserPreferencesService::showDockKey, true, P::system, F::system, S::medium, CS::light, true, true},
    };
    for (const ReadCase &c : cases) {
        clear();
        // An invalid QVariant means the key stays absent; storing it would test something else.
        if (c.stored.isValid())
            Defaults::shared().setValue(c.key, c.stored);
        // Built only after the value is stored, and anew for each row, so nothing carries over
        // from the row before.
        UserPreferencesService prefs(Defaults::shared());
        EXPECT_EQ(prefs.colorPalette(), c.palette) << c.name;
        EXPECT_EQ(prefs.fontFamily(), c.family) << c.name;
        EXPECT_EQ(prefs.fontSize(), c.size) << c.name;
        EXPECT_EQ(prefs.colorScheme(), c.scheme) << c.name;
        EXPECT_EQ(prefs.showMenuBarIcon(), c.menuBar) << c.name;
        EXPECT_EQ(prefs.showDockIcon(), c.dock) << c.name;
    }
}

// The inner scope ends the first service before the second is built, so the second can only get
// its values from the defaults.
TEST_F(UserPreferencesServiceTest, SavesWriteRawValuesAndSurviveANewInstance)
{
    {
        UserPreferencesService prefs(Defaults::shared());
        prefs.saveColorPalette(ColorPalette::orange);
        prefs.saveFontFamily(FontFamily::monospaced);
        prefs.saveFontSize(FontSize::large);
        prefs.saveColorScheme(ColorSchemePreference::dark);
        prefs.saveShowDock(false);
    }
    // The raw text is checked as well as the round trip, since renaming a value consistently in
    // both directions would still lose what users have already stored.
    EXPECT_EQ(Defaults::shared().stringValue(UserPreferencesService::colorPaletteKey), QStringLiteral("orange"));
    EXPECT_EQ(Defaults::shared().stringValue(UserPreferencesService::fontSizeKey), QStringLiteral("large"));
    UserPreferencesService again(Defaults::shared());
    EXPECT_EQ(again.colorPalette(), ColorPalette::orange);
    EXPECT_EQ(again.fontFamily(), FontFamily::monospaced);
    EXPECT_EQ(again.fontSize(), FontSize::large);
    EXPECT_EQ(again.colorScheme(), ColorSchemePreference::dark);
    EXPECT_FALSE(again.showDockIcon());
}

// Starts from values that differ from the defaults, so each check on the service below proves a
// change made by the reset.
TEST_F(UserPreferencesServiceTest, ResetWritesEveryKeyAndEndsLightWithBothIcons)
{
    UserPreferencesService prefs(Defaults::shared());
    prefs.saveColorPalette(ColorPalette::red);
    prefs.saveFontSize(FontSize::small);
    prefs.saveColorScheme(ColorSchemePreference::dark);
    prefs.saveShowDock(false);
    // The setter leaves the store alone, so the menu bar key is still absent here and its presence
    // afterwards comes from the reset.
    prefs.setShowMenuBarIcon(false);
    // Attached after saveShowDock(false), so the count covers the reset alone.
    QSignalSpy dock(&prefs, &UserPreferencesService::dockPolicyApplied);

    prefs.resetToDefaults();

    // A reset stores the defaults explicitly; it does not merely remove the keys.
    for (const QString &key : allKeys)
        EXPECT_TRUE(Defaults::shared().contains(key)) << key.toStdString();
    EXPECT_EQ(Defaults::shared().stringValue(UserPreferencesService::colorSchemeKey), QStringLiteral("light"));
    EXPECT_TRUE(Defaults::shared().boolValue(UserPreferencesService::showMenuBarKey));
    EXPECT_TRUE(Defaults::shared().boolValue(UserPreferencesService::showDockKey));
    EXPECT_EQ(prefs.colorPalette(), ColorPalette::system);
    EXPECT_EQ(prefs.fontSize(), FontSize::medium);
    EXPECT_TRUE(prefs.showMenuBarIcon());
    EXPECT_TRUE(prefs.showDockIcon());
    // The dock policy is applied once, with true for a visible icon.
    ASSERT_EQ(dock.count(), 1);
    EXPECT_TRUE(dock.at(0).at(0).toBool());
    EXPECT_FALSE(DesignSystem::isDark());
}

// Setters announce a change without storing it; keeping it across a restart takes the matching
// save method.
TEST_F(UserPreferencesServiceTest, SettingAPropertyDirectlyWritesNothing)
{
    UserPreferencesService prefs(Defaults::shared());
    QSignalSpy changed(&prefs, &UserPreferencesService::changed);
    prefs.setShowMenuBarIcon(false);
    prefs.setColorPalette(ColorPalette::green);
    // One signal for each of the two setters, both of which move away from the default.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(Defaults::shared().contains(UserPreferencesService::showMenuBarKey));
    EXPECT_FALSE(Defaults::shared().contains(UserPreferencesService::colorPaletteKey));
}

// The size preference scales the requested pixel size, and the three weights come from separate
// getters.
TEST_F(UserPreferencesServiceTest, FontsScaleBySizeAndFollowTheFamily)
{
    UserPreferencesService prefs(Defaults::shared());
    const struct
    {
        FontSize size;
        // Whole pixels are expected: a request of 10 gives 9 at small and 13 at extra large.
        int px; // for a request of 10
    } scales[] = {{FontSize::small, 9}, {FontSize::medium, 10}, {FontSize::large, 12}, {FontSize::extraLarge, 13}};
    for (const auto &s : scales) {
        prefs.setFontSize(s.size);
        EXPECT_EQ(prefs.getFont(10).pixelSize(), s.px) << rawValue(s.size).toStdString();
    }
    prefs.setFontSize(FontSize::medium);
    EXPECT_EQ(prefs.getFont(14).weight(), QFont::Normal);
    EXPECT_EQ(prefs.getSemiboldFont(14).weight(), QFont::DemiBold);
    EXPECT_EQ(prefs.getBoldFont(14).weight(), QFont::Bold);

    // What the user sees of a monospaced font: narrow and wide glyphs take the same room. Qt's own
    // fixed-pitch flag is false for some monospaced fonts (Noto Sans Mono), so it is not asked.
    prefs.setFontFamily(FontFamily::monospaced);
    // Ten narrow letters against ten wide ones: in a proportional font the two widths would be far
    // apart.
    const QFontMetricsF mono(prefs.getFont(12));
    EXPECT_DOUBLE_EQ(mono.horizontalAdvance(QStringLiteral("iiiiiiiiii")), mono.horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
    EXPECT_DOUBLE_EQ(mono.horizontalAdvance(QStringLiteral("1")), mono.horizontalAdvance(QStringLiteral("M")));
    prefs.setFontFamily(FontFamily::rounded); // no rounded family: the sans one stands in
    prefs.setFontFamily(FontFamily::system);
    // Resolved through QFontInfo, which reports the family really used and not the one asked for,
    // so the comparison below holds on machines with different fonts.
    const QString sans = QFontInfo(prefs.getFont(12)).family();
    prefs.setFontFamily(FontFamily::rounded);
    EXPECT_EQ(QFontInfo(prefs.getFont(12)).family(), sans);
}

// System and blue are separate stored choices that share one colour; red guards against a getter
// that ignores the palette.
TEST_F(UserPreferencesServiceTest, PrimaryColourFollowsThePaletteAndSystemIsBlue)
{
    UserPreferencesService prefs(Defaults::shared());
    prefs.setColorPalette(ColorPalette::system);
    const QColor system = prefs.getPrimaryColor();
    prefs.setColorPalette(ColorPalette::blue);
    EXPECT_EQ(prefs.getPrimaryColor(), system);
    prefs.setColorPalette(ColorPalette::red);
    EXPECT_NE(prefs.getPrimaryColor(), system);
}

// The scheme takes effect in two ways: on construction, from the stored value, and on each save.
// Going dark, light, dark shows that a save works in both directions.
TEST_F(UserPreferencesServiceTest, ColourSchemeAppliesTheApplicationPalette)
{
    // Must be stored before the service is built, as the first check makes no further call on it.
    Defaults::shared().setValue(UserPreferencesService::colorSchemeKey, QStringLiteral("dark"));
    UserPreferencesService prefs(Defaults::shared());
    EXPECT_TRUE(DesignSystem::isDark());
    prefs.saveColorScheme(ColorSchemePreference::light);
    EXPECT_FALSE(DesignSystem::isDark());
    prefs.saveColorScheme(ColorSchemePreference::dark);
    EXPECT_TRUE(DesignSystem::isDark());
}

// Walks the lists of all values, so a value added to a list but not to both conversions fails
// here.
TEST(UserPreferencesRawValues, RoundTripEveryCase)
{
    for (ColorPalette v : allColorPalettes())
        EXPECT_EQ(colorPaletteFromRaw(rawValue(v)), v);
    for (FontFamily v : allFontFamilies())
        EXPECT_EQ(fontFamilyFromRaw(rawValue(v)), v);
    for (FontSize v : allFontSizes())
        EXPECT_EQ(fontSizeFromRaw(rawValue(v)), v);
    for (ColorSchemePreference v : allColorSchemes())
        EXPECT_EQ(colorSchemeFromRaw(rawValue(v)), v);
    // The loops cannot notice a palette left out of the list, so its length is pinned; adding or
    // removing one means changing this number.
    EXPECT_EQ(allColorPalettes().size(), 9);
}

} // namespace
