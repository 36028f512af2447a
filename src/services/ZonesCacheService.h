#pragma once

#include "models/Zone.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class Clock;

// Keeps the unfiltered first page of the zones list in one encrypted file ("zones_cache.bin" in the
// app data folder) so the Sites list can show it at once while the API is asked again. The file is
// a 16-byte IV followed by AES-256-CBC/PKCS#7 of the entry's JSON; the key is derived from this
// computer's identity and the app id, so a copied file does not read elsewhere. An entry also carries
// a fingerprint of the token it was loaded with and is served only to that token. Every failure is
// silent: a bad file is deleted and the caller goes to the API.
class ZonesCacheService
{
public:
    static constexpr double freshSeconds = 300.0;
    static constexpr int ivLength = 16;
    static inline const QString cacheFileName = QStringLiteral("zones_cache.bin");
    // The API's limits for what the cache keeps of a zone: a DNS name, an identifier.
    static constexpr qsizetype nameChars = 253;
    static constexpr qsizetype idChars = 32;
    // Inputs of the key: machine id + separator + app id.
    static inline const QString keySeparator = QStringLiteral("|");
    static inline const QString appIdentifier = QStringLiteral("com.marrowby.larkspan");

    struct CachedZones
    {
        std::optional<QString> accountId;
        QList<Zone> zones;
        int totalCount = 0;
        QDateTime cachedAt;
        std::optional<QString> searchQuery;
        QString tokenFingerprint;

        QJsonObject toJson() const;
        // Throws CacheError(decodingFailed) when the object lacks a field or has one of the wrong kind.
        static CachedZones fromJson(const QJsonObject &object);
    };

    struct Page
    {
        QList<Zone> zones;
        int totalCount = 0;
    };

    // Failures of the cipher and parsing steps; they never reach the user.
    class CacheError : public std::exception
    {
    public:
        enum class Kind { encryptionFailed, decryptionFailed, ivGenerationFailed, dataTooShort, decodingFailed };
        explicit CacheError(Kind kind, unsigned long status = 0) : m_kind(kind), m_status(status) {}
        Kind kind() const { return m_kind; }
        unsigned long status() const { return m_status; }
        const char *what() const noexcept override { return "zones cache error"; }

    private:
        Kind m_kind;
        unsigned long m_status;
    };

    static ZonesCacheService &shared();

    // A cache in `directory` (created 0700) with its own clock and machine identity (tests).
    ZonesCacheService(QString directory, const Clock &clock, std::function<QString()> machineIdentifier);

    // Replaces the file with one entry. Silent on failure.
    void saveZones(const QList<Zone> &zones, int totalCount, const std::optional<QString> &accountId,
                   const std::optional<QString> &searchQuery, const QString &token);
    // The entry when it reads, belongs to this token, account and query, and is younger than 300 s.
    // An unreadable file is deleted; another account's, query's or token's entry stays.
    std::optional<Page> loadCachedZones(const std::optional<QString> &accountId,
                                        const std::optional<QString> &searchQuery, const QString &token);
    // Whether loadCachedZones would hit (without deleting anything).
    bool hasValidCache(const std::optional<QString> &accountId, const std::optional<QString> &searchQuery,
                       const QString &token) const;
    // Deletes the file; a missing file is fine.
    void clearCache();
    // Deletes the file when its entry belongs to another token (call when the stored token may have changed).
    void clearIfNotOwnedBy(const QString &token);

    QString filePath() const;

    // First 16 hex digits of SHA-256 of the token.
    static QString tokenFingerprint(const QString &token);

    // The cipher steps, public for tests. Throw CacheError.
    QByteArray derivedKey() const;
    QByteArray encrypt(const QByteArray &plaintext) const;
    QByteArray decrypt(const QByteArray &data) const;

private:
    enum class ReadResult { missing, unreadable, ok };
    ReadResult readEntry(CachedZones &entry) const;
    bool isFresh(const CachedZones &entry) const;

    QString m_directory;
    const Clock &m_clock;
    std::function<QString()> m_machineIdentifier;
};
