#include "journeys/Journey.h"

#include "config/DesignSystem.h"
#include "services/DNSHistoryService.h"
#include "services/UserPreferencesService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

// A zone opened in light and the appearance switched to dark in Settings: the zone's header and the rest
// of the page read light on dark, as they would had the page been opened in dark.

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

const char *const sections[] = {"Dashboard", "Sites/Zones", "Sub Domain", "Automation", "Workers KV", "R2 Storage",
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
