#pragma once

#include "support/FakeCloudflareServer.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>

// The Workers area of the fake API: scripts of an account, routes of zones, secrets of scripts and
// tail sessions. install() adds its routes to a FakeCloudflareServer; the store stays with the caller.
class FakeWorkersStore
{
public:
    struct Script
    {
        QString id;
        QString accountId;
        QString createdOn = QStringLiteral("2024-05-01T10:00:00.000000Z");
        QString modifiedOn = QStringLiteral("2024-06-01T12:30:00.000000Z");
        QString usageModel = QStringLiteral("standard");
        QString compatibilityDate = QStringLiteral("2024-05-01");
    };
    struct Route
    {
        QString id;
        QString pattern;
        QString script; // empty: a route without a script
    };
    struct Secret
    {
        QString name;
        QString type = QStringLiteral("secret_text");
    };

    void install(FakeCloudflareServer &server);

    Script &addScript(const QString &accountId, const QString &id);
    Route &addRoute(const QString &zoneId, const QString &pattern, const QString &script);
    void addSecret(const QString &accountId, const QString &script, const QString &name);
    // A few scripts of the account, routes to them from the given zones (by zone id and name) and secrets.
    void seedDemo(const QString &accountId, const QList<QPair<QString, QString>> &zones);
    // Events a running Worker might send over its tail, one JSON text each, for demos.
    static QStringList demoTailEvents();

    QList<Script> scripts;
    QHash<QString, QList<Route>> routesByZone;             // zone id -> routes
    QHash<QString, QList<Secret>> secretsByScript;         // "<account>/<script>" -> secrets
    QHash<QString, QString> secretValues;                  // "<account>/<script>/<name>" -> value
    QStringList openTails;                                 // ids of tails not stopped
    // The address a new tail session answers ("ws://127.0.0.1:<port>/tail/<id>" from a FakeTailServer).
    QString tailURL;
    bool tailWithoutURL = false;

    static QString key(const QString &accountId, const QString &script) { return accountId + '/' + script; }

private:
    int m_nextId = 1;
};
