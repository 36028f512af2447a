/*
 * Keeps one page of zones in a single encrypted file, for a quick start of the next load. Saving
 * turns an entry into JSON, seals it under a key derived from the machine's identifier and writes
 * it over whatever entry was there; reading goes the same way back and ends as ok, missing or
 * unreadable. An entry is handed out only to the token, account and search it was saved for, and
 * only while fresh. Loading deletes a file it cannot read, while hasValidCache just looks.
 */
#include "services/ZonesCacheService.h"

#include "models/BoundedText.h"

#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/LocalFiles.h"
#include "platform/MachineIdentity.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

// Drops the milliseconds: 10:15:30.900 is written as 10:15:30, so an entry read back looks up to a
// second older than it is.
QString isoSeconds(const QDateTime &date)
{
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

// Absent and null both read as nothing, while an empty string stays a value. The difference
// counts, as loading compares the optionals themselves.
std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw ZonesCacheService::CacheError(ZonesCacheService::CacheError::Kind::decodingFailed);
    return value.toString();
}

// An absent key fails here as a wrong type does; an empty string passes.
QString requiredString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw ZonesCacheService::CacheError(ZonesCacheService::CacheError::Kind::decodingFailed);
    return value.toString();
}

} // namespace

// An unset account or search is left out rather than written as null or empty, and fromJson reads
// the missing key back as unset.
QJsonObject ZonesCacheService::CachedZones::toJson() const
{
    QJsonObject object;
    if (accountId)
        object.insert("accountId", *accountId);
    QJsonArray list;
    for (const Zone &zone : zones)
        list.append(QJsonObject{{"id", zone.id}, {"name", zone.name}, {"status", zone.status}});
    object.insert("zones", list);
    object.insert("totalCount", totalCount);
    object.insert("cachedAt", isoSeconds(cachedAt));
    if (searchQuery)
        object.insert("searchQuery", *searchQuery);
    object.insert("tokenFingerprint", tokenFingerprint);
    return object;
}

// All or nothing: one bad field throws, and readEntry turns that into unreadable, so a half-filled
// entry never reaches a caller.
ZonesCacheService::CachedZones ZonesCacheService::CachedZones::fromJson(const QJsonObject &object)
{
    using Kind = CacheError::Kind;
    CachedZones entry;
    entry.accountId = optionalString(object, "accountId");
    entry.searchQuery = optionalString(object, "searchQuery");

    const QJsonValue zones = object.value("zones");
    if (!zones.isArray())
        throw CacheError(Kind::decodingFailed);
    for (const QJsonValue &item : zones.toArray()) {
        if (!item.isObject())
            throw CacheError(Kind::decodingFailed);
        const QJsonObject zone = item.toObject();
        Zone z;
        z.id = requiredString(zone, "id");
        z.name = requiredString(zone, "name");
        z.status = requiredString(zone, "status");
        entry.zones.append(z);
    }

    const QJsonValue total = object.value("totalCount");
    const double count = total.toDouble(-1);
    // Checked as a double before the cast, since a value outside int's range must not reach it:
    // 3000000000 and 12.5 are refused, 0 is accepted. The type check also refuses a number sent as
    // a string.
    if (!total.isDouble() || count < 0 || count > std::numeric_limits<int>::max() || std::floor(count) != count)
        throw CacheError(Kind::decodingFailed);
    entry.totalCount = int(count);

    entry.cachedAt = QDateTime::fromString(requiredString(object, "cachedAt"), Qt::ISODateWithMs);
    if (!entry.cachedAt.isValid())
        throw CacheError(Kind::decodingFailed);
    entry.tokenFingerprint = requiredString(object, "tokenFingerprint");
    return entry;
}

ZonesCacheService &ZonesCacheService::shared()
{
    // The identifier is passed as a function, so it is asked for when a key is derived, not when
    // the service is made.
    static ZonesCacheService instance(LocalFiles::appDataDir(), Clock::system(),
                                      [] { return MachineIdentity::identifier(); });
    return instance;
}

