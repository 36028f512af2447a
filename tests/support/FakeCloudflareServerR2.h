#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The R2 part of FakeCloudflareServer: buckets per account and their objects, served as the API does
// (buckets by cursor, 1..1000 per page, "result": {"buckets": [...]}; objects sorted by key, by cursor,
// with "is_truncated"; object bodies as raw bytes; a bucket that still holds objects cannot be deleted).
// Object keys arrive as one percent-encoded path segment. Reached through FakeCloudflareServer::r2().
class FakeR2Store
{
public:
    struct Bucket
    {
        QString accountId;
        QString name;
        QString creationDate;
        std::optional<QString> location;
        QString storageClass = QStringLiteral("Standard");
    };

    struct Object
    {
        QByteArray body;
        QByteArray contentType;
        QString lastModified; // with milliseconds, as the API writes it
        QString etag;
    };

    Bucket &addBucket(const QString &accountId, const QString &name, std::optional<QString> location = std::nullopt);
    Bucket *findBucket(const QString &accountId, const QString &name);
    QList<Bucket> buckets(const QString &accountId) const; // sorted by name
    bool removeBucket(const QString &accountId, const QString &name);

    void put(const QString &accountId, const QString &bucket, const QString &key, const QByteArray &body,
             const QByteArray &contentType = "application/octet-stream");
    // How objects stored from now on carry their etag: the MD5 of the body in hex as the API writes it, the
    // same in quotes, or as a multipart upload's ("<hex>-<parts>", no MD5 of the body).
    enum class EtagStyle { md5, quotedMd5, multipart };
    void setEtagStyle(EtagStyle style) { m_etagStyle = style; }
    // Stamps an object as last modified at `stamp` (the API's form, "2024-05-01T09:30:00.000Z").
    void setLastModified(const QString &accountId, const QString &bucket, const QString &key, const QString &stamp);
    std::optional<Object> object(const QString &accountId, const QString &bucket, const QString &key) const;
    QStringList keys(const QString &accountId, const QString &bucket) const; // sorted
    // Objects "<prefix>0001" … with a few bytes each.
    void addGeneratedObjects(const QString &accountId, const QString &bucket, int count,
                             const QString &prefix = QStringLiteral("file-"));

    // A few buckets and objects in the account, for trying the app.
    void seedDemo(const QString &accountId);

private:
    friend class FakeCloudflareServer;
    static QString slot(const QString &accountId, const QString &bucket) { return accountId + '/' + bucket; }
    QList<Bucket> m_buckets;
    QMap<QString, QMap<QString, Object>> m_objects; // account/bucket -> key -> object
    quint64 m_counter = 0;
    EtagStyle m_etagStyle = EtagStyle::md5;
};
