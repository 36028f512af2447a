/*
 * Runs KeychainService on a real KeyringSecretStore, so tokens travel through the Secret Service
 * and back. The tests clear the service's state in memory with resetForTesting and then call
 * bootstrapIfNeeded, which makes cachedToken show what was found in the keyring and not what was
 * just saved. Keyring items and the flag in Defaults outlive a test, so the fixture clears them
 * around each one.
 */
#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "platform/KeyringSecretStore.h"
#include "services/KeychainService.h"
#include "support/RunSync.h"

// Runs against the real Secret Service (tests/run-with-keyring.sh provides a private unlocked keyring).
class KeyringStoreTest : public ::testing::Test
{
protected:
    // Cleans before the test as well as after it, since a run that ended early leaves its items
    // behind. The current and the legacy item both go, or a leftover legacy token could be picked
    // up by bootstrap.
    void SetUp() override
    {
        KeychainService::useStoreForTesting(store);
        KeychainService::resetForTesting();
        runSync(store->remove(KeychainService::serviceName, KeychainService::accountName));
        runSync(store->remove(KeychainService::legacyServiceName, KeychainService::accountName));
        Defaults::shared().remove(KeychainService::tokenExistsKey);
    }
    void TearDown() override
    {
        runSync(store->remove(KeychainService::serviceName, KeychainService::accountName));
        runSync(store->remove(KeychainService::legacyServiceName, KeychainService::accountName));
        KeychainService::resetForTesting();
    }
    std::shared_ptr<KeyringSecretStore> store = std::make_shared<KeyringSecretStore>();
};

TEST_F(KeyringStoreTest, SaveReadBackInAFreshStateAndDelete)
{
    runSync(KeychainService::saveToken("  keyring-token-1 "));
    runSync(KeychainService::saveToken("keyring-token-2")); // replaces in place

    KeychainService::resetForTesting(); // as in a new process
    runSync(KeychainService::bootstrapIfNeeded());
    EXPECT_EQ(KeychainService::cachedToken(), QString("keyring-token-2"));
    EXPECT_TRUE(Defaults::shared().value(KeychainService::tokenExistsKey).toBool());

    runSync(KeychainService::deleteToken());
    KeychainService::resetForTesting();
    runSync(KeychainService::bootstrapIfNeeded());
    EXPECT_FALSE(KeychainService::cachedToken().has_value());
    // The flag has to be removed altogether; a stored false would still fail this check.
    EXPECT_FALSE(Defaults::shared().contains(KeychainService::tokenExistsKey));
}

TEST_F(KeyringStoreTest, LegacyItemMovesToTheCurrentService)
{
    ASSERT_TRUE(runSync(store->write(KeychainService::legacyServiceName, KeychainService::accountName, "old-one")).ok());
    runSync(KeychainService::bootstrapIfNeeded());
    EXPECT_EQ(KeychainService::cachedToken(), QString("old-one"));
    // The old item may disappear only after bootstrap has returned, so this polls instead of
    // reading once.
    ASSERT_TRUE(waitUntil([&] {
        return !runSync(store->read(KeychainService::legacyServiceName, KeychainService::accountName)).has_value();
    }));
    EXPECT_EQ(runSync(store->read(KeychainService::serviceName, KeychainService::accountName)), QByteArray("old-one"));
}
