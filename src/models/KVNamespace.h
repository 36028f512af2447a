#pragma once

#include "models/CloudflareError.h"
#include "models/JsonDecoder.h"
#include "models/ResultInfo.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One Workers KV namespace of an account. Also written back (the screens pass it around as a value).
struct KVNamespace
{
    QString id;
    QString title;
    std::optional<bool> supportsUrlEncoding;

    static constexpr const char *jsonTypeName = "KVNamespace";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static KVNamespace decode(const JsonReader &r);
    // "id", "title" and, when known, "supports_url_encoding".
    QJsonObject toJson() const;
    bool operator==(const KVNamespace &) const = default;
};

size_t qHash(const KVNamespace &ns, size_t seed = 0);

// One key of a namespace as the key listing gives it (the value is read on its own).
//
// "expiration" and "metadata" are read leniently: a value of the wrong kind gives none and the key
// still decodes. An expiration the app cannot read (a text, a fraction, or seconds outside 1 through the end of
// year 9999) is not taken as none: `expirationUnreadable` marks it, so that no write drops it or sends it back.
// `metadata` keeps the value as received (scalars included), as compact JSON within FieldLimits::kvMetadata, so
// that a write can send it back unchanged; a key whose metadata is past that is malformed (left out, counted).
struct KVKey
{
    QString name;
    std::optional<qint64> expiration;
    std::optional<QByteArray> metadata; // compact JSON
    bool expirationUnreadable = false;

    static constexpr const char *jsonTypeName = "KVKey";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static KVKey decode(const JsonReader &r);
    // Identity is the name; equality covers name, expiration and the metadata text.
    bool operator==(const KVKey &other) const
    {
        return name == other.name && expiration == other.expiration &&
               expirationUnreadable == other.expirationUnreadable && metadata == other.metadata;
    }

    // The metadata as a value, to send back; none without metadata.
    std::optional<QJsonValue> metadataValue() const;
    // The indented text of metadata that is an object or a list (keys sorted, integers kept), at most
    // BoundedText::fieldChars; none for anything else. Written only when shown.
    static std::optional<QString> metadataText(const QByteArray &compact);
};

size_t qHash(const KVKey &key, size_t seed = 0);

// "result_info" of a key listing: the cursor of the next page.
struct KVKeysResultInfo
{
    std::optional<qint64> count;
    std::optional<QString> cursor;

    static constexpr const char *jsonTypeName = "KVKeysResultInfo";
    static KVKeysResultInfo decode(const JsonReader &r);
};

// The KV envelopes. Their "messages" are objects in this area and are never read.
struct KVNamespacesResponse
{
    bool success = false;
    std::optional<QList<KVNamespace>> result;
    std::optional<QList<CloudflareError>> errors;
    std::optional<ResultInfo> resultInfo;

    static KVNamespacesResponse decode(const JsonReader &r);
};

struct KVNamespaceResponse
{
    bool success = false;
    std::optional<KVNamespace> result;
    std::optional<QList<CloudflareError>> errors;

    static KVNamespaceResponse decode(const JsonReader &r);
};

struct KVKeysResponse
{
    bool success = false;
    std::optional<QList<KVKey>> result;
    std::optional<QList<CloudflareError>> errors;
    std::optional<KVKeysResultInfo> resultInfo;

    static KVKeysResponse decode(const JsonReader &r);
};

// One page of namespaces with the paging block it came with.
struct KVNamespacesPage
{
    QList<KVNamespace> namespaces;
    std::optional<ResultInfo> resultInfo;
    int leftOut = 0; // items left out for a name past its limit
};

// One page of keys and the cursor of the next one (none, or empty, when this was the last).
struct KVKeysPage
{
    QList<KVKey> keys;
    std::optional<QString> cursor;
    int leftOut = 0; // items left out for a name past its limit
    std::optional<qint64> serverTime; // the answer's Date, in seconds since 1970: the clock its expiries are on
};
