#include "journeys/Journey.h"

#include "config/DesignSystem.h"
#include "services/DNSHistoryService.h"
#include "services/UserPreferencesService.h"
#include "support/FakeCloudflareServerWorkers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

// A zone opened in light and the appearance switched to dark in Settings: the zone's header and the rest
// of the page read light on dark, as they would had the page been opened in dark. Icons, dividers and
// scroll bars given their colours once follow the switch too, both ways.

namespace {

// The colour a label's text shows over `background`.
QColor shownOver(const QColor &text, const QColor &background)
{
    const qreal a = text.alphaF();
    return QColor::fromRgbF(text.redF() * a + background.redF() * (1 - a), text.greenF() * a + background.greenF() * (1 - a),
                            text.blueF() * a + background.blueF() * (1 - a));
}

// Lists the widgets under `root` that fill their background with a light colour (in the dark appearance).
QStringList lightFills(QWidget *root)
{
    QStringList light;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !widget->autoFillBackground())
            continue;
        const QColor fill = widget->palette().color(widget->backgroundRole());
        if (fill.alphaF() < 0.5 || fill.lightness() <= 128)
            continue; // a faint line (a separator) or dark
        QString path;
        for (QWidget *up = widget; up && up != root; up = up->parentWidget())
            path.prepend(QStringLiteral("/%1(%2)").arg(up->objectName(), QString::fromLatin1(up->metaObject()->className())));
        light << QStringLiteral("%1 fills %2").arg(path, fill.name());
    }
    return light;
}

// Sets the appearance back to what it was when the road ends.
class KeepScheme
{
public:
    KeepScheme() : m_scheme(UserPreferencesService::shared().colorScheme()) {}
    ~KeepScheme() { UserPreferencesService::shared().saveColorScheme(m_scheme); }

private:
    ColorSchemePreference m_scheme;
};

} // namespace

TEST_F(Journey, AZoneOpenedInLightReadsInDarkAfterTheSwitch)
{
    KeepScheme keep;
    UserPreferencesService::shared().saveColorScheme(ColorSchemePreference::light);
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString zone = fake.addZone(QStringLiteral("shop.example"), account).id;
    launch();
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
    auto *name = waitFor<QLabel>(QStringLiteral("zoneName"));
    auto *zoneId = waitFor<QLabel>(QStringLiteral("zoneIdLabel"));
    EXPECT_EQ(name->palette().color(QPalette::WindowText), DesignSystem::color(DesignSystem::Color::primaryLabel, false));
    settle();

    clickButton(QStringLiteral("Settings"));
    waitFor(QStringLiteral("settings"));
    clickButton(QStringLiteral("Appearance"));
    clickButton(QStringLiteral("Dark Mode"));
    waitUntil([] { return DesignSystem::isDark(); }, QStringLiteral("the dark appearance"));
    QTest::keyClick(waitFor(QStringLiteral("settings")), Qt::Key_Escape);
    waitUntil([&] { return shown(QStringLiteral("settings")) == nullptr; }, QStringLiteral("Settings to close"));

    // The header's name and "Zone ID" take their dark colours.
    EXPECT_EQ(name->palette().color(QPalette::WindowText), DesignSystem::color(DesignSystem::Color::primaryLabel, true));
    EXPECT_EQ(zoneId->palette().color(QPalette::WindowText), DesignSystem::color(DesignSystem::Color::secondaryLabel, true));
    EXPECT_TRUE(zoneId->text().startsWith(QStringLiteral("Zone ID: "))) << zoneId->text().toStdString();
    EXPECT_TRUE(zoneId->text().endsWith(zone));

    // Nothing on it fills its background light.
    const QStringList light = lightFills(waitFor(QStringLiteral("ManageDomainView")));
    EXPECT_TRUE(light.isEmpty()) << light.join('\n').toStdString();

    // No text on the page, the DNS tab's included, is dark on the dark background.
    const QColor background = DesignSystem::color(DesignSystem::Color::controlBackground, true);
    for (QLabel *label : waitFor(QStringLiteral("ManageDomainView"))->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().trimmed().isEmpty())
            continue;
        const QColor shown = shownOver(label->palette().color(QPalette::WindowText), background);
        EXPECT_GT(shown.lightness() - background.lightness(), 60)
            << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\" reads "
            << shown.name().toStdString();
    }
}

