#include "models/KVNamespace.h"

#include "models/ModelHash.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "models/BoundedText.h"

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

std::optional<QJsonValue> KVKey::metadataValue() const
{
    if (!metadata)
        return std::nullopt;
    // A scalar is read inside a list: a document is an object or a list.
    const QJsonArray wrapped = QJsonDocument::fromJson("[" + *metadata + "]").array();
    if (wrapped.isEmpty())
        return std::nullopt;
    return wrapped.at(0);
}

std::optional<QString> KVKey::metadataText(const QByteArray &compact)
{
    // The compact text is within FieldLimits::kvMetadata, its bytes and its depth, so the indented one is
    // bounded too; it is cut all the same, as every shown text is.
    const QJsonDocument document = QJsonDocument::fromJson(compact);
    if (!document.isObject() && !document.isArray())
        return std::nullopt;
    // QJsonObject keeps its keys sorted, and numbers that arrived whole are written whole.
    QByteArray text = document.toJson(QJsonDocument::Indented);
    while (text.endsWith('\n'))
        text.chop(1);
    return BoundedText::cut(QString::fromUtf8(text), BoundedText::fieldChars);
}

KVKey KVKey::decode(const JsonReader &r)
{
    KVKey key;
    key.name = r.text(FieldLimits::kvKeyName);
    // The last second of year 9999: past it no date can be shown, nor would the API take it back.
    constexpr qint64 latestExpiration = 253402300799;
    static_assert(FieldLimits::kvExpiration.most == latestExpiration);
    // A text, a fraction or a number out of range.
    key.expiration = r.number(FieldLimits::kvExpiration, &key.expirationUnreadable);
    // Kept as its compact bytes: it is only sent back, and shown written out only when asked.
    if (const auto metadata = r.value(FieldLimits::kvMetadata))
        key.metadata = encodeJsonValue(*metadata);
    return key;
}

size_t qHash(const KVKey &key, size_t seed)
{
    ModelHash h(seed);
    h << key.name << key.expiration << key.expirationUnreadable << key.metadata;
    return h.value();
}

KVKeysResultInfo KVKeysResultInfo::decode(const JsonReader &r)
{
    return {r.number(FieldLimits::kvKeyCount), r.optionalText(FieldLimits::kvCursor)};
}

KVNamespacesResponse KVNamespacesResponse::decode(const JsonReader &r)
{
    return {r.required<bool>("success"), r.optional<QList<KVNamespace>>("result"),
            CloudflareError::readList(r), r.optional<ResultInfo>("result_info")};
}

KVNamespaceResponse KVNamespaceResponse::decode(const JsonReader &r)
{
    return {r.required<bool>("success"), r.optional<KVNamespace>("result"),
            CloudflareError::readList(r)};
}

KVKeysResponse KVKeysResponse::decode(const JsonReader &r)
{
    return {r.required<bool>("success"), r.optional<QList<KVKey>>("result"),
            CloudflareError::readList(r), r.optional<KVKeysResultInfo>("result_info")};
}
