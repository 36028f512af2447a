#include "models/CloudflareError.h"

CloudflareError CloudflareError::decode(const JsonReader &r)
{
    CloudflareError e;
    e.code = r.required<qint64>("code");
    e.message = r.required<QString>("message");
    return e;
}

APIMessage JsonCoder<APIMessage>::decode(const JsonValue &v)
{
    if (v.isString())
        return {v.toString()};
    if (!v.isObject())
        v.failTypeMismatch(typeName());
    return {v.toObject().required<QString>("message")};
}

std::optional<QStringList> APIMessage::readList(const JsonReader &r, const char *key)
{
    const auto messages = r.optional<QList<APIMessage>>(key);
    if (!messages)
        return std::nullopt;
    QStringList texts;
    texts.reserve(messages->size());
    for (const APIMessage &m : *messages)
        texts << m.text;
    return texts;
}
