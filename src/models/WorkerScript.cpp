#include "models/WorkerScript.h"

#include "models/ModelHash.h"

WorkerScript WorkerScript::decode(const JsonReader &r)
{
    WorkerScript s;
    s.id = r.required<QString>("id");
    s.createdOn = r.optional<QString>("created_on");
    s.modifiedOn = r.optional<QString>("modified_on");
    s.usageModel = r.optional<QString>("usage_model");
    s.compatibilityDate = r.optional<QString>("compatibility_date");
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
    h << script.id << script.createdOn << script.modifiedOn << script.usageModel << script.compatibilityDate;
    return h.value();
}

WorkerRoute WorkerRoute::decode(const JsonReader &r)
{
    return {r.required<QString>("id"), r.required<QString>("pattern"), r.optional<QString>("script")};
}

size_t qHash(const WorkerRoute &route, size_t seed)
{
    ModelHash h(seed);
    h << route.id << route.pattern << route.script;
    return h.value();
}

WorkerSecret WorkerSecret::decode(const JsonReader &r)
{
    return {r.required<QString>("name"), r.required<QString>("type")};
}

size_t qHash(const WorkerSecret &secret, size_t seed)
{
    ModelHash h(seed);
    h << secret.name << secret.type;
    return h.value();
}

WorkerTailSession WorkerTailSession::decode(const JsonReader &r)
{
    return {r.required<QString>("id"), r.optional<QString>("expires_at"), r.optional<QString>("url")};
}
