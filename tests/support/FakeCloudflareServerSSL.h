#pragma once

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class FakeCloudflareServer;

// The SSL/TLS endpoints of the fake API that are not zone settings (those are built in): a zone's
// certificate packs, its Universal SSL setting and its Certificate Transparency alerting, each with a
// store of its own. Installed on a server with install(); lives as long as that server.
//
//   GET   /zones/<id>/ssl/certificate_packs   (status=all also lists inactive packs)
//   GET   /zones/<id>/ssl/universal/settings
//   PATCH /zones/<id>/ssl/universal/settings  {"enabled": bool}
//   GET   /zones/<id>/ct/alerting
//   PATCH /zones/<id>/ct/alerting             {"enabled": bool, "emails": [..]?}
//
// A zone without stored packs has one universal pack for its apex and wildcard, active, with two
// certificates. Universal SSL starts on, CT alerting off.
class FakeSSLRoutes : public QObject
{
    Q_OBJECT
public:
    struct CTAlerting
    {
        bool enabled = false;
        QStringList emails;
    };

    // Adds the routes to `server` and returns their store (owned by the server).
    static FakeSSLRoutes *install(FakeCloudflareServer &server);

    QJsonArray certificatePacks(const QString &zoneId) const;
    void setCertificatePacks(const QString &zoneId, const QJsonArray &packs);
    bool universalSSLEnabled(const QString &zoneId) const { return m_universal.value(zoneId, true); }
    void setUniversalSSLEnabled(const QString &zoneId, bool enabled) { m_universal.insert(zoneId, enabled); }
    CTAlerting ctAlerting(const QString &zoneId) const { return m_ct.value(zoneId); }
    void setCTAlerting(const QString &zoneId, const CTAlerting &alerting) { m_ct.insert(zoneId, alerting); }

private:
    explicit FakeSSLRoutes(FakeCloudflareServer &server);

    FakeCloudflareServer &m_server;
    QHash<QString, QJsonArray> m_packs;
    QHash<QString, bool> m_universal;
    QHash<QString, CTAlerting> m_ct;
};
