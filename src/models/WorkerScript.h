#pragma once

#include "models/CloudflareError.h"
#include "models/JsonDecoder.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A Worker script of an account; its id is the script's name.
struct WorkerScript
{
    QString id;
    std::optional<QString> createdOn;
    std::optional<QString> modifiedOn;
    std::optional<QString> usageModel;
    std::optional<QString> compatibilityDate;

    static constexpr const char *jsonTypeName = "WorkerScript";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static WorkerScript decode(const JsonReader &r);
    // Same keys; absent fields left out.
    QJsonObject toJson() const;
    bool operator==(const WorkerScript &) const = default;
};
size_t qHash(const WorkerScript &script, size_t seed = 0);

// A route of a zone: a URL pattern bound to a script (or to none).
struct WorkerRoute
{
    QString id;
    QString pattern;
    std::optional<QString> script;

    static constexpr const char *jsonTypeName = "WorkerRoute";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static WorkerRoute decode(const JsonReader &r);
    bool operator==(const WorkerRoute &) const = default;
};
size_t qHash(const WorkerRoute &route, size_t seed = 0);

// A secret binding. The API never returns the value, so there is no field for it.
struct WorkerSecret
{
    QString name;
    QString type;

    static constexpr const char *jsonTypeName = "WorkerSecret";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static WorkerSecret decode(const JsonReader &r);
    bool operator==(const WorkerSecret &) const = default;
};
size_t qHash(const WorkerSecret &secret, size_t seed = 0);

// A live-tail session the API opened.
struct WorkerTailSession
{
    QString id;
    std::optional<QString> expiresAt;
    std::optional<QString> url;

    static constexpr const char *jsonTypeName = "WorkerTailSession";
    static WorkerTailSession decode(const JsonReader &r);
};

// {success, result?, errors?}: the Workers answers read nothing else.
template <typename T>
struct WorkerEnvelope
{
    bool success = false;
    std::optional<T> result;
    std::optional<QList<CloudflareError>> errors;

    static constexpr const char *jsonTypeName = "WorkerEnvelope";
    static WorkerEnvelope decode(const JsonReader &r)
    {
        return {r.required<bool>("success"), r.optional<T>("result"), CloudflareError::readList(r)};
    }
};

using WorkerScriptsResponse = WorkerEnvelope<QList<WorkerScript>>;
using WorkerRoutesResponse = WorkerEnvelope<QList<WorkerRoute>>;
using WorkerRouteResponse = WorkerEnvelope<WorkerRoute>;
using WorkerSecretsResponse = WorkerEnvelope<QList<WorkerSecret>>;
using WorkerTailResponse = WorkerEnvelope<WorkerTailSession>;
