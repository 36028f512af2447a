#pragma once

#include <QColor>
#include <QString>

#include <optional>

// How a zone looks in the Sites list: its name split for display, a stable accent colour picked
// from the name, and the colour of its status.
struct DomainParts
{
    std::optional<QString> prefix; // the first label with its dot, when the name has 3+ labels
    QString main;
    bool operator==(const DomainParts &) const = default;
};

class ZoneAppearance
{
public:
    // "x.a.b" -> ("x.", "a.b"); fewer than three labels -> (none, name). Empty labels are dropped.
    static DomainParts splitDomain(const QString &name);
    // Index into blue, indigo, purple, pink, orange, teal, cyan, green, mint: the sum of the name's
    // Unicode scalar values modulo 9.
    static int domainColorIndex(const QString &name);
    static QColor domainColor(const QString &name);
    // The fill of the zone's letter badge: its domain colour, deep enough for the white letter to keep
    // DesignSystem::badgeContrast in either appearance.
    static QColor letterBadgeColor(const QString &name);
    // "active" green, "paused" orange, anything else red (exact comparison).
    static QColor statusColor(const QString &status);
    // Each word capitalised: "active" -> "Active".
    static QString statusTitle(const QString &status);
    // The avatar letter: the first character upper-cased; empty for an empty name.
    static QString initial(const QString &name);
};
