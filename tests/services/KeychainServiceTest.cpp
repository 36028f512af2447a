/*
 * Checks how KeychainService loads, saves, migrates and deletes the API token, with an in-memory
 * store in place of the system keyring. A bootstrap reads the item of the current service, then
 * the legacy one if the first gives no usable token, and keeps the result as a cached copy; a
 * token found only under the legacy service is moved over afterwards. A flag in Defaults remembers
 * that a token was saved, which lets the service tell an empty keyring from one that gives no
 * answer. The service's state is static, so every test in the fixture starts by resetting it
 * together with the store and the flag.
 */
#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "platform/MemorySecretStore.h"
#include "services/KeychainService.h"
#include "support/RunSync.h"

#include <QTest>

#include <chrono>
#include <cstring>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A stored item is addressed by service and account. Both services use the same account name, so
// only the service tells a current token from a legacy one.
const QString current = QString::fromLatin1(KeychainService::serviceName);
const QString legacy = QString::fromLatin1(KeychainService::legacyServiceName);
const QString account = QString::fromLatin1(KeychainService::accountName);
// This key lives in Defaults and not in the secret store, so it can still be read when the keyring
// gives nothing.
const QString flag = QString::fromLatin1(KeychainService::tokenExistsKey);

class KeychainServiceTest : public ::testing::Test
{
protected:
    // Also called in the middle of tests that run several scenarios, so it has to give a complete
    // fresh start: a new store with zero counts, no cached token and no flag.
    void SetUp() override
    {
        store = std::make_shared<MemorySecretStore>();
        KeychainService::useStoreForTesting(store);
        KeychainService::resetForTesting();
        Defaults::shared().remove(flag);
    }

    void TearDown() override
    {
        KeychainService::resetForTesting();
        Defaults::shared().remove(flag);
    }

    // A missing key also reads as false here, so tests that must tell an absent flag from a stored
    // false ask flagPresent() too.
    static bool flagIsTrue() { return Defaults::shared().value(flag).toBool(); }
    static bool flagPresent() { return Defaults::shared().contains(flag); }

    std::shared_ptr<MemorySecretStore> store;
};

// Takes the tasks by value so that the coroutine owns them until it ends. Awaiting them one after
// the other does not serialise the work, because a QCoro task starts running when it is created.
QCoro::Task<> awaitAll(QCoro::Task<> a, QCoro::Task<> b, QCoro::Task<> c)
{
    co_await a;
    co_await b;
    co_await c;
}

} // namespace

TEST_F(KeychainServiceTest, ConcurrentBootstrapCallersShareOneRead)
{
    store->put(current, account, "tok-123");
    // Keeps the first read open while the second and third callers arrive; with an instant answer
    // there would be nothing to share.
    store->setDelay(30ms);

    auto first = KeychainService::bootstrapIfNeeded();
    auto second = KeychainService::bootstrapIfNeeded();
    auto third = KeychainService::bootstrapIfNeeded();
    EXPECT_FALSE(KeychainService::didBootstrap());
    runSync(awaitAll(std::move(first), std::move(second), std::move(third)));

    // The current item was found, so the legacy one is not looked up and one read serves all three
    // callers.
    EXPECT_EQ(store->reads(), 1);
    EXPECT_TRUE(KeychainService::didBootstrap());
    EXPECT_EQ(KeychainService::cachedToken(), QString("tok-123"));
    EXPECT_TRUE(flagIsTrue());

    // Later callers return at once without touching the store.
    store->put(current, account, "changed-meanwhile");
    runSync(KeychainService::bootstrapIfNeeded());
    EXPECT_EQ(store->reads(), 1);
    EXPECT_EQ(KeychainService::cachedToken(), QString("tok-123"));
}

// One start state and the outcome expected from a bootstrap. In the two item fields nullopt means
// nothing is stored, which differs from an item stored with empty content.
struct BootstrapCase
{
    const char *name;
    std::optional<QByteArray> currentItem;
    std::optional<QByteArray> legacyItem;
    std::optional<bool> flagBefore;
    std::optional<QString> expectedToken;
    std::optional<bool> expectedFlag; // nullopt: the key is absent
};

