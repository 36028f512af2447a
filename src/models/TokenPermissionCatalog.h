#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One permission row of the token guide.
struct TokenPermissionItem
{
    QUuid id;
    QString name;
    QString level; // "Read" or "Edit"
    QStringList features;
    std::optional<QString> note;
    bool highlighted = false;
};

// The fixed content of the token permissions guide.
struct TokenPermissionCatalog
{
    static const QList<TokenPermissionItem> &accountPermissions();
    static const QList<TokenPermissionItem> &zonePermissions();
    static const QStringList &accountPermissionsNotNeeded();
    static const QStringList &creationSteps();
    // The dashboard page where user API tokens are made.
    static QString apiTokensUrl();
};
