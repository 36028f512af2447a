#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The Workers KV part of FakeCloudflareServer: namespaces per account and their keys, served as the API
// does (namespaces by page, 5..100 per page; keys sorted by name, by cursor, limit 10..1000; values as
// raw bytes; multipart writes with expiration or expiration_ttl (at least 60); bulk delete of at most
// 10,000 names). Reached through FakeCloudflareServer::kv().
class FakeKVStore
{
public:
    struct Namespace
    {
        QString id;
        QString accountId;
        QString title;
        bool supportsUrlEncoding = true;
    };

    struct Entry
    {
        QByteArray value;
        std::optional<qint64> expiration;
        std::optional<QJsonValue> metadata; // as the writer sent it
    };

    Namespace &addNamespace(const QString &accountId, const QString &title, const QString &id = {});
    Namespace *findNamespace(const QString &id);
    QList<Namespace> namespaces(const QString &accountId) const;
    bool removeNamespace(const QString &id);

    void put(const QString &namespaceId, const QString &key, const QByteArray &value,
             std::optional<qint64> expiration = std::nullopt, std::optional<QJsonValue> metadata = std::nullopt);
    std::optional<Entry> entry(const QString &namespaceId, const QString &key) const;
    QStringList keys(const QString &namespaceId) const; // sorted
    // Keys "<prefix>0001" … in a namespace, values "value <n>".
    void addGeneratedKeys(const QString &namespaceId, int count, const QString &prefix = QStringLiteral("key-"));

    // The server's clock against this machine's, in seconds: a TTL's expiry is counted from it, and every answer's
    // Date gives it.
    void setClockOffset(qint64 seconds) { m_clockOffset = seconds; }

    // Listings are eventually consistent: while a namespace's listing lags, it serves the keys as they were
    // when it began to lag; writes still land.
    void lagListing(const QString &namespaceId) { m_lagging[namespaceId] = m_entries.value(namespaceId); }
    void catchUpListing(const QString &namespaceId) { m_lagging.remove(namespaceId); }
    // The listing gives this key's "expiration" as `raw` (any JSON value), whatever the key holds.
    void listExpirationAs(const QString &namespaceId, const QString &key, const QJsonValue &raw)
    {
        m_listedExpiration[namespaceId][key] = raw;
    }

    // A few namespaces and keys in the account, for trying the app.
    void seedDemo(const QString &accountId);

private:
    friend class FakeCloudflareServer;
    QList<Namespace> m_namespaces;
    QMap<QString, QMap<QString, Entry>> m_entries; // namespace id -> key -> entry
    quint64 m_counter = 0;
    qint64 m_clockOffset = 0;
    QMap<QString, QMap<QString, Entry>> m_lagging; // namespace id -> the keys its listing still serves
    QMap<QString, QMap<QString, QJsonValue>> m_listedExpiration;
};
