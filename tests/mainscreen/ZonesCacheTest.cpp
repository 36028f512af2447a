/*
 * Checks the encrypted zone cache from the bottom up: digest and cipher first, then the machine
 * identifier, then the cache service and the key it derives. The cache tests share a fixture with
 * a temporary folder, a hand-moved clock and a machine name read through a callback, so a test can
 * age an entry or change the identity at will. Zones go through saveZones into a single encrypted
 * file and come back through loadCachedZones. Two kinds of miss are kept apart: a readable entry
 * that does not fit the request stays on disk, while a file that cannot be read is deleted by the
 * load.
 */
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/MachineIdentity.h"
#include "services/ZonesCacheService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// fromHex skips characters that are not hex digits instead of failing, so a typing slip gives a
// wrong or shorter value and no error here.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

TEST(CryptoTest, Sha256MatchesKnownDigests)
{
    EXPECT_EQ(Crypto::sha256("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Crypto::sha256("").toHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(CryptoTest, AesCbcMatchesNistVectorAndRoundTrips)
{
    // NIST SP 800-38A F.2.5, first block; PKCS#7 adds one more block.
    const QByteArray key = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray iv = hex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plain = hex("6bc1bee22e409f96e93d7e117393172a");
    const QByteArray sealed = Crypto::aes256CbcEncrypt(key, iv, plain);
    ASSERT_EQ(sealed.size(), 32);
    // Only the first block is compared, because the published vector has no padding block.
    EXPECT_EQ(sealed.left(16).toHex(), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
    EXPECT_EQ(Crypto::aes256CbcDecrypt(key, iv, sealed), plain);

    // The lengths sit around the block size: 0 and 1 byte seal to 16 bytes, 16 to 32, and 1000 to
    // 1008. Padding is always added, also to a full block.
    for (const QByteArray &text : {QByteArray(), QByteArray("x"), QByteArray(16, 'a'), QByteArray(1000, 'z')})
        EXPECT_EQ(Crypto::aes256CbcDecrypt(key, iv, Crypto::aes256CbcEncrypt(key, iv, text)), text);
}

TEST(CryptoTest, FailuresThrowInsteadOfReturningGarbage)
{
    const QByteArray key = Crypto::randomBytes(32);
    const QByteArray iv = Crypto::randomBytes(16);
    // These 34 bytes are padded to 48, three blocks.
    const QByteArray sealed = Crypto::aes256CbcEncrypt(key, iv, "some secret text that spans blocks");
    QByteArray otherKey = key;
    // XOR with a value other than zero always changes the byte, so the key stays wrong whatever
    // the loop writes into the second byte.
    otherKey[0] = char(otherKey[0] ^ 0x55);
    // A wrong key almost always fails the padding check; retry a few keys to avoid a 1-in-256 fluke.
    int failures = 0;
    for (int i = 0; i < 4; ++i) {
        otherKey[1] = char(i);
        try {
            // If a wrong key happens to give valid padding, nothing is thrown and the pass is
            // simply not counted.
            Crypto::aes256CbcDecrypt(otherKey, iv, sealed);
        } catch (const CryptoError &error) {
            EXPECT_EQ(error.operation(), CryptoError::Operation::decrypt);
            ++failures;
        }
    }
    // One of the four keys may pass by chance. Two doing so has odds of about 6 in 65,536.
    EXPECT_GE(failures, 3);
    // 45 of the 48 bytes are left, which is not a whole number of blocks.
    EXPECT_THROW(Crypto::aes256CbcDecrypt(key, iv, sealed.left(sealed.size() - 3)), CryptoError);
    // 16 bytes would be a valid AES-128 key, but this function takes only 32.
    EXPECT_THROW(Crypto::aes256CbcEncrypt(key.left(16), iv, "x"), CryptoError);
    EXPECT_THROW(Crypto::aes256CbcEncrypt(key, iv.left(8), "x"), CryptoError);
    EXPECT_EQ(Crypto::randomBytes(16).size(), 16);
    EXPECT_NE(Crypto::randomBytes(16), Crypto::randomBytes(16));
}

TEST(MachineIdentityTest, TakesTheFirstSourceThatHasAValue)
{
    QTemporaryDir dir;
    // Writes a file into the temporary folder and returns its path, ready for the lists of sources
    // below.
    const auto write = [&](const QString &name, const QByteArray &content) {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    };
    // The expected values have no line break, so the identifier has to trim what it reads.
    const QString systemd = write("machine-id", "0123456789abcdef0123456789abcdef\n");
    const QString dbus = write("dbus-machine-id", "fedcba9876543210fedcba9876543210\n");
    const QString empty = write("empty", "  \n");
    // Only the path is made; no file is ever created there.
    const QString missing = dir.filePath("missing");

    struct Case
    {
        QStringList files;
        QString host;
        QString expected;
    };
    // Files are tried in order. A missing or blank one passes on to the next, then to the host
    // name, and a blank host name leaves the fallback "larkspan".
    const QList<Case> cases = {
        {{systemd, dbus}, "host", "0123456789abcdef0123456789abcdef"},
        {{missing, dbus}, "host", "fedcba9876543210fedcba9876543210"},
        {{empty, dbus}, "host", "fedcba9876543210fedcba9876543210"},
        {{missing, empty}, "workstation", "workstation"},
        {{missing}, "", "larkspan"},
        {{}, "   ", "larkspan"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MachineIdentity::identifier(c.files, c.host, "larkspan"), c.expected) << c.files.join(",").toStdString();
}

// Members are initialized in the order declared, and that order matters: the directory needs the
// root, and the cache needs the directory and the clock.
class ZonesCacheTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString directory = QDir(root.path()).filePath("Larkspan");
    // Starts at 1,700,000,000 seconds after the epoch, which the round trip test relies on for its
    // expected time stamp.
    ManualClock clock;
    QString machine = "machine-A";
    // The callback reads the member at each call, so a test that assigns a new machine name
    // changes the identity of this same cache object.
    ZonesCacheService cache{directory, clock, [this] { return machine; }};

    // The third name is not ASCII, so the round trip also covers text encoding.
    const QList<Zone> zones = {{"z1", "alpha.com", "active"}, {"z2", "beta.org", "pending"}, {"z3", "ü.de", "paused"}};
    const QString token = "token-one";

    bool fileExists() const { return QFile::exists(cache.filePath()); }
    QByteArray fileBytes() const
    {
        QFile file(cache.filePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // WriteOnly truncates, so nothing of an earlier file remains. The QFile is closed on return,
    // and its bytes are on disk before the cache reads them.
    void writeFile(const QByteArray &bytes)
    {
        QFile file(cache.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(ZonesCacheTest, RoundTripKeepsZonesOrderAndTotalAndProtectsTheFile)
{
    // The total differs on purpose from the three zones passed, which shows that it is stored and
    // not counted from the list.
    cache.saveZones(zones, 1234, QString("acc-A"), std::nullopt, token);
    ASSERT_TRUE(fileExists());
    const auto hit = cache.loadCachedZones(QString("acc-A"), std::nullopt, token);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->zones, zones);
    EXPECT_EQ(hit->totalCount, 1234);
    EXPECT_TRUE(cache.hasValidCache(QString("acc-A"), std::nullopt, token));

    // Only the owner may read the file and enter the folder.
    const auto filePermissions = QFileInfo(cache.filePath()).permissions();
    EXPECT_TRUE(filePermissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // In Qt's flags the group bits are 0x0070 and the others' bits 0x0007. The mask leaves out the
    // bits for the current user, which Qt reports separately.
    EXPECT_EQ(int(filePermissions & 0x00FF), 0) << "no group or other access";
    EXPECT_FALSE(filePermissions.testFlag(QFileDevice::ExeOwner));
    const auto folderPermissions = QFileInfo(directory).permissions();
    EXPECT_TRUE(folderPermissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    EXPECT_EQ(int(folderPermissions & 0x00FF), 0) << "no group or other access";

    // The file is an IV and whole cipher blocks; the zone names are not readable in it.
    const QByteArray bytes = fileBytes();
    EXPECT_GT(bytes.size(), 16);
    EXPECT_EQ((bytes.size() - 16) % 16, 0);
    EXPECT_FALSE(bytes.contains("alpha.com"));

    // The plaintext is the compact JSON of the entry with the token's fingerprint only.
    const QJsonObject entry = QJsonDocument::fromJson(cache.decrypt(bytes)).object();
    EXPECT_EQ(entry.value("accountId").toString(), "acc-A");
    // A query that was not given is left out of the JSON rather than written as null.
    EXPECT_FALSE(entry.contains("searchQuery"));
    // This is the clock's 1,700,000,000 seconds as UTC.
    EXPECT_EQ(entry.value("cachedAt").toString(), "2023-11-14T22:13:20Z");
    EXPECT_EQ(entry.value("tokenFingerprint").toString(), ZonesCacheService::tokenFingerprint(token));
    EXPECT_EQ(ZonesCacheService::tokenFingerprint(token).size(), 16);
    EXPECT_FALSE(cache.decrypt(bytes).contains(token.toUtf8()));
}

TEST_F(ZonesCacheTest, MismatchedOrStaleEntriesMissAndKeepTheFile)
{
    struct Case
    {
        const char *what;
        std::optional<QString> savedAccount;
        std::optional<QString> loadAccount;
        std::optional<QString> loadQuery;
        QString loadToken;
        // Added to the clock after the save. A negative age puts the present before the stamp.
        qint64 ageMs;
        bool hit;
    };
    // The limit is exclusive: an age of 299,999 ms still hits and 300,000 ms misses. Account,
    // query and token must each match as well, and a missing account matches only a missing
    // account.
    const QList<Case> cases = {
        {"same account, fresh", QString("A"), QString("A"), std::nullopt, "token-one", 0, true},
        {"just under 300 s", QString("A"), QString("A"), std::nullopt, "token-one", 299'999, true},
        {"future stamp counts as fresh", QString("A"), QString("A"), std::nullopt, "token-one", -60'000, true},
        {"no account both sides", std::nullopt, std::nullopt, std::nullopt, "token-one", 1000, true},
        {"300 s old", QString("A"), QString("A"), std::nullopt, "token-one", 300'000, false},
        {"other account", QString("A"), QString("B"), std::nullopt, "token-one", 0, false},
        {"saved for all, asked for one", std::nullopt, QString("A"), std::nullopt, "token-one", 0, false},
        {"saved for one, asked for all", QString("A"), std::nullopt, std::nullopt, "token-one", 0, false},
        {"with a query", QString("A"), QString("A"), QString("alp"), "token-one", 0, false},
        {"empty query is not no query", QString("A"), QString("A"), QString(""), "token-one", 0, false},
        {"foreign token", QString("A"), QString("A"), std::nullopt, "token-two", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Advances add up, so the clock is set back for each case. Otherwise the ages of earlier
        // cases would count too.
        clock.set(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
        cache.saveZones(zones, 3, c.savedAccount, std::nullopt, token);
        clock.advance(c.ageMs);
        const auto result = cache.loadCachedZones(c.loadAccount, c.loadQuery, c.loadToken);
        EXPECT_EQ(result.has_value(), c.hit);
        EXPECT_EQ(cache.hasValidCache(c.loadAccount, c.loadQuery, c.loadToken), c.hit);
        // Holds for the misses as well: the entry may still fit another request.
        EXPECT_TRUE(fileExists());
    }
}

TEST_F(ZonesCacheTest, UnreadableFilesMissAndAreDeleted)
{
    // Sealed with the cache's own key, so decryption succeeds and the load has to reject the
    // content itself.
    const auto sealedJson = [&](const QByteArray &json) { return cache.encrypt(json); };
    struct Case
    {
        const char *what;
        // A function, so that the bytes are made inside the loop, under the trace of their own
        // case.
        std::function<QByteArray()> bytes;
    };
    // The 160 random bytes are an IV and nine whole blocks, so their length is acceptable and the
    // padding or the JSON has to give them away.
    const QList<Case> cases = {
        {"empty file", [] { return QByteArray(); }},
        {"exactly 16 bytes", [] { return QByteArray(16, 'x'); }},
        {"random bytes", [] { return Crypto::randomBytes(160); }},
        {"not whole blocks", [&] { return sealedJson("{}").left(40); }},
        {"not JSON", [&] { return sealedJson("not json at all"); }},
        {"JSON without totalCount",
         [&] { return sealedJson(R"({"zones":[],"cachedAt":"2023-11-14T22:13:20Z","tokenFingerprint":"x"})"); }},
        {"zone without status",
         [&] {
             return sealedJson(R"({"zones":[{"id":"a","name":"b"}],"totalCount":1,"cachedAt":"2023-11-14T22:13:20Z","tokenFingerprint":"x"})");
         }},
        {"fractional total",
         [&] {
             return sealedJson(R"({"zones":[],"totalCount":1.5,"cachedAt":"2023-11-14T22:13:20Z","tokenFingerprint":"x"})");
         }},
        {"written on another machine",
         [&] {
             // Same folder and clock but another machine name, hence another key. The entry itself
             // is complete, so only the key can cause the miss.
             ZonesCacheService other(directory, clock, [] { return QStringLiteral("machine-B"); });
             return other.encrypt(QJsonDocument(ZonesCacheService::CachedZones{std::nullopt, zones, 3, clock.now(),
                                                                                 std::nullopt, "x"}
                                                    .toJson())
                                      .toJson(QJsonDocument::Compact));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.bytes());
        // The check has to come before the load, because the load deletes the file.
        EXPECT_FALSE(cache.hasValidCache(std::nullopt, std::nullopt, token));
        EXPECT_TRUE(fileExists()) << "a check alone deletes nothing";
        EXPECT_FALSE(cache.loadCachedZones(std::nullopt, std::nullopt, token).has_value());
        EXPECT_FALSE(fileExists());
    }
}

TEST_F(ZonesCacheTest, ChangedMachineIdentityMakesTheOldFileUnreadable)
{
    cache.saveZones(zones, 3, std::nullopt, std::nullopt, token);
    // The file stays as it was. Only the key derived from the machine name changes.
    machine = "renamed-host";
    EXPECT_FALSE(cache.loadCachedZones(std::nullopt, std::nullopt, token));
    EXPECT_FALSE(fileExists());
}

TEST_F(ZonesCacheTest, EverySaveReplacesTheEntryWithAFreshIV)
{
    cache.saveZones(zones, 3, QString("A"), std::nullopt, token);
    const QByteArray first = fileBytes();
    // Same arguments and an unmoved clock, so the two files can differ only through the IV.
    cache.saveZones(zones, 3, QString("A"), std::nullopt, token);
    const QByteArray second = fileBytes();
    EXPECT_NE(first.left(16), second.left(16));
    EXPECT_NE(first, second);

    cache.saveZones({zones[0]}, 1, QString("B"), std::nullopt, token);
    // The file holds one entry, so saving for B has replaced A. This miss keeps the file, which
    // lets the next load hit.
    EXPECT_FALSE(cache.loadCachedZones(QString("A"), std::nullopt, token));
    const auto hit = cache.loadCachedZones(QString("B"), std::nullopt, token);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->zones, QList<Zone>{zones[0]});
}

TEST_F(ZonesCacheTest, ClearingWorksWithAndWithoutAFile)
{
    // Nothing has been saved yet: clearing without a file must pass quietly.
    cache.clearCache();
    EXPECT_FALSE(fileExists());
    cache.saveZones(zones, 3, std::nullopt, std::nullopt, token);
    // The token that saved the entry keeps it, while any other token, as below, removes it.
    cache.clearIfNotOwnedBy(token);
    EXPECT_TRUE(fileExists());
    cache.clearIfNotOwnedBy("another-token");
    EXPECT_FALSE(fileExists());
    cache.saveZones(zones, 3, std::nullopt, std::nullopt, token);
    cache.clearCache();
    EXPECT_FALSE(fileExists());
}

TEST(ZonesCacheKeyTest, KeyIsSha256OfMachineSeparatorAndAppId)
{
    ManualClock clock;
    QTemporaryDir dir;
    ZonesCacheService cache(dir.path(), clock, [] { return QStringLiteral("0123abcd"); });
    // The digest is 32 bytes, just the key length AES-256 needs. A change to the separator, the
    // app id or their order would make every existing cache file unreadable.
    EXPECT_EQ(cache.derivedKey(), Crypto::sha256("0123abcd|com.marrowby.larkspan"));
}

} // namespace
