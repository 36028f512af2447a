/*
 * Holds R2 buckets and their objects in memory and answers the bucket and object endpoints from
 * them. handleR2 picks the endpoint by the number of path segments, then by method, and works on
 * the store that r2() creates on first use; tests fill and inspect that same store. Buckets sit in
 * one list for all accounts, while objects sit in a map under a slot made from account and bucket
 * name, so adding or removing a bucket has to touch both. Listings are paged by a cursor that
 * encodes the last name served, which relies on names being in ascending order.
 */
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerR2.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

using Response = FakeCloudflareServer::Response;

// Reads the real clock, in UTC with milliseconds; a test that needs a known time sets it with
// setLastModified.
QString stamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QJsonObject bucketJson(const FakeR2Store::Bucket &bucket)
{
    QJsonObject json{{"name", bucket.name}, {"creation_date", bucket.creationDate}, {"storage_class", bucket.storageClass}};
    // A bucket created without a location has no such key in its JSON, rather than an empty one.
    if (bucket.location)
        json.insert("location", *bucket.location);
    return json;
}

QJsonObject objectJson(const QString &key, const FakeR2Store::Object &object)
{
    return {{"key", key},
            {"size", qint64(object.body.size())},
            {"etag", object.etag},
            {"last_modified", object.lastModified},
            {"storage_class", "Standard"},
            {"http_metadata", QJsonObject{{"contentType", QString::fromLatin1(object.contentType)}}}};
}

