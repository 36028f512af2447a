/*
 * Fills the generic placeholder page with the symbol, heading, zone sentence and feature list of
 * the Security tab; all of it is handed to the base constructor and no state is kept here.
 */
#include "views/zone/SecurityView.h"

#include "models/HiddenCharacters.h"

SecurityView::SecurityView(const Zone &zone, QWidget *parent)
    : PlaceholderView(QStringLiteral("shield.lefthalf.filled"), QStringLiteral("Security Settings"),
                      QStringLiteral("Protect ") + shownName(zone.name) + QStringLiteral(" with Cloudflare's security tools."),
                      plannedFeatures(), parent)
{
}

// Static because the constructor calls it while preparing the base class arguments, before any
// part of this object exists. It must therefore not come to depend on members. The entries are
// symbol name, title and description, in that order.
QList<PlaceholderFeature> SecurityView::plannedFeatures()
{
    return {
        {QStringLiteral("flame.fill"), QStringLiteral("WAF (Web Application Firewall)"),
         QStringLiteral("Managed and custom firewall rules")},
        {QStringLiteral("bolt.shield.fill"), QStringLiteral("DDoS Protection"),
         QStringLiteral("Automatic volumetric and layer-7 attack mitigation")},
        {QStringLiteral("person.badge.shield.checkmark.fill"), QStringLiteral("Bot Management"),
         QStringLiteral("Detect and block malicious bots")},
        {QStringLiteral("gauge.with.dots.needle.67percent"), QStringLiteral("Rate Limiting"),
         QStringLiteral("Limit request rates to protect your origin")},
        {QStringLiteral("list.bullet.clipboard.fill"), QStringLiteral("Security Events"),
         QStringLiteral("Audit log of security-triggered actions")},
    };
}