namespace {

const char *const sections[] = {"Dashboard", "Sites/Zones", "Sub Domains", "Automation", "Workers KV", "R2 Storage",
                                "Zero Trust Tunnels", "Workers", "Pages", "History"};

} // namespace

// Each section, shown in light while the appearance switches to dark (as Settings does over it), reads light
// on dark: its texts and its buttons' texts.
TEST_F(Journey, EverySectionShownDuringTheSwitchReadsInDark)
{
    KeepScheme keep;
    auto &preferences = UserPreferencesService::shared();
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZone(QStringLiteral("shop.example"), account);
    DNSHistoryService::shared().record(DNSHistoryEntry::make(QStringLiteral("shop.example"), QStringLiteral("zone-1"),
                                                             DNSHistoryAction::added, QStringLiteral("A"),
                                                             QStringLiteral("www.shop.example")));
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);

    // Text over the darker of the backgrounds it sits on (the window's and the cards') stands out of it.
    const QColor background = DesignSystem::color(DesignSystem::Color::windowBackground, true);
    for (const char *section : sections) {
        preferences.saveColorScheme(ColorSchemePreference::light);
        waitUntil([] { return !DesignSystem::isDark(); }, QStringLiteral("the light appearance"));
        openSection(QString::fromLatin1(section));
        settle();
        preferences.saveColorScheme(ColorSchemePreference::dark);
        waitUntil([] { return DesignSystem::isDark(); }, QStringLiteral("the dark appearance"));
        QCoreApplication::processEvents();
        const QStringList light = lightFills(window());
        EXPECT_TRUE(light.isEmpty()) << section << ":\n" << light.join('\n').toStdString();
        for (QWidget *widget : window()->findChildren<QWidget *>()) {
            auto *label = qobject_cast<QLabel *>(widget);
            auto *button = qobject_cast<QAbstractButton *>(widget);
            const QString text = label ? label->text() : button ? button->text() : QString();
            if (!widget->isVisible() || text.trimmed().isEmpty())
                continue;
            widget->ensurePolished();
            const QColor color = widget->palette().color(label ? QPalette::WindowText : QPalette::ButtonText);
            const QColor shown = shownOver(color, background);
            EXPECT_GT(shown.lightness() - background.lightness(), 30)
                << section << ": " << widget->objectName().toStdString() << " \"" << text.toStdString() << "\" reads "
                << shown.name().toStdString();
        }
    }
}

namespace {

// What `widget` shows on screen: its part of the window, as drawn.
QImage drawnOnScreen(QMainWindow *window, QWidget *widget)
{
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->grab(area).toImage();
}

// The pixel of `image` that stands out most from `background`.
QColor inkOf(const QImage &image, const QColor &background)
{
    QColor ink = background;
    qreal best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (const qreal ratio = DesignSystem::contrast(c, background); ratio > best) {
                best = ratio;
                ink = c;
            }
        }
    return ink;
}

// An icon, its background the image's top-left corner (outside the icon's rounded tile, if it has one).
qreal iconContrast(const QImage &image)
{
    const QColor background = image.pixelColor(0, 0);
    return DesignSystem::contrast(inkOf(image, background), background);
}

QString describe(const QColor &c)
{
    return c.name();
}

