#pragma once

#include "models/R2Bucket.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <atomic>
#include <chrono>
#include <optional>

class QFile;

// What an R2 upload sent, told as it goes: the file, as it was when the upload began, the bytes handed to the
// transfer (their count) and when the upload began. An upload whose answer never came is judged by it: made
// when the bucket's object holds these bytes. Nothing is hashed while the bytes go out: an answer that came
// needs no digest, and one that did not is judged afterwards from the file, provided it is as it was.
class R2UploadSent
{
public:
    // The file as the system describes it: any write to it, or another file put in its place, changes this.
    struct FileState
    {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileState &) const = default;
    };

    // How long the digest of the file may take before the verdict is left unknown (a stalled disk, say).
    static constexpr std::chrono::seconds digestTimeLimit{60};

    // Just before the request goes out: the wall clock, and `file` (open, not yet read) as it is now.
    void begin(QDateTime now, const QFile &file);
    // A piece of the body, as it is handed to the transfer (on the thread that reads the file).
    void add(const QByteArray &piece) { m_bytes += piece.size(); }

    qint64 bytes() const { return m_bytes; }
    const QDateTime &began() const { return m_began; }

    // The MD5 of the file sent, in lower-case hex, read from it on a worker thread: nothing when the file is no
    // longer as it was when the upload began (checked before and after reading it), cannot be read, or the
    // digest takes longer than digestTimeLimit. The UI goes on meanwhile.
    QCoro::Task<std::optional<QByteArray>> fileMd5() const;

    // Whether `object` holds the bytes sent: its etag is the file's MD5; or, where the etag is no MD5 (a
    // multipart upload's, or none) or OpenSSL could not be loaded, its size is theirs and it was last modified
    // after the upload began, to the second (the API may stamp no finer). Nothing when the etag is an MD5 and
    // the file's cannot be told (it changed since it was sent, say): it may or may not hold them.
    QCoro::Task<std::optional<bool>> heldBy(R2Object object) const;

    // The MD5 an etag carries, in lower-case hex: 32 hex digits, quoted or not, either case (a weak
    // validator's "W/" too). Nothing for any other etag ("<md5>-<parts>" of a multipart upload, say).
    static std::optional<QByteArray> md5OfEtag(const QString &etag);
    // An object's last-modified time as the API writes it (ISO 8601, with or without milliseconds, or an
    // HTTP date); invalid when it reads as neither.
    static QDateTime lastModifiedTime(const QString &text);
    // The state of an open file; size -1 when it cannot be read.
    static FileState stateOf(const QFile &file);

private:
    bool heldBySizeAndTime(const R2Object &object) const;

    std::atomic<qint64> m_bytes = 0;
    QDateTime m_began;
    QString m_path;
    FileState m_file;
};
