/*
 * Ties each sidebar section to its raw value, title and icon name, and turns a raw value back into
 * a section. The list from allSidebarItems drives that reverse lookup and also fills the
 * navigation list, so a section left out of it can be neither looked up nor shown. The switches
 * have no default case, which lets a compiler that warns about unhandled enum values point at a
 * section that was added to the enum but not here.
 */
#include "views/shell/SidebarItem.h"

QList<SidebarItem> allSidebarItems()
{
    // The order must stay that of the enum, because SidebarNavList uses int(item) as the row
    // number: kv has the value 4 and is the fifth entry, so it lands on row 4.
    return {SidebarItem::dashboard, SidebarItem::sites, SidebarItem::subDomains, SidebarItem::automation,
            SidebarItem::kv,        SidebarItem::r2,    SidebarItem::tunnels,    SidebarItem::workers,
            SidebarItem::pages,     SidebarItem::history};
}

QString rawValue(SidebarItem item)
{
    switch (item) {
    case SidebarItem::dashboard: return QStringLiteral("dashboard");
    case SidebarItem::sites: return QStringLiteral("sites");
    case SidebarItem::subDomains: return QStringLiteral("subDomains");
    case SidebarItem::automation: return QStringLiteral("automation");
    case SidebarItem::kv: return QStringLiteral("kv");
    case SidebarItem::r2: return QStringLiteral("r2");
    case SidebarItem::tunnels: return QStringLiteral("tunnels");
    case SidebarItem::workers: return QStringLiteral("workers");
    case SidebarItem::pages: return QStringLiteral("pages");
    case SidebarItem::history: return QStringLiteral("history");
    }
    // Reached only by a number outside the enum that was cast to SidebarItem; such a value gives
    // an empty string.
    return {};
}

std::optional<SidebarItem> sidebarItemFromRaw(const QString &raw)
{
    // Compares against rawValue instead of keeping a second table, so both directions agree. "kv"
    // matches at the fifth step, while "KV" or an empty string passes all the entries and yields
    // no section.
    for (SidebarItem item : allSidebarItems())
        if (rawValue(item) == raw)
            return item;
    return std::nullopt;
}

QString sidebarTitle(SidebarItem item)
{
    switch (item) {
    case SidebarItem::dashboard: return QStringLiteral("Dashboard");
    case SidebarItem::sites: return QStringLiteral("Sites/Zones");
    case SidebarItem::subDomains: return QStringLiteral("Sub Domains");
    case SidebarItem::automation: return QStringLiteral("Automation");
    case SidebarItem::kv: return QStringLiteral("Workers KV");
    case SidebarItem::r2: return QStringLiteral("R2 Storage");
    case SidebarItem::tunnels: return QStringLiteral("Zero Trust Tunnels");
    case SidebarItem::workers: return QStringLiteral("Workers");
    case SidebarItem::pages: return QStringLiteral("Pages");
    case SidebarItem::history: return QStringLiteral("History");
    }
    return {};
}

QString sidebarIcon(SidebarItem item)
{
    switch (item) {
    case SidebarItem::dashboard: return QStringLiteral("chart.bar.fill");
    case SidebarItem::sites: return QStringLiteral("globe");
    case SidebarItem::subDomains: return QStringLiteral("link");
    case SidebarItem::automation: return QStringLiteral("gearshape.2.fill");
    case SidebarItem::kv: return QStringLiteral("cylinder.split.1x2");
    case SidebarItem::r2: return QStringLiteral("shippingbox");
    case SidebarItem::tunnels: return QStringLiteral("network.badge.shield.half.filled");
    case SidebarItem::workers: return QStringLiteral("bolt.fill");
    case SidebarItem::pages: return QStringLiteral("doc.text.image");
    case SidebarItem::history: return QStringLiteral("clock.arrow.circlepath");
    }
    return {};
}