// Every scroll bar that shows reads as the appearance shown: its groove dark in dark and light in light, its
// handle standing out of the groove.
void expectScrollBarsOf(QMainWindow *window, bool dark, const char *where, const QString &among = {})
{
    int checked = 0;
    bool amongChecked = among.isEmpty();
    // A screen gone a moment ago is deleted while the bars are drawn: each bar is held by a guard.
    QList<QPointer<QScrollBar>> held;
    for (QScrollBar *bar : window->findChildren<QScrollBar *>())
        held << bar;
    for (const QPointer<QScrollBar> &bar : held) {
        if (!bar || !bar->isVisible() || bar->orientation() != Qt::Vertical || bar->maximum() <= bar->minimum()
            || bar->height() < 4 * bar->width())
            continue;
        bar->setValue(bar->minimum()); // the handle at the top, the groove free below it
        QCoreApplication::processEvents();
        if (!bar)
            continue;
        const QImage image = drawnOnScreen(window, bar);
        const QColor groove = image.pixelColor(image.width() / 2, image.height() - image.width() - 4);
        const QColor handle = image.pixelColor(image.width() / 2, image.width() + 6);
        QString path;
        for (QWidget *up = bar; up && up != window; up = up->parentWidget())
            if (!up->objectName().isEmpty())
                path.prepend(QLatin1Char('/') + up->objectName());
        EXPECT_EQ(groove.lightness() < 128, dark) << where << ": the scroll bar in " << path.toStdString()
                                                  << " has a groove of " << describe(groove).toStdString();
        // 8-bit rounding of a colour picked at exactly 3:1 may land a hair below it.
        EXPECT_GE(DesignSystem::contrast(handle, groove), DesignSystem::badgeContrast - 0.05)
            << where << ": the handle in " << path.toStdString() << " is " << describe(handle).toStdString()
            << " on " << describe(groove).toStdString();
        ++checked;
        amongChecked = amongChecked || path.split(QLatin1Char('/')).contains(among);
    }
    EXPECT_TRUE(amongChecked) << where << ": " << among.toStdString() << " shows no scroll bar";
    QString bars;
    for (QScrollBar *bar : window->findChildren<QScrollBar *>())
        if (bar->isVisible())
            bars += QStringLiteral(" %1 %2x%3 max %4;").arg(bar->parentWidget()->parentWidget()->objectName()).arg(bar->width()).arg(bar->height()).arg(bar->maximum());
    EXPECT_GT(checked, 0) << where << ": no scroll bar to check:" << bars.toStdString();
}

// The sidebar foot's icons (the Settings gear, Logout's door, the account chooser's arrows) stand out of
// what they sit on.
void expectSidebarFootIcons(QMainWindow *window, const char *where)
{
    for (const char *name : {"settingsRowIcon", "logoutRowIcon", "accountMenu"}) {
        auto *icon = window->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_TRUE(icon && icon->isVisible()) << name;
        const qreal contrast = iconContrast(drawnOnScreen(window, icon));
        EXPECT_GE(contrast, 2.0) << where << ": " << name << " reads at " << contrast << ":1";
    }
}

// The Worker page's row dividers are the separator of the appearance shown: a faint line on the box.
void expectDividers(QMainWindow *window, bool dark, const char *where)
{
    const QColor box = DesignSystem::color(DesignSystem::Color::controlBackground, dark);
    const QColor expected = DesignSystem::over(DesignSystem::color(DesignSystem::Color::separator, dark), box);
    int checked = 0;
    for (QWidget *line : window->findChildren<QWidget *>(QStringLiteral("lineDivider"))) {
        if (!line->isVisible() || line->visibleRegion().isEmpty())
            continue;
        const QColor drawn = inkOf(drawnOnScreen(window, line), box);
        EXPECT_LE(std::abs(drawn.lightness() - expected.lightness()), 32)
            << where << ": a divider drawn " << describe(drawn).toStdString() << ", expected about "
            << describe(expected).toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 0) << where << ": no divider to check";
}

} // namespace

namespace {

// A screen open while the appearance switches and what on it must follow.
struct ShownDuringSwitch
{
    const char *section;
    const char *scrolled;   // the list whose scroll bar is checked, if any
    const char *iconButton; // an icon button given its tint once, if any
};

const ShownDuringSwitch shownDuringSwitch[] = {
    {"Sites/Zones", "zonesList", nullptr},
    {"Automation", nullptr, "Refresh IP"},
};

} // namespace

