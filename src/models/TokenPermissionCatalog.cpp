/*
 * Holds the fixed texts of the guide to creating an API token: the permission rows for accounts
 * and zones, the permissions that are not needed, the steps and the dashboard page. Each list is a
 * function-local static, built on the first call and then handed out by const reference, so
 * callers share one copy. The rows are made by item(), which gives each a random id; as the lists
 * are built once, an id holds for the whole run but differs in the next.
 */
#include "models/TokenPermissionCatalog.h"

namespace {

// Fills the row by position, in the order of TokenPermissionItem's fields. The highlighted flag
// comes after the note, so a highlighted row must pass a note too, or an explicit empty one.
TokenPermissionItem item(const char *name, const char *level, QStringList features, std::optional<QString> note = {},
                         bool highlighted = false)
{
    return {QUuid::createUuid(), QString::fromUtf8(name), QString::fromUtf8(level), std::move(features), std::move(note),
            highlighted};
}

} // namespace

const QList<TokenPermissionItem> &TokenPermissionCatalog::accountPermissions()
{
    // Row order matters to the texts: the first note speaks of every account-scoped feature
    // "below", so that row must stay on top. The Workers Scripts note also points "below" to
    // Workers Routes, which expects the zone table to follow this one.
    static const QList<TokenPermissionItem> list = {
        item("Account Settings", "Read", {QStringLiteral("Account switching")},
             QStringLiteral("Prerequisite for every account-scoped feature below. Without it, Larkspan can't resolve "
                            "which account KV/R2/Tunnels/Workers/Pages belong to.")),
        item("Account Analytics", "Read", {QStringLiteral("Dashboard")}),
        item("Cloudflare Tunnel", "Edit", {QStringLiteral("Zero Trust Tunnels")},
             QStringLiteral("Cloudflare's picker only offers \"Edit\" for this group. Edit includes read access.")),
        item("Pages", "Edit", {QStringLiteral("Pages")}),
        item("Workers KV Storage", "Edit", {QStringLiteral("Workers KV")}),
        item("Workers R2 Storage", "Edit", {QStringLiteral("R2 Storage")}),
        item("Workers Scripts", "Edit", {QStringLiteral("Workers")},
             QStringLiteral("Covers scripts, secrets, and live tail. Route management needs the separate Zone-level "
                            "\"Workers Routes\" permission below.")),
    };
    return list;
}

const QList<TokenPermissionItem> &TokenPermissionCatalog::zonePermissions()
{
    // The Zone Settings note calls "Zone" above and "SSL and Certificates" below, so these three
    // rows must keep their order. It is also the one highlighted row in either list.
    static const QList<TokenPermissionItem> list = {
        item("Zone", "Edit", {QStringLiteral("Add/delete zones"), QStringLiteral("Zone import")}),
        item("DNS", "Edit", {QStringLiteral("DNS"), QStringLiteral("Sub Domain Manager"), QStringLiteral("Bulk DNS tools")}),
        item("Zone Settings", "Edit", {QStringLiteral("SSL/TLS tab")},
             QStringLiteral("Easy to miss: this is a separate permission group from \"Zone\" above and from \"SSL and "
                            "Certificates\" below. Powers encryption mode, Always Use HTTPS, minimum TLS version, TLS "
                            "1.3, Opportunistic Encryption, Automatic HTTPS Rewrites, and HSTS."),
             true),
        item("SSL and Certificates", "Edit", {QStringLiteral("SSL/TLS tab")},
             QStringLiteral("Powers the Edge Certificates list and Universal SSL on/off.")),
        item("Analytics", "Read", {QStringLiteral("Zone Overview"), QStringLiteral("Zone Analytics")}),
        item("Workers Routes", "Edit", {QStringLiteral("Workers")},
             QStringLiteral("Zone-level, separate from the account-level \"Workers Scripts\" permission above. This is "
                            "what lets the Workers tab manage routes for this zone.")),
    };
    return list;
}

const QStringList &TokenPermissionCatalog::accountPermissionsNotNeeded()
{
    // Name and reason share one string, so the permission name is not available as a separate
    // value.
    static const QStringList list = {
        QStringLiteral("Access: Users. Larkspan never calls any Access/Zero Trust identity endpoint."),
        QStringLiteral("Account SSL and Certificates. Larkspan's SSL/TLS tab only calls zone-scoped certificate "
                       "endpoints, never account-level ones."),
    };
    return list;
}

const QStringList &TokenPermissionCatalog::creationSteps()
{
    // The order is the order in which the user acts, and the strings carry no numbers of their
    // own. The third step refers to the tables "below", so the steps belong above them.
    static const QStringList list = {
        QStringLiteral("Go to your Cloudflare dashboard → My Profile → API Tokens (not Manage Account → API Tokens, "
                       "see below)"),
        QStringLiteral("Click Create Token → Custom token → Get started"),
        QStringLiteral("Under Permissions, add every row from the Account and Zone tables below that matches what "
                       "you'll use"),
        QStringLiteral("Under Account Resources, choose Include → All accounts (or your specific account)"),
        QStringLiteral("Under Zone Resources, choose Include → All zones (or just the ones you need)"),
        QStringLiteral("Click Continue to summary, then Create Token"),
        QStringLiteral("Copy the token and paste it into Larkspan"),
    };
    return list;
}

QString TokenPermissionCatalog::apiTokensUrl()
{
    return QStringLiteral("https://dash.cloudflare.com/profile/api-tokens");
}
