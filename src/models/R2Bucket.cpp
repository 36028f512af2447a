/*
 * Reads R2 buckets, objects and their answer envelopes from JSON, and writes and hashes the bucket
 * and object records. An envelope decode pulls in the records below it, the error list and, for
 * listings, the cursor block. Values are matched to fields by position, so reordering a struct in
 * the header means reordering its decode too.
 */
#include "models/R2Bucket.h"

#include "models/ModelHash.h"

R2Bucket R2Bucket::decode(const JsonReader &r)
{
    return {r.text(FieldLimits::bucketNameField), r.optionalText(FieldLimits::bucketCreationDate),
            r.optionalText(FieldLimits::bucketLocation), r.optionalText(FieldLimits::bucketStorageClass)};
}

QJsonObject R2Bucket::toJson() const
{
    return JsonWriter()
        .set("name", name)
        .setIfPresent("creation_date", creationDate)
        .setIfPresent("location", location)
        .setIfPresent("storage_class", storageClass)
        .object();
}

size_t qHash(const R2Bucket &bucket, size_t seed)
{
    ModelHash h(seed);
    h << bucket.name << bucket.creationDate << bucket.location << bucket.storageClass;
    return h.value();
}

R2Object R2Object::decode(const JsonReader &r)
{
    return {r.text(FieldLimits::objectKey), r.number(FieldLimits::objectSize), r.optionalText(FieldLimits::objectEtag),
            r.optionalText(FieldLimits::objectLastModified), r.optionalText(FieldLimits::objectStorageClass)};
}

QJsonObject R2Object::toJson() const
{
    return JsonWriter()
        .set("key", key)
        .setIfPresent("size", size)
        .setIfPresent("etag", etag)
        .setIfPresent("last_modified", lastModified)
        .setIfPresent("storage_class", storageClass)
        .object();
}

size_t qHash(const R2Object &object, size_t seed)
{
    ModelHash h(seed);
    // ModelHash puts a presence marker before an optional value, so an object without a size
    // (false) feeds in something other than an object of size 0 (true, then 0).
    h << object.key << object.size << object.etag << object.lastModified << object.storageClass;
    return h.value();
}

R2BucketsResult R2BucketsResult::decode(const JsonReader &r)
{
    // Bucket listings wrap their list in an object under "buckets", which is why this extra level
    // exists; object listings carry the list directly in "result".
    return {r.optional<QList<R2Bucket>>("buckets")};
}

R2ObjectsResultInfo R2ObjectsResultInfo::decode(const JsonReader &r)
{
    return {r.optionalText(FieldLimits::r2Cursor), r.optional<bool>("is_truncated")};
}

R2BucketsResponse R2BucketsResponse::decode(const JsonReader &r)
{
    return {r.required<bool>("success"), r.optional<R2BucketsResult>("result"),
            CloudflareError::readList(r), r.optional<R2ObjectsResultInfo>("result_info")};
}

R2BucketResponse R2BucketResponse::decode(const JsonReader &r)
{
    return {r.required<bool>("success"), r.optional<R2Bucket>("result"), CloudflareError::readList(r)};
}

R2ObjectsResponse R2ObjectsResponse::decode(const JsonReader &r)
{
    // The cursor and the truncation flag sit beside "result", not in it, so they can be present
    // even when no list was decoded.
    return {r.required<bool>("success"), r.optional<QList<R2Object>>("result"),
            CloudflareError::readList(r), r.optional<R2ObjectsResultInfo>("result_info")};
}
