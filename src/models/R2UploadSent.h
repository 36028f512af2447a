#pragma once

#include "models/R2Bucket.h"
#include "platform/Crypto.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>
#include <optional>

// What an R2 upload sent, told as it goes: the bytes handed to the transfer (their count and MD5, taken as
// they pass, with no second pass over the file) and when the upload began. An upload whose answer never came
// is judged by it: made when the bucket's object holds these bytes.
class R2UploadSent
{
public:
    R2UploadSent();

    // The wall clock just before the request went out.
    void begin(QDateTime now) { m_began = std::move(now); }
    // A piece of the body, as it is handed to the transfer.
    void add(const QByteArray &piece);

    qint64 bytes() const { return m_bytes; }
    const QDateTime &began() const { return m_began; }
    // The MD5 of the bytes sent, in lower-case hex; nothing when OpenSSL could not be loaded.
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
    std::unique_ptr<Crypto::Md5> m_md5;
    qint64 m_bytes = 0;
    QDateTime m_began;
};
