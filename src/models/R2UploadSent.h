#pragma once

#include "models/R2Bucket.h"
#include "platform/Crypto.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>
#include <optional>

// What an R2 upload sent, told as it goes: the bytes handed to the transfer (their count and MD5, taken as
// they pass, with no second pass over the file) and when the upload began. An upload whose answer never came
// is judged by it: made when the bucket's object holds these bytes. The MD5 is computed on a thread of its
// own beside the sending, from the pieces themselves (shared, not copied), at most hashQueueCap behind.
class R2UploadSent
{
public:
    R2UploadSent();
    ~R2UploadSent();
    R2UploadSent(const R2UploadSent &) = delete;
    R2UploadSent &operator=(const R2UploadSent &) = delete;

    // What may wait to be hashed; add() waits for room beyond it, so the hashing lags the sending no further.
    static constexpr qint64 hashQueueCap = 2 * 1024 * 1024;

    // The wall clock just before the request went out.
    void begin(QDateTime now) { m_began = std::move(now); }
    // A piece of the body, as it is handed to the transfer: queued for hashing.
    void add(const QByteArray &piece);

    qint64 bytes() const { return m_bytes; }
    const QDateTime &began() const { return m_began; }
    // The MD5 of the bytes sent, in lower-case hex, once every piece queued is hashed; nothing when OpenSSL
    // could not be loaded.
    std::optional<QByteArray> md5Hex() const;

    // Whether `object` holds the bytes sent: its etag is their MD5; or, where the etag is no MD5 (a multipart
    // upload's, or none), its size is theirs and it was last modified after the upload began, to the second
    // (the API may stamp no finer).
    bool heldBy(const R2Object &object) const;

    // The MD5 an etag carries, in lower-case hex: 32 hex digits, quoted or not, either case (a weak
    // validator's "W/" too). Nothing for any other etag ("<md5>-<parts>" of a multipart upload, say).
    static std::optional<QByteArray> md5OfEtag(const QString &etag);
    // An object's last-modified time as the API writes it (ISO 8601, with or without milliseconds, or an
    // HTTP date); invalid when it reads as neither.
    static QDateTime lastModifiedTime(const QString &text);

private:
    struct Hashing;
    std::unique_ptr<Hashing> m_hashing; // none without OpenSSL
    qint64 m_bytes = 0;
    QDateTime m_began;
};