// The Sites list's scroll bar and the Automation screen's tinted icons take each appearance the user
// switches to in Settings while they are shown, from light to dark and back.
TEST_F(Journey, TheSitesScrollBarAndTheAutomationIconsFollowTheSwitchBothWays)
{
    KeepScheme keep;
    UserPreferencesService::shared().saveColorScheme(ColorSchemePreference::light);
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    fake.addZones(40, account, QStringLiteral("shop"));
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    const auto check = [&](const ShownDuringSwitch &screen, bool dark, const std::string &where) {
        if (screen.scrolled)
            expectScrollBarsOf(window(), dark, where.c_str(), QString::fromLatin1(screen.scrolled));
        if (screen.iconButton) {
            QAbstractButton *button = waitForButton(QString::fromLatin1(screen.iconButton));
            const qreal contrast = iconContrast(drawnOnScreen(window(), button));
            EXPECT_GE(contrast, 2.0) << where << ": " << screen.iconButton << " reads at " << contrast << ":1";
        }
    };
    for (const ShownDuringSwitch &screen : shownDuringSwitch) {
        openSection(QString::fromLatin1(screen.section));
        settle();
        check(screen, false, std::string(screen.section) + " in light");
        for (const auto &[scheme, dark] : {std::pair{"Dark Mode", true}, std::pair{"Light Mode", false}}) {
            clickButton(QStringLiteral("Settings"));
            waitFor(QStringLiteral("settings"));
            clickButton(QStringLiteral("Appearance"));
            clickButton(QString::fromLatin1(scheme));
            waitUntil([dark = dark] { return DesignSystem::isDark() == dark; }, QString::fromLatin1(scheme));
            QTest::keyClick(waitFor(QStringLiteral("settings")), Qt::Key_Escape);
            waitUntil([&] { return shown(QStringLiteral("settings")) == nullptr; }, QStringLiteral("Settings to close"));
            settle();
            check(screen, dark, std::string(screen.section) + " after " + scheme);
        }
    }
}

// A Worker page open while the appearance switches: the sidebar foot's icons, the page's row dividers, its
// scroll bar and the menu bar take the new appearance, from light to dark and back.
TEST_F(Journey, TheSwitchRecoloursIconsDividersAndScrollBarsBothWays)
{
    KeepScheme keep;
    UserPreferencesService::shared().saveColorScheme(ColorSchemePreference::light);
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString shop = fake.addZone(QStringLiteral("shop.example"), account).id;
    FakeWorkersStore workers;
    workers.install(fake);
    workers.addScript(account, QStringLiteral("api-gateway"));
    for (int i = 0; i < 12; ++i) {
        workers.addRoute(shop, QStringLiteral("shop.example/api/v%1/*").arg(i), QStringLiteral("api-gateway"));
        workers.addSecret(account, QStringLiteral("api-gateway"), QStringLiteral("SECRET_%1").arg(i));
    }
    const auto switchInSettings = [&](const QString &scheme, bool dark) {
        clickButton(QStringLiteral("Settings"));
        waitFor(QStringLiteral("settings"));
        clickButton(QStringLiteral("Appearance"));
        clickButton(scheme);
        waitUntil([dark] { return DesignSystem::isDark() == dark; }, scheme);
        QTest::keyClick(waitFor(QStringLiteral("settings")), Qt::Key_Escape);
        waitUntil([&] { return shown(QStringLiteral("settings")) == nullptr; }, QStringLiteral("Settings to close"));
        QCoreApplication::processEvents();
    };
    launch();
    openSection(QStringLiteral("Workers"));
    clickRow(waitFor<QAbstractItemView>(QStringLiteral("workersList")), QStringLiteral("api-gateway"));
    // Twelve of each: more than their rows in view, so each list has its scroll bar.
    waitForText(QStringLiteral("shop.example/api/v0/*"));
    waitForText(QStringLiteral("SECRET_0"));
    settle();
    expectSidebarFootIcons(window(), "light");
    expectDividers(window(), false, "light");
    expectScrollBarsOf(window(), false, "light");

    const struct
    {
        const char *scheme;
        bool dark;
    } switches[] = {{"Dark Mode", true}, {"Light Mode", false}};
    for (const auto &s : switches) {
        switchInSettings(QString::fromLatin1(s.scheme), s.dark);
        ASSERT_TRUE(shown(QStringLiteral("scriptTitle"))) << "the Worker page stays open";
        expectSidebarFootIcons(window(), s.scheme);
        expectDividers(window(), s.dark, s.scheme);
        // The menu bar too, drawn by the app's own style.
        const QImage menuBar = drawnOnScreen(window(), window()->menuBar());
        const QColor menuBack = menuBar.pixelColor(menuBar.width() - 4, menuBar.height() / 2);
        EXPECT_EQ(menuBack.lightness() < 128, s.dark) << s.scheme << ": the menu bar is " << describe(menuBack).toStdString();
        expectScrollBarsOf(window(), s.dark, s.scheme);
    }
}