// The cursor is the last name itself, in the URL alphabet of base64 and without padding, so it
// fits in a query string unescaped: docs becomes ZG9jcw.
QString encodeCursor(const QString &last)
{
    return QString::fromLatin1(last.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Gives nothing when a character lies outside the alphabet, instead of skipping it, so that a
// damaged cursor is refused and doesn't start the listing at a wrong place.
std::optional<QString> decodeCursor(const QString &cursor)
{
    const auto decoded = QByteArray::fromBase64Encoding(cursor.toLatin1(), QByteArray::Base64UrlEncoding |
                                                                               QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return QString::fromUtf8(*decoded);
}

// A missing parameter gives the fallback, but one that is empty, not a number or out of range
// gives nothing, which callers answer with 400. Values are not clamped: with a maximum of 1000,
// 1001 is refused.
std::optional<int> perPage(const FakeCloudflareServer::Request &request, int fallback, int max)
{
    if (!request.hasQuery("per_page"))
        return fallback;
    bool ok = false;
    const int n = request.queryValue("per_page").toInt(&ok);
    if (!ok || n < 1 || n > max)
        return std::nullopt;
    return n;
}

} // namespace

// ---- Store ------------------------------------------------------------------------------------------

FakeR2Store::Bucket &FakeR2Store::addBucket(const QString &accountId, const QString &name, std::optional<QString> location)
{
    // Doesn't check for an existing bucket of that name; the POST route does so before calling.
    Bucket bucket;
    bucket.accountId = accountId;
    bucket.name = name;
    bucket.creationDate = stamp();
    bucket.location = std::move(location);
    m_buckets.append(bucket);
    // Indexing creates an empty object map, so the bucket has its slot before anything is put in
    // it.
    m_objects[slot(accountId, name)];
    return m_buckets.last();
}

// The pointer leads into m_buckets and may dangle once a bucket is added or removed.
FakeR2Store::Bucket *FakeR2Store::findBucket(const QString &accountId, const QString &name)
{
    for (Bucket &bucket : m_buckets) {
        if (bucket.accountId == accountId && bucket.name == name)
            return &bucket;
    }
    return nullptr;
}

QList<FakeR2Store::Bucket> FakeR2Store::buckets(const QString &accountId) const
{
    QList<Bucket> out;
    for (const Bucket &bucket : m_buckets) {
        if (bucket.accountId == accountId)
            out.append(bucket);
    }
    // The listing's cursor compares names, so an unsorted list would make pages skip or repeat
    // buckets.
    std::sort(out.begin(), out.end(), [](const Bucket &a, const Bucket &b) { return a.name < b.name; });
    return out;
}

// Drops the objects along with the bucket, however many there are; the rule that a bucket must be
// empty is kept by the DELETE route. Returns false if there was no such bucket.
bool FakeR2Store::removeBucket(const QString &accountId, const QString &name)
{
    m_objects.remove(slot(accountId, name));
    return m_buckets.removeIf([&](const Bucket &b) { return b.accountId == accountId && b.name == name; }) > 0;
}

void FakeR2Store::put(const QString &accountId, const QString &bucket, const QString &key, const QByteArray &body,
                      const QByteArray &contentType)
{
    const QByteArray md5 = QCryptographicHash::hash(body, QCryptographicHash::Md5);
    QString etag = QString::fromLatin1(md5.toHex());
    // By default the etag is the plain MD5 of the body in hex. The multipart style hashes the raw
    // MD5 bytes again and adds the part count, as S3 does for an upload of one part, so that etag
    // is not the body's MD5.
    if (m_etagStyle == EtagStyle::quotedMd5)
        etag = '"' + etag + '"';
    else if (m_etagStyle == EtagStyle::multipart)
        etag = QString::fromLatin1(QCryptographicHash::hash(md5, QCryptographicHash::Md5).toHex()) + QStringLiteral("-1");
    // Replaces an object already stored under the key, with a new time.
    m_objects[slot(accountId, bucket)][key] = Object{body, contentType, stamp(), etag};
}

// Does nothing if the bucket or the key is unknown, so call it after put, which would set the time
// anew.
void FakeR2Store::setLastModified(const QString &accountId, const QString &bucket, const QString &key,
                                  const QString &stamp)
{
    auto objects = m_objects.find(slot(accountId, bucket));
    if (objects == m_objects.end())
        return;
    if (auto it = objects->find(key); it != objects->end())
        it->lastModified = stamp;
}

std::optional<FakeR2Store::Object> FakeR2Store::object(const QString &accountId, const QString &bucket,
                                                       const QString &key) const
{
    const auto objects = m_objects.constFind(slot(accountId, bucket));
    if (objects == m_objects.constEnd())
        return std::nullopt;
    const auto it = objects->constFind(key);
    if (it == objects->constEnd())
        return std::nullopt;
    return *it;
}

QStringList FakeR2Store::keys(const QString &accountId, const QString &bucket) const
{
    // The object listing pages through these by comparing keys, so they must come in ascending
    // order.
    return m_objects.value(slot(accountId, bucket)).keys();
}

void FakeR2Store::addGeneratedObjects(const QString &accountId, const QString &bucket, int count, const QString &prefix)
{
    // Numbers are padded to four digits so that key order follows number order: 0002 sorts before
    // 0010. Beyond 9999 this ends, as 10000 sorts right after 1000.
    for (int i = 1; i <= count; ++i)
        put(accountId, bucket, prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')),
            "object " + QByteArray::number(i), "text/plain");
}

void FakeR2Store::seedDemo(const QString &accountId)
{
    addBucket(accountId, "assets", QStringLiteral("weur"));
    put(accountId, "assets", "css/site.css", "body { margin: 0; }\n", "text/css");
    put(accountId, "assets", "images/logo.png", QByteArray(2048, '\x89'), "image/png");
    put(accountId, "assets", "index.html", "<!doctype html><title>Home</title>\n", "text/html");
    put(accountId, "assets", "reports/2024/summary.pdf", QByteArray(150000, 'p'), "application/pdf");
    addBucket(accountId, "backups", QStringLiteral("enam"));
    put(accountId, "backups", "db-2024-08-01.sql.gz", QByteArray(3 * 1024 * 1024, 'z'), "application/gzip");
    addBucket(accountId, "media-uploads");
}

// ---- Routes -----------------------------------------------------------------------------------------

FakeR2Store &FakeCloudflareServer::r2()
{
    if (!m_r2)
        m_r2 = std::make_shared<FakeR2Store>();
    return *m_r2;
}

std::optional<FakeCloudflareServer::Response> FakeCloudflareServer::handleR2(const Request &request)
{
    // Returning nothing means that the path doesn't belong to R2, which differs from a 404 for an
    // R2 path without a route.
    const QStringList &s = request.segments;
    if (s.size() < 4 || s[0] != "accounts" || s[2] != "r2" || s[3] != "buckets")
        return std::nullopt;
    FakeR2Store &store = r2();
    const QString accountId = s[1];
    const QByteArray &m = request.method;
    const auto noRoute = [] { return error(404, 7000, "No route for that URI"); };
    const auto noBucket = [] { return error(404, 10006, "The specified bucket does not exist."); };

    if (s.size() == 4) {
        if (m == "GET") {
            const auto size = perPage(request, 20, 1000);
            if (!size)
                return error(400, 10001, "per_page must be between 1 and 1000");
            std::optional<QString> after;
            if (request.hasQuery("cursor") && !request.queryValue("cursor").isEmpty()) {
                after = decodeCursor(request.queryValue("cursor"));
                if (!after)
                    return error(400, 10001, "Invalid cursor");
            }
            QList<FakeR2Store::Bucket> matching;
            // Resumes strictly after the cursor's name, so paging goes on even if that bucket has
            // since been deleted.
            for (const auto &bucket : store.buckets(accountId)) {
                if (!after || bucket.name > *after)
                    matching.append(bucket);
            }
            QJsonArray list;
            // m_overfill makes a page hold more than was asked for, to try clients against that.
            // The cursor ignores it: with a size of 2, an overfill of 1 and buckets a, b and c,
            // the page lists all three but the cursor names b, so c comes again.
            for (qsizetype i = 0; i < matching.size() && i < *size + m_overfill; ++i)
                list.append(bucketJson(matching[i]));
            QJsonObject info{{"per_page", *size}};
            // A cursor is given only if something is left; exactly as many matches as the page
            // size end the listing here.
            if (matching.size() > *size)
                info.insert("cursor", encodeCursor(matching[*size - 1].name));
            return ok(QJsonObject{{"buckets", list}}, info);
        }
        if (m == "POST") {
            const QJsonObject body = request.json();
            const QString name = body.value("name").toString();
            // One character at each end and 1 to 61 between them make 3 to 63 in all, with no
            // hyphen first or last. A missing name reads as empty and is refused too.
            static const QRegularExpression valid("^[a-z0-9][a-z0-9-]{1,61}[a-z0-9]$");
            if (!valid.match(name).hasMatch())
                return error(400, 10005, "The specified bucket name is not valid.");
            if (store.findBucket(accountId, name))
                return error(409, 10004, "The bucket you tried to create already exists, and you own it.");
            std::optional<QString> location;
            if (body.value("locationHint").isString())
                location = body.value("locationHint").toString();
            return ok(bucketJson(store.addBucket(accountId, name, location)));
        }
        return noRoute();
    }

    // Looked up before the method is considered, so any path below an unknown bucket answers that
    // the bucket doesn't exist.
    FakeR2Store::Bucket *bucket = store.findBucket(accountId, s[4]);
    if (!bucket)
        return noBucket();
    // A copy, because removeBucket takes the name by reference and compares it while removing; a
    // reference into the bucket being removed would change or dangle meanwhile.
    const QString name = bucket->name;
    const QString slot = FakeR2Store::slot(accountId, name);

    if (s.size() == 5) {
        if (m == "GET")
            return ok(bucketJson(*bucket));
        if (m == "DELETE") {
            if (!store.m_objects.value(slot).isEmpty())
                return error(409, 10008, "The bucket you tried to delete is not empty.");
            store.removeBucket(accountId, name);
            return ok(QJsonObject());
        }
        return noRoute();
    }

    if (s.size() == 6 && s[5] == "objects" && m == "GET") {
        const auto size = perPage(request, 1000, 1000);
        if (!size)
            return error(400, 10001, "per_page must be between 1 and 1000");
        const QString prefix = request.queryValue("prefix");
        std::optional<QString> after;
        if (request.hasQuery("cursor") && !request.queryValue("cursor").isEmpty()) {
            after = decodeCursor(request.queryValue("cursor"));
            if (!after)
                return error(400, 10001, "Invalid cursor");
        }
        QStringList matching;
        // An empty prefix matches every key. The cursor is applied together with the prefix, so a
        // client has to send the same prefix with each page.
        for (const QString &key : store.keys(accountId, name)) {
            if (key.startsWith(prefix) && (!after || key > *after))
                matching.append(key);
        }
        QJsonArray list;
        // The object can be dereferenced unchecked, as its key has just come from the same store.
        for (qsizetype i = 0; i < matching.size() && i < *size + m_overfill; ++i)
            list.append(objectJson(matching[i], *store.object(accountId, name, matching[i])));
        const bool more = matching.size() > *size;
        QJsonObject info{{"is_truncated", more}, {"per_page", *size}, {"delimiter", "/"}};
        if (more)
            info.insert("cursor", encodeCursor(matching[*size - 1]));
        return ok(list, info);
    }

    if (s.size() == 7 && s[5] == "objects") {
        // The key is a single segment, so a path with more segments falls through to the last
        // noRoute.
        const QString key = s[6];
        if (m == "GET") {
            const auto object = store.object(accountId, name, key);
            if (!object)
                return error(404, 10007, "The specified key does not exist.");
            // Answers with the stored bytes and their content type, not wrapped in JSON by ok()
            // like the other successful answers.
            return Response{200, {}, object->body, object->contentType};
        }
        if (m == "PUT") {
            QByteArray type = request.header("Content-Type");
            if (type.isEmpty())
                type = "application/octet-stream";
            store.put(accountId, name, key, request.body, type);
            // Read back from the store so that the answer carries the etag and time that put has
            // just set.
            return ok(objectJson(key, *store.object(accountId, name, key)));
        }
        if (m == "DELETE") {
            // Succeeds whether or not the key existed, so deleting twice gives the same answer.
            store.m_objects[slot].remove(key);
            return ok(QJsonObject());
        }
        return noRoute();
    }
    return noRoute();
}
