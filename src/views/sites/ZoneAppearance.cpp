/*
 * Derives a zone's display name parts, colours and letter from its name and status text alone.
 * Nothing is stored, so the same name gets the same palette entry each time, while the actual
 * colour is looked up at the call.
 */
#include "views/sites/ZoneAppearance.h"

#include "config/DesignSystem.h"
#include "views/components/StatusTitle.h"

#include <QStringList>

DomainParts ZoneAppearance::splitDomain(const QString &name)
{
    const QStringList labels = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // The name comes back untouched here, empty labels included: "a..b" has two labels and stays
    // "a..b".
    if (labels.size() < 3)
        return {std::nullopt, name};
    return {labels.first() + QLatin1Char('.'), labels.mid(1).join(QLatin1Char('.'))};
}

int ZoneAppearance::domainColorIndex(const QString &name)
{
    qint64 sum = 0;
    // For "a.b" the sum is 97 + 46 + 98 = 241, and 241 % 9 = 7, which is green.
    for (const char32_t scalar : name.toUcs4())
        sum += qint64(scalar);
    return int((sum < 0 ? -sum : sum) % 9);
}

QColor ZoneAppearance::domainColor(const QString &name)
{
    using C = DesignSystem::Color;
    // The size must match the modulo in domainColorIndex, and reordering entries recolours
    // existing zones.
    static const C palette[9] = {C::blue, C::indigo, C::purple, C::pink, C::orange, C::teal, C::cyan, C::green, C::mint};
    return DesignSystem::color(palette[domainColorIndex(name)]);
}

QColor ZoneAppearance::letterBadgeColor(const QString &name)
{
    return DesignSystem::withContrast(domainColor(name), Qt::white);
}

QColor ZoneAppearance::statusColor(const QString &status)
{
    if (status == QLatin1String("active"))
        return DesignSystem::color(DesignSystem::Color::green);
    if (status == QLatin1String("paused"))
        return DesignSystem::color(DesignSystem::Color::orange);
    return DesignSystem::color(DesignSystem::Color::red);
}

QString ZoneAppearance::statusTitle(const QString &status)
{
    return capitalizedWords(status);
}

QString ZoneAppearance::initial(const QString &name)
{
    return name.isEmpty() ? QString() : name.left(1).toUpper();
}
