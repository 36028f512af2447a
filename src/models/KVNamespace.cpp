#include "models/KVNamespace.h"

#include "models/ModelHash.h"

#include <QJsonArray>
#include <QJsonDocument>

KVNamespace KVNamespace::decode(const JsonReader &r)
{
    return {r.text(FieldLimits::namespaceId), r.text(FieldLimits::namespaceTitleField), r.optional<bool>("supports_url_encoding")};
}

QJsonObject KVNamespace::toJson() const
{
    return JsonWriter().set("id", id).set("title", title).setIfPresent("supports_url_encoding", supportsUrlEncoding).object();
}

size_t qHash(const KVNamespace &ns, size_t seed)
{
    ModelHash h(seed);
    h << ns.id << ns.title << ns.supportsUrlEncoding;
    return h.value();
}

std::optional<QString> KVKey::metadataText(const QJsonValue &value)
{
    // QJsonObject keeps its keys sorted, and numbers that arrived whole are written whole.
    QByteArray text;
    if (value.isObject())
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    else if (value.isArray())
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    else
        return std::nullopt;
    while (text.endsWith('\n'))
        text.chop(1);
    return QString::fromUtf8(text);
}

KVKey KVKey::decode(const JsonReader &r)
{
    KVKey key;
    key.name = r.text(FieldLimits::kvKeyName);
    // The last second of year 9999: past it no date can be shown, nor would the API take it back.
    constexpr qint64 latestExpiration = 253402300799;
    try {
        key.expiration = r.optional<qint64>("expiration");
    } catch (const DecodingError &) {
        key.expirationUnreadable = true; // a text, a fraction or a number out of range
    }
    if (key.expiration && (*key.expiration < 1 || *key.expiration > latestExpiration)) {
        key.expiration.reset();
        key.expirationUnreadable = true;
    }
    const QJsonValue metadata = r.object().value(QLatin1StringView("metadata"));
    if (!metadata.isUndefined() && !metadata.isNull()) {
        key.metadata = metadata;
        key.metadataJSON = metadataText(metadata);
    }
    return key;
}

size_t qHash(const KVKey &key, size_t seed)
{
    ModelHash h(seed);
    h << key.name << key.expiration << key.expirationUnreadable << key.metadataJSON;
    return h.value();
}

KVKeysResultInfo KVKeysResultInfo::decode(const JsonReader &r)
{
    return {r.optionalCount("count"), r.optionalText(FieldLimits::kvCursor)};
}

KVNamespacesResponse KVNamespacesResponse::decode(const JsonReader &r)
{
    return {r.required<bool>("success"), r.optional<QList<KVNamespace>>("result"),
            r.optional<QList<CloudflareError>>("errors"), r.optional<ResultInfo>("result_info")};
}

KVNamespaceResponse KVNamespaceResponse::decode(const JsonReader &r)
{
    return {r.required<bool>("success"), r.optional<KVNamespace>("result"),
            r.optional<QList<CloudflareError>>("errors")};
}

KVKeysResponse KVKeysResponse::decode(const JsonReader &r)
{
    return {r.required<bool>("success"), r.optional<QList<KVKey>>("result"),
            r.optional<QList<CloudflareError>>("errors"), r.optional<KVKeysResultInfo>("result_info")};
}