ZonesCacheService::ZonesCacheService(QString directory, const Clock &clock, std::function<QString()> machineIdentifier)
    : m_directory(std::move(directory)), m_clock(clock), m_machineIdentifier(std::move(machineIdentifier))
{
    QDir().mkpath(m_directory);
    // On a directory the execute permission is what lets the owner reach the files inside.
    QFile::setPermissions(m_directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString ZonesCacheService::filePath() const
{
    return QDir(m_directory).filePath(cacheFileName);
}

// Sixteen hex characters are the first 8 of the digest's 32 bytes: enough to tell whose entry it
// is without writing the token itself.
QString ZonesCacheService::tokenFingerprint(const QString &token)
{
    return QString::fromLatin1(Crypto::sha256(token.toUtf8()).toHex().left(16));
}

// A SHA-256 digest is 32 bytes, just the key length AES-256 takes. Any change to the identifier,
// separator or app identifier gives another key, and files sealed before it no longer open.
QByteArray ZonesCacheService::derivedKey() const
{
    const QString material = m_machineIdentifier() + keySeparator + appIdentifier;
    try {
        return Crypto::sha256(material.toUtf8());
    } catch (const CryptoError &error) {
        throw CacheError(CacheError::Kind::encryptionFailed, error.code());
    }
}

// Each call draws a new IV and puts it in front of the ciphertext, where decrypt() looks for it.
// The IV need not be secret, but without it the first block cannot be recovered.
QByteArray ZonesCacheService::encrypt(const QByteArray &plaintext) const
{
    const QByteArray key = derivedKey();
    QByteArray iv;
    try {
        iv = Crypto::randomBytes(ivLength);
    } catch (const CryptoError &) {
        throw CacheError(CacheError::Kind::ivGenerationFailed);
    }
    try {
        return iv + Crypto::aes256CbcEncrypt(key, iv, plaintext);
    } catch (const CryptoError &error) {
        throw CacheError(CacheError::Kind::encryptionFailed, error.code());
    }
}

QByteArray ZonesCacheService::decrypt(const QByteArray &data) const
{
    // Equal is too short as well: such a file would hold an IV and no ciphertext.
    if (data.size() <= ivLength)
        throw CacheError(CacheError::Kind::dataTooShort);
    const QByteArray key = derivedKey();
    try {
        return Crypto::aes256CbcDecrypt(key, data.left(ivLength), data.mid(ivLength));
    } catch (const CryptoError &error) {
        throw CacheError(CacheError::Kind::decryptionFailed, error.code());
    }
}

void ZonesCacheService::saveZones(const QList<Zone> &zones, int totalCount, const std::optional<QString> &accountId,
                                  const std::optional<QString> &searchQuery, const QString &token)
{
    CachedZones entry;
    entry.accountId = accountId;
    // Only what the list may act on, and a status only as far as a screen shows one: a zone whose name or id is
    // past the API's limit is left out (cut, it would name another zone).
    entry.zones.reserve(zones.size());
    for (const Zone &zone : zones) {
        // A name or id of exactly the limit is kept.
        if (zone.name.size() > nameChars || zone.id.size() > idChars)
            continue;
        Zone kept = zone;
        kept.status = BoundedText::cut(zone.status, BoundedText::fieldChars);
        entry.zones.append(std::move(kept));
    }
    // Stored as given, not lowered for zones left out above, so it can exceed the length of the
    // list. It must not be negative: fromJson would refuse the whole entry on the next read.
    entry.totalCount = totalCount;
    entry.cachedAt = m_clock.now();
    entry.searchQuery = searchQuery;
    entry.tokenFingerprint = tokenFingerprint(token);
    try {
        const QByteArray sealed = encrypt(QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact));
        // Made again because the directory may have been removed since the constructor ran.
        QDir().mkpath(m_directory);
        LocalFiles::writeAtomically(filePath(), sealed);
    } catch (...) {
        // A cache that cannot be written only costs the next load its head start.
    }
}

// Fills `entry` only when it returns ok; otherwise the caller's entry is untouched. Missing is
// kept apart from unreadable because callers delete the file for the latter. Errors from
// decrypting and decoding end here as unreadable and do not reach the caller.
ZonesCacheService::ReadResult ZonesCacheService::readEntry(CachedZones &entry) const
{
    QFile file(filePath());
    if (!file.exists())
        return ReadResult::missing;
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::unreadable;
    const QByteArray data = file.readAll();
    file.close();
    try {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(decrypt(data), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            return ReadResult::unreadable;
        entry = CachedZones::fromJson(document.object());
        return ReadResult::ok;
    } catch (...) {
        return ReadResult::unreadable;
    }
}

bool ZonesCacheService::isFresh(const CachedZones &entry) const
{
    // In seconds with the fraction kept: 90500 ms is 90.5. An age of exactly freshSeconds is
    // already stale.
    const double age = double(entry.cachedAt.msecsTo(m_clock.now())) / 1000.0;
    return age < freshSeconds; // an entry stamped in the future counts as fresh
}

std::optional<ZonesCacheService::Page> ZonesCacheService::loadCachedZones(const std::optional<QString> &accountId,
                                                                          const std::optional<QString> &searchQuery,
                                                                          const QString &token)
{
    CachedZones entry;
    switch (readEntry(entry)) {
    case ReadResult::missing:
        return std::nullopt;
    case ReadResult::unreadable:
        // Removed so that the next load finds no file instead of failing on the same one again.
        clearCache();
        return std::nullopt;
    case ReadResult::ok:
        break;
    }
    // A mismatch leaves the file where it is: an entry saved for a search gives nothing to a load
    // without one, yet still serves that search while fresh.
    if (entry.tokenFingerprint != tokenFingerprint(token) || entry.accountId != accountId
        || entry.searchQuery != searchQuery || !isFresh(entry))
        return std::nullopt;
    return Page{entry.zones, entry.totalCount};
}

bool ZonesCacheService::hasValidCache(const std::optional<QString> &accountId,
                                      const std::optional<QString> &searchQuery, const QString &token) const
{
    CachedZones entry;
    if (readEntry(entry) != ReadResult::ok)
        return false;
    // The same four conditions as in loadCachedZones; they have to change together, or this would
    // promise a page that loading then refuses.
    return entry.tokenFingerprint == tokenFingerprint(token) && entry.accountId == accountId
        && entry.searchQuery == searchQuery && isFresh(entry);
}

void ZonesCacheService::clearCache()
{
    QFile::remove(filePath());
}

void ZonesCacheService::clearIfNotOwnedBy(const QString &token)
{
    CachedZones entry;
    const ReadResult result = readEntry(entry);
    // An unreadable file goes too, since its owner cannot be told. An entry of this token stays
    // even when stale, as age is judged on loading.
    if (result == ReadResult::unreadable || (result == ReadResult::ok && entry.tokenFingerprint != tokenFingerprint(token)))
        clearCache();
}
