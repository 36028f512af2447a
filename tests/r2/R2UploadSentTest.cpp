// How an upload whose answer was lost is judged: by the MD5 of the file sent, while it is as it was sent,
// against the object's etag, or, where the etag is no MD5, by size and a last-modified time after the upload
// began.
#include "models/R2UploadSent.h"
#include "platform/Crypto.h"

#include "support/RunSync.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

TEST(Md5, piecesGiveTheDigestOfTheWholeAndItCanBeReadMidway)
{
    struct Case
    {
        QByteArray data;
        QByteArray hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const Case &c : cases) {
        for (qsizetype cut = 0; cut <= c.data.size(); ++cut) {
            Crypto::Md5 md5;
            md5.add(c.data.left(cut));
            EXPECT_EQ(md5.hex(), QCryptographicHash::hash(c.data.left(cut), QCryptographicHash::Md5).toHex());
            md5.add(c.data.mid(cut));
            EXPECT_EQ(md5.hex(), c.hex) << c.data.constData() << " cut at " << cut;
            EXPECT_EQ(md5.bytes(), c.data.size());
        }
    }
}

TEST(R2UploadSent, anEtagIsAnMd5OnlyAsThirtyTwoHexDigits)
{
    const QByteArray md5 = "5d41402abc4b2a76b9719d911017c592";
    const struct
    {
        const char *etag;
        std::optional<QByteArray> read;
    } cases[] = {
        {"5d41402abc4b2a76b9719d911017c592", md5},
        {"\"5d41402abc4b2a76b9719d911017c592\"", md5},
        {"5D41402ABC4B2A76B9719D911017C592", md5},
        {"W/\"5d41402abc4b2a76b9719d911017c592\"", md5},
        {" 5d41402abc4b2a76b9719d911017c592 ", md5},
        {"5d41402abc4b2a76b9719d911017c592-3", std::nullopt},
        {"\"5d41402abc4b2a76b9719d911017c592-3\"", std::nullopt},
        {"5d41402abc4b2a76b9719d911017c59", std::nullopt},
        {"5d41402abc4b2a76b9719d911017c59z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(R2UploadSent::md5OfEtag(QString::fromLatin1(c.etag)), c.read) << c.etag;
}

// A file of `bytes` last modified long ago, so that any write to it shows in its time.
QString oldFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
        || !file.setFileTime(QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC), QFileDevice::FileModificationTime))
        throw std::runtime_error("could not write the test's file");
    return path;
}

void beginWith(R2UploadSent &sent, const QString &path, const QDateTime &now)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("could not open the test's file");
    sent.begin(now, file);
}

// The digest a verdict needs is read from the file afterwards, and only from the file as it was sent: any
// change to it since (a write of the same size, more bytes, another file in its place, none) gives none.
TEST(R2UploadSent, theDigestIsTheFilesOnlyWhileItIsAsItWasSent)
{
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 % 251);
    const QByteArray md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    const struct
    {
        const char *label;
        std::function<void(const QString &path)> change;
        bool told;
    } cases[] = {
        {"as it was", [](const QString &) {}, true},
        {"other bytes of the same size",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write("!");
         },
         false},
        {"a byte more",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("!");
         },
         false},
        {"another file in its place, the same bytes",
         [&bytes](const QString &path) {
             // Made before the first goes, so it cannot take its place on the disk too.
             const QString copy = path + QStringLiteral(".new");
             oldFile(copy, bytes);
             ASSERT_EQ(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
         },
         false},
        {"removed", [](const QString &path) { QFile::remove(path); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString path = oldFile(dir.filePath(QStringLiteral("sent.bin")), bytes);
        R2UploadSent sent;
        beginWith(sent, path, QDateTime::currentDateTimeUtc());
        c.change(path);
        EXPECT_EQ(runSync(sent.fileMd5()), c.told ? std::optional<QByteArray>(md5) : std::nullopt);
    }
}

// Held by its etag, the file's MD5; or, where the etag is no MD5, by size and a time after the upload began.
// With the file changed since, an MD5 etag tells nothing either way; size and time judge as before.
TEST(R2UploadSent, anObjectHoldsTheBytesSentByItsEtagOrElseBySizeAndTime)
{
    QTemporaryDir dir;
    const QString path = oldFile(dir.filePath(QStringLiteral("hello.txt")), "hello");
    R2UploadSent sent;
    beginWith(sent, path, QDateTime::fromString(QStringLiteral("2026-12-14T22:00:00.500Z"), Qt::ISODateWithMs));
    sent.add("hel");
    sent.add("lo");
    const QString hello = QStringLiteral("5d41402abc4b2a76b9719d911017c592");
    const QString jello = QString::fromLatin1(QCryptographicHash::hash("jello", QCryptographicHash::Md5).toHex());
    const QString after = QStringLiteral("2026-12-14T22:00:01.000Z");
    const struct
    {
        const char *label;
        std::optional<QString> etag;
        std::optional<qint64> size;
        std::optional<QString> lastModified;
        bool held;
    } cases[] = {
        {"its MD5", hello, 5, after, true},
        {"its MD5 quoted, in capitals", '"' + hello.toUpper() + '"', 5, after, true},
        // Other bytes of the same size, written after the upload began: the MD5 decides.
        {"another MD5", jello, 5, after, false},
        {"multipart, written after", hello + QStringLiteral("-2"), 5, after, true},
        {"multipart, written in the same second", hello + QStringLiteral("-2"), 5,
         QStringLiteral("2026-12-14T22:00:00.100Z"), true},
        {"multipart, stamped without milliseconds", hello + QStringLiteral("-2"), 5,
         QStringLiteral("2026-12-14T22:00:00Z"), true},
        {"multipart, written a second before", hello + QStringLiteral("-2"), 5,
         QStringLiteral("2026-12-14T21:59:59.999Z"), false},
        {"multipart, another size", hello + QStringLiteral("-2"), 4, after, false},
        {"no etag, written after", std::nullopt, 5, after, true},
        {"no etag, no time", std::nullopt, 5, std::nullopt, false},
        {"no etag, no size", std::nullopt, std::nullopt, after, false},
        {"no etag, a time that does not read", std::nullopt, 5, QStringLiteral("yesterday"), false},
        {"no etag, an HTTP date after", std::nullopt, 5, QStringLiteral("Mon, 14 Dec 2026 22:00:05 +0000"), true},
    };
    const auto object = [](const auto &c) {
        R2Object o;
        o.key = QStringLiteral("k");
        o.etag = c.etag;
        o.size = c.size;
        o.lastModified = c.lastModified;
        return o;
    };
    for (const auto &c : cases)
        EXPECT_EQ(runSync(sent.heldBy(object(c))), std::optional<bool>(c.held)) << c.label;

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("jello") == 5);
    file.close();
    for (const auto &c : cases) {
        const bool byEtag = c.etag && R2UploadSent::md5OfEtag(*c.etag);
        EXPECT_EQ(runSync(sent.heldBy(object(c))), byEtag ? std::nullopt : std::optional<bool>(c.held))
            << c.label << ", the file changed since";
    }
}

} // namespace
