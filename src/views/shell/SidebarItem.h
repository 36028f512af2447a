#pragma once

#include <QList>
#include <QString>

#include <optional>

// The sections of the main window, in sidebar order. Raw values are the case names.
enum class SidebarItem { dashboard, sites, subDomains, automation, kv, r2, tunnels, workers, pages, history };

QList<SidebarItem> allSidebarItems();
QString rawValue(SidebarItem item);
// Exact, case-sensitive match of a raw value.
std::optional<SidebarItem> sidebarItemFromRaw(const QString &raw);
QString sidebarTitle(SidebarItem item);
// Symbol name of the row's icon.
QString sidebarIcon(SidebarItem item);
