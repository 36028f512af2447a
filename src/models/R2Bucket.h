#pragma once

#include "models/CloudflareError.h"
#include "models/JsonDecoder.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One R2 bucket of an account. Also written back with the same keys (absent fields left out).
struct R2Bucket
{
    QString name;
    std::optional<QString> creationDate;
    std::optional<QString> location;
    std::optional<QString> storageClass;

    static constexpr const char *jsonTypeName = "R2Bucket";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static R2Bucket decode(const JsonReader &r);
    QJsonObject toJson() const;
    const QString &id() const { return name; }
    bool operator==(const R2Bucket &) const = default;
};

size_t qHash(const R2Bucket &bucket, size_t seed = 0);

// One object of a bucket listing. Time stamps stay the text the API sends.
struct R2Object
{
    QString key;
    std::optional<qint64> size;
    std::optional<QString> etag;
    std::optional<QString> lastModified;
    std::optional<QString> storageClass;

    static constexpr const char *jsonTypeName = "R2Object";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static R2Object decode(const JsonReader &r);
    QJsonObject toJson() const;
    const QString &id() const { return key; }
    bool operator==(const R2Object &) const = default;
};

size_t qHash(const R2Object &object, size_t seed = 0);

// The "result" of a bucket listing: an object that holds the list.
struct R2BucketsResult
{
    std::optional<QList<R2Bucket>> buckets;

    static constexpr const char *jsonTypeName = "R2BucketsResult";
    static R2BucketsResult decode(const JsonReader &r);
};

// "result_info" of the two R2 listings: the cursor of the next page and, for objects, whether there is one.
struct R2ObjectsResultInfo
{
    std::optional<QString> cursor;
    std::optional<bool> isTruncated;

    static constexpr const char *jsonTypeName = "R2ObjectsResultInfo";
    static R2ObjectsResultInfo decode(const JsonReader &r);
};

// The R2 envelopes; none of them reads "messages".
struct R2BucketsResponse
{
    bool success = false;
    std::optional<R2BucketsResult> result;
    std::optional<QList<CloudflareError>> errors;
    std::optional<R2ObjectsResultInfo> resultInfo; // the bucket cursor

    static R2BucketsResponse decode(const JsonReader &r);
};

struct R2BucketResponse
{
    bool success = false;
    std::optional<R2Bucket> result;
    std::optional<QList<CloudflareError>> errors;

    static R2BucketResponse decode(const JsonReader &r);
};

struct R2ObjectsResponse
{
    bool success = false;
    std::optional<QList<R2Object>> result;
    std::optional<QList<CloudflareError>> errors;
    std::optional<R2ObjectsResultInfo> resultInfo;

    static R2ObjectsResponse decode(const JsonReader &r);
};

// One page of objects and the cursor of the next page (none when this was the last).
struct R2ObjectsPage
{
    QList<R2Object> objects;
    std::optional<QString> cursor;
    int leftOut = 0; // items left out for a name past its limit
};

// One page of buckets and the cursor of the next page (none or empty when this was the last).
struct R2BucketsPage
{
    QList<R2Bucket> buckets;
    std::optional<QString> cursor;
    int leftOut = 0; // items left out for a name past its limit
};
