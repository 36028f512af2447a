// How an upload whose answer was lost is judged: by the MD5 of the bytes sent against the object's etag, or,
// where the etag is no MD5, by size and a last-modified time after the upload began.
#include "models/R2UploadSent.h"
#include "platform/Crypto.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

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

// The digest is taken on its own thread: pieces far beyond what may wait for it, added as fast as they come
// (and one changed by its sender afterwards, as a buffer is reused), give the digest of the bytes as sent.
TEST(R2UploadSent, theDigestBesideTheSendingIsOfEveryByteInOrder)
{
    R2UploadSent sent;
    QCryptographicHash whole(QCryptographicHash::Md5);
    QByteArray piece(256 * 1024, Qt::Uninitialized);
    for (int i = 0; i < 40; ++i) {
        piece.fill(char('a' + i % 26));
        piece[i] = '!';
        sent.add(piece);
        whole.addData(piece);
    }
    EXPECT_EQ(sent.md5Hex(), whole.result().toHex());
    EXPECT_EQ(sent.bytes(), 40 * piece.size());
    sent.add("more");
    whole.addData("more");
    EXPECT_EQ(sent.md5Hex(), whole.result().toHex());
}

TEST(R2UploadSent, anObjectHoldsTheBytesSentByItsEtagOrElseBySizeAndTime)
{
    R2UploadSent sent;
    sent.begin(QDateTime::fromString(QStringLiteral("2026-12-14T22:00:00.500Z"), Qt::ISODateWithMs));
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
    for (const auto &c : cases) {
        R2Object object;
        object.key = QStringLiteral("k");
        object.etag = c.etag;
        object.size = c.size;
        object.lastModified = c.lastModified;
        EXPECT_EQ(sent.heldBy(object), c.held) << c.label;
    }
}

} // namespace