TEST_F(KeychainServiceTest, BootstrapFollowsTheStoreAndNeverWritesTheFlagFalse)
{
    // The flag turns true only in rows that yield a token, also from a stored false. Rows without
    // a token leave it exactly as it was, whether absent, true or false.
    const BootstrapCase cases[] = {
        {"nothing stored, no flag", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        // The keyring gives nothing although a token was saved: it may be locked, so the flag stays.
        {"nothing given, flag kept", std::nullopt, std::nullopt, true, std::nullopt, true},
        {"nothing stored, false flag left alone", std::nullopt, std::nullopt, false, std::nullopt, false},
        {"current item", QByteArray("abc"), std::nullopt, std::nullopt, QString("abc"), true},
        {"current wins over legacy", QByteArray("new"), QByteArray("old"), false, QString("new"), true},
        {"empty item counts as absent", QByteArray(""), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"non-UTF-8 current item falls back to legacy", QByteArray("\xff\xfe"), QByteArray("leg"), std::nullopt,
         QString("leg"), true},
        {"non-UTF-8 legacy item counts as absent", std::nullopt, QByteArray("\xc3\x28"), std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Run by hand for every row, since the cached token, the items and the flag of the row
        // before would otherwise decide the result.
        SetUp();
        if (c.currentItem)
            store->put(current, account, *c.currentItem);
        if (c.legacyItem)
            store->put(legacy, account, *c.legacyItem);
        if (c.flagBefore)
            Defaults::shared().setValue(flag, *c.flagBefore);

        runSync(KeychainService::bootstrapIfNeeded());

        EXPECT_EQ(KeychainService::cachedToken(), c.expectedToken);
        // Presence is compared first, because reading an absent flag gives false and would pass
        // for a stored false.
        EXPECT_EQ(flagPresent(), c.expectedFlag.has_value());
        if (c.expectedFlag) {
            EXPECT_EQ(Defaults::shared().value(flag).toBool(), *c.expectedFlag);
        }
    }
}

TEST_F(KeychainServiceTest, AReadThatCouldNotAnswerIsAFailureAndTryAgainReadsAgain)
{
    // Nothing given although the flag says a token was saved.
    Defaults::shared().setValue(flag, true);
    // The bootstrap completes normally here; the failure is reported through loadFailure() and not
    // as an exception.
    runSync(KeychainService::bootstrapIfNeeded());
    EXPECT_EQ(KeychainService::loadFailure(), KeychainService::lockedText);
    EXPECT_TRUE(flagIsTrue());

    // The keyring answers after being unlocked.
    store->put(current, account, "tok");
    runSync(KeychainService::retryBootstrap());
    EXPECT_EQ(KeychainService::cachedToken(), QString("tok"));
    EXPECT_FALSE(KeychainService::loadFailure());
    EXPECT_EQ(store->reads(), 3); // current and legacy, then current

    // No keyring at all: its reason, and the flag stays.
    SetUp();
    Defaults::shared().setValue(flag, true);
    store->failReadsWith(QPair<int, QString>(5, "No such interface"));
    runSync(KeychainService::bootstrapIfNeeded());
    EXPECT_FALSE(KeychainService::cachedToken());
    // The text is the fixed prefix followed by the store's own reason; the number 5 given with it
    // does not appear.
    EXPECT_EQ(KeychainService::loadFailure(), KeychainService::unavailablePrefix + "No such interface");
    EXPECT_TRUE(flagIsTrue());
    store->failReadsWith(std::nullopt);
}

// A keyring that does not answer holds nobody past quit: the read and its waiters end, and nothing is
// concluded from a read that never answered.
TEST_F(KeychainServiceTest, AtQuitTheStartUpReadAndItsWaitersEndAndChangeNothing)
{
    Defaults::shared().setValue(flag, true);
    store->put(current, account, "tok");
    // The read cannot finish within the test, so the waiters can only be resumed by endWaits().
    store->setDelay(std::chrono::hours(1));
    int resumed = 0;
    // The coroutine reaches resumed through this lambda object, so the lambda has to stay alive as
    // long as a waiter is suspended; calling a temporary one would leave it dangling.
    auto waiter = [&]() -> QCoro::Task<> {
        co_await KeychainService::bootstrapIfNeeded();
        ++resumed;
    };
    // Each call runs at once up to its co_await, so both are waiting before the checks below,
    // without any turn of the event loop.
    auto first = waiter();
    auto second = waiter();
    EXPECT_TRUE(KeychainService::isBootstrapping());
    EXPECT_EQ(resumed, 0);

    KeychainService::endWaits();
    EXPECT_EQ(resumed, 2) << "the waiters resume inside endWaits(), also once the event loop has stopped";
    EXPECT_TRUE(KeychainService::waitsEnded());
    EXPECT_FALSE(KeychainService::didBootstrap());
    EXPECT_FALSE(KeychainService::cachedToken());
    EXPECT_TRUE(flagIsTrue()) << "a read that never answered says nothing about the token";

    // Later callers do not wait and do not read.
    runSync(KeychainService::bootstrapIfNeeded());
    // The one read is the one begun before endWaits(); neither the second waiter nor the late
    // caller added another.
    EXPECT_EQ(store->reads(), 1);
}

TEST_F(KeychainServiceTest, LegacyTokenIsMigratedAfterTheBootstrap)
{
    store->put(legacy, account, "legacy-token");
    runSync(KeychainService::bootstrapIfNeeded());

    EXPECT_EQ(KeychainService::cachedToken(), QString("legacy-token"));
    EXPECT_TRUE(flagIsTrue());
    // The move runs after the bootstrap has returned, so it needs a wait. Waiting for the legacy
    // item to vanish and then finding the current one shows that the copy was in place by the time
    // the old item was gone.
    ASSERT_TRUE(waitUntil([&] { return !store->get(legacy, account).has_value(); }));
    EXPECT_EQ(store->get(current, account), QByteArray("legacy-token"));
}

TEST_F(KeychainServiceTest, FailedMigrationKeepsTheLegacyItemForTheNextLaunch)
{
    store->put(legacy, account, "legacy-token");
    store->failWritesWith(7);
    runSync(KeychainService::bootstrapIfNeeded());
    // A refused write is counted too, so this waits for the attempt and not for a success.
    ASSERT_TRUE(waitUntil([&] { return store->writes() == 1; }));
    // Gives a wrongly continued migration time to remove the legacy item before the checks.
    QTest::qWait(20);

    EXPECT_EQ(KeychainService::cachedToken(), QString("legacy-token"));
    EXPECT_TRUE(flagIsTrue());
    EXPECT_EQ(store->get(legacy, account), QByteArray("legacy-token"));
    EXPECT_FALSE(store->get(current, account).has_value());
}

// A usable current token ends the matter: the legacy item is neither copied over it nor removed by
// a bootstrap.
TEST_F(KeychainServiceTest, ItemsUnderBothServicesAreNotMigrated)
{
    store->put(current, account, "current");
    store->put(legacy, account, "legacy");
    runSync(KeychainService::bootstrapIfNeeded());
    QTest::qWait(20);
    EXPECT_EQ(store->writes(), 0);
    EXPECT_EQ(store->get(legacy, account), QByteArray("legacy"));
}

TEST_F(KeychainServiceTest, FailedWriteKeepsTheStoredTokenCacheAndFlag)
{
    store->put(current, account, "old-token");
    runSync(KeychainService::bootstrapIfNeeded());
    // Set after the bootstrap, so the old token is loaded and cached before the failing save tries
    // to replace it.
    store->failWritesWith(7);

    try {
        runSync(KeychainService::saveToken("new-token"));
        FAIL() << "the save should have failed";
    } catch (const KeychainError &error) {
        EXPECT_EQ(error.kind(), KeychainError::Kind::saveError);
        // The message joins the store's error code and its text, so both must pass through
        // unchanged.
        EXPECT_STREQ(error.what(), "System keyring save failed (7): write refused");
    }
    EXPECT_EQ(KeychainService::cachedToken(), QString("old-token"));
    EXPECT_EQ(store->get(current, account), QByteArray("old-token"));
    EXPECT_TRUE(flagIsTrue());
}

// Cache and flag change only after a successful write, and the legacy item is removed only then. A
// failed first save therefore leaves no trace and loses nothing.
TEST_F(KeychainServiceTest, FailedFirstWriteLeavesTheFlagAbsent)
{
    store->put(legacy, account, "legacy-token");
    store->failWritesWith(4);
    EXPECT_THROW(runSync(KeychainService::saveToken("tok")), KeychainError);
    EXPECT_FALSE(KeychainService::cachedToken().has_value());
    EXPECT_FALSE(flagPresent());
    EXPECT_EQ(store->get(legacy, account), QByteArray("legacy-token"));
}

TEST_F(KeychainServiceTest, SaveStoresTheTrimmedTokenAndRemovesTheLegacyItem)
{
    store->put(legacy, account, "legacy-token");
    runSync(KeychainService::saveToken("  fresh-token\n"));
    EXPECT_EQ(store->get(current, account), QByteArray("fresh-token"));
    EXPECT_FALSE(store->get(legacy, account).has_value());
    EXPECT_EQ(KeychainService::cachedToken(), QString("fresh-token"));
    EXPECT_TRUE(flagIsTrue());
}

// The save has already filled the cached copy, so the bootstrap has no reason to ask the store:
// zero reads.
TEST_F(KeychainServiceTest, SaveBeforeTheBootstrapMakesTheBootstrapUseTheCopy)
{
    runSync(KeychainService::saveToken("saved-early"));
    runSync(KeychainService::bootstrapIfNeeded());
    EXPECT_EQ(store->reads(), 0);
    EXPECT_EQ(KeychainService::cachedToken(), QString("saved-early"));
}

TEST_F(KeychainServiceTest, SaveThatFinishesDuringTheBootstrapReadWins)
{
    // The bootstrap finds nothing under the current service, then reads the legacy one; the save lands
    // in between and must not be overwritten by the older legacy token.
    store->put(legacy, account, "older");
    store->setDelay(40ms);
    auto bootstrap = KeychainService::bootstrapIfNeeded();
    // After 10 ms of a 40 ms delay the bootstrap's first read is still open, which is when the
    // save begins.
    QTest::qWait(10);
    runSync(KeychainService::saveToken("newer"));
    runSync(std::move(bootstrap));
    // Longer than three delays of 40 ms, so a late legacy read or migration would have shown
    // itself by now.
    QTest::qWait(150);
    EXPECT_EQ(KeychainService::cachedToken(), QString("newer"));
    EXPECT_EQ(store->get(current, account), QByteArray("newer"));
    EXPECT_TRUE(flagIsTrue());
}

// Both items have to go: a legacy item left behind would be found by the next bootstrap and bring
// the deleted token back.
TEST_F(KeychainServiceTest, DeleteRemovesBothItemsTheCopyAndTheFlag)
{
    store->put(current, account, "a");
    store->put(legacy, account, "b");
    runSync(KeychainService::bootstrapIfNeeded());
    runSync(KeychainService::deleteToken());
    EXPECT_FALSE(store->get(current, account).has_value());
    EXPECT_FALSE(store->get(legacy, account).has_value());
    EXPECT_FALSE(KeychainService::cachedToken().has_value());
    EXPECT_FALSE(flagPresent());

    // Deleting with nothing stored completes as well.
    runSync(KeychainService::deleteToken());
    EXPECT_FALSE(flagPresent());
}

// Space around the token is trimmed, as it easily comes along when copying, but the same
// characters inside it are refused and not removed. Nothing left after trimming is refused as
// well.
TEST(KeychainServiceTokenText, TrimsAndRefusesInnerSpaceOrControlCharacters)
{
    struct Case
    {
        QString input;
        std::optional<QString> stored; // nullopt: refused
    };
    // The special characters are joined on as QChar values because a hex escape in a literal would
    // take in following letters such as the "c" of "char". The zero-width one is neither a space
    // nor a control character in Unicode, so a check for those two kinds alone would miss it.
    const Case cases[] = {
        {"abcDEF_123-xyz", QString("abcDEF_123-xyz")},
        {"  padded\t\n", QString("padded")},
        {"\r\nfrom-clipboard\r\n", QString("from-clipboard")},
        {"two words", std::nullopt},
        {"tab\tinside", std::nullopt},
        {QString("ctl") + QChar(0x01) + "char", std::nullopt},
        {QString("zero") + QChar(0x200B) + "width", std::nullopt},
        {QString("nbsp") + QChar(0x00A0) + "inside", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        if (c.stored) {
            EXPECT_EQ(KeychainService::normalizedToken(c.input), *c.stored);
        } else {
            try {
                KeychainService::normalizedToken(c.input);
                ADD_FAILURE() << "accepted";
            } catch (const KeychainError &error) {
                EXPECT_EQ(error.kind(), KeychainError::Kind::invalidToken);
                EXPECT_GT(std::strlen(error.what()), 0u);
            }
        }
    }
}

TEST_F(KeychainServiceTest, RefusedTokenNeverReachesTheStore)
{
    EXPECT_THROW(runSync(KeychainService::saveToken("has space")), KeychainError);
    // Refused writes count as well, so zero means that the store was not even asked.
    EXPECT_EQ(store->writes(), 0);
    EXPECT_FALSE(flagPresent());
}
