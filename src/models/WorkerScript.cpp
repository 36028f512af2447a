/*
 * Reads scripts, routes, secrets and tail sessions from Workers answers, usually as the "result"
 * that WorkerEnvelope asks for. Each record demands its id or name, and fields declared optional
 * may be missing. Only scripts can be written back to JSON.
 */
#include "models/WorkerScript.h"

#include "models/ModelHash.h"

WorkerScript WorkerScript::decode(const JsonReader &r)
{
    WorkerScript s;
    s.id = r.text(FieldLimits::workerId);
    s.createdOn = r.optionalText(FieldLimits::workerCreatedOn);
    s.modifiedOn = r.optionalText(FieldLimits::workerModifiedOn);
    s.usageModel = r.optionalText(FieldLimits::workerUsageModel);
    s.compatibilityDate = r.optionalText(FieldLimits::workerCompatibilityDate);
    return s;
}

QJsonObject WorkerScript::toJson() const
{
    return JsonWriter()
        .set("id", id)
        .setIfPresent("created_on", createdOn)
        .setIfPresent("modified_on", modifiedOn)
        .setIfPresent("usage_model", usageModel)
        .setIfPresent("compatibility_date", compatibilityDate)
        .object();
}

size_t qHash(const WorkerScript &script, size_t seed)
{
    ModelHash h(seed);
    // Covers every field that == compares, so the same script with a new modifiedOn counts as a
    // different key.
    h << script.id << script.createdOn << script.modifiedOn << script.usageModel << script.compatibilityDate;
    return h.value();
}

WorkerRoute WorkerRoute::decode(const JsonReader &r)
{
    // Filled by position as id, pattern, script; a route without a script is valid and leaves the
    // last one empty.
    return {r.text(FieldLimits::routeId), r.text(FieldLimits::routePattern), r.optionalText(FieldLimits::routeScript)};
}

size_t qHash(const WorkerRoute &route, size_t seed)
{
    ModelHash h(seed);
    h << route.id << route.pattern << route.script;
    return h.value();
}

WorkerSecret WorkerSecret::decode(const JsonReader &r)
{
    return {r.text(FieldLimits::secretNameField), r.text(FieldLimits::secretType)};
}

size_t qHash(const WorkerSecret &secret, size_t seed)
{
    ModelHash h(seed);
    h << secret.name << secret.type;
    return h.value();
}

WorkerTailSession WorkerTailSession::decode(const JsonReader &r)
{
    // The expiry stays text and is not parsed here; it shares its type with url, so swapping them
    // would still compile.
    return {r.text(FieldLimits::tailId), r.optionalText(FieldLimits::tailExpiresAt), r.optionalText(FieldLimits::tailUrl)};
}
