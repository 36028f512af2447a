/*
 * Follows an API token through AuthViewModel: checking it with the API, storing it in the keyring,
 * and signing out. The fixture replaces the real keyring with a MemorySecretStore and the API with
 * a fake server. A token's state lives in several places that the tests compare: the store,
 * KeychainService's cached token, the "exists" flag in Defaults and the model's own authenticated
 * state. Store, cache, flag and base URL are reached through static or shared access, so SetUp and
 * TearDown reset them between tests and between table cases.
 */
#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "platform/MemorySecretStore.h"
#include "services/KeychainService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/AuthViewModel.h"

#include <functional>

using namespace std::chrono_literals;
using Fault = FakeCloudflareServer::Fault;

namespace {

class AuthViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new, empty store for each call, which lets the table test call SetUp again to start a
        // case with nothing saved.
        store = std::make_shared<MemorySecretStore>();
        KeychainService::useStoreForTesting(store);
        KeychainService::resetForTesting();
        // The flag lives in the shared Defaults rather than in the store, so replacing the store
        // does not clear it. A leftover true would make a new model start as authenticated.
        Defaults::shared().remove(KeychainService::tokenExistsKey);
        CloudflareAPIClient::setBaseURL(server.baseURL());
    }
    void TearDown() override
    {
        server.clearFaults();
        // Undoes the short limits set by the stalled case, which would otherwise stay in force for
        // later cases and tests.
        CloudflareAPIClient::restoreDefaultTimeouts();
        KeychainService::resetForTesting();
        Defaults::shared().remove(KeychainService::tokenExistsKey);
    }

    // Reads the store directly, past the cache and the model, so it shows what was really written.
    std::optional<QByteArray> storedToken() const
    {
        return store->get(KeychainService::serviceName, KeychainService::accountName);
    }
    // Tells a token refused locally (0 requests) from one that the API was asked about.
    int verifyRequests() const { return server.requests("GET", "/user/tokens/verify").size(); }

    FakeCloudflareServer server;
    std::shared_ptr<MemorySecretStore> store;
};

} // namespace

TEST_F(AuthViewModelTest, SaveAndVerifyStoresOnlyATokenTheAPIAccepts)
{
    struct Case
    {
        const char *name;
        QString input;
        std::function<void(FakeCloudflareServer &)> arrange;
        std::optional<QByteArray> stored; // what the keyring holds afterwards
        std::optional<QString> message;   // exact text; "*" = any non-empty text
        int verifyRequests;               // -1: at least one
    };
    // The stored column also decides the expected result, the authenticated state and the flag.
    // For "  tok-good\n" the store must hold "tok-good", and the verify request must carry "Bearer
    // tok-good". The dropped connection asks for at least one request rather than an exact number,
    // so repeated attempts are allowed there.
    const Case cases[] = {
        {"active token, surrounding white space trimmed", QStringLiteral("  tok-good\n"), {},
         QByteArray("tok-good"), std::nullopt, 1},
        {"refused token shows the API's message", QStringLiteral("tok-refused"),
         [](FakeCloudflareServer &s) { s.refuseToken(QStringLiteral("tok-refused")); }, std::nullopt,
         QStringLiteral("Invalid API Token"), 1},
        {"token that is not active", QStringLiteral("tok-disabled"),
         [](FakeCloudflareServer &s) { s.setTokenStatus(QStringLiteral("disabled")); }, std::nullopt,
         QStringLiteral("This token is not active (status: disabled)."), 1},
        {"connection dropped", QStringLiteral("tok-drop"),
         [](FakeCloudflareServer &s) { s.injectFault("GET", QStringLiteral("/user/tokens/verify"), Fault::dropped(), -1); },
         std::nullopt, QStringLiteral("*"), -1},
        {"no answer within the time limit", QStringLiteral("tok-stall"),
         [](FakeCloudflareServer &s) {
             // Shortened so that the stalled answer is given up well inside the 20 s that runSync
             // allows for the save.
             CloudflareAPIClient::setTimeoutsForTesting(300ms, 2s, 2s);
             s.injectFault("GET", QStringLiteral("/user/tokens/verify"), Fault::stalled(), -1);
         },
         std::nullopt, QStringLiteral("*"), 1},
        {"API unreachable names where it tried and what to check", QStringLiteral("tok-away"),
         [](FakeCloudflareServer &) { CloudflareAPIClient::setBaseURL(QUrl(QStringLiteral("http://127.0.0.1:1/client/v4"))); },
         std::nullopt,
         QStringLiteral("Could not reach 127.0.0.1 (Connection refused). Check the internet connection and any proxy or "
                        "firewall, then try again."),
         0},
        {"white space inside is refused without asking the API", QStringLiteral("tok en"), {}, std::nullopt,
         QStringLiteral("The API token must not contain spaces or control characters."), 0},
        {"control character inside is refused", QStringLiteral("tok\u0007en"), {}, std::nullopt,
         QStringLiteral("The API token must not contain spaces or control characters."), 0},
        {"empty entry", QStringLiteral("   "), {}, std::nullopt, QStringLiteral("Enter an API token."), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already run this once, but each case needs its own empty store and the
        // normal base URL, which the unreachable case changes.
        SetUp();
        // The server outlives the cases, and SetUp touches neither its request log nor its token
        // status. Without these two lines a case would count earlier requests, or inherit
        // "disabled" from the case that sets it.
        server.clearRequests();
        server.setTokenStatus(QStringLiteral("active"));
        if (c.arrange)
            c.arrange(server);

        AuthViewModel model;
        bool sawLoading = false;
        // Connected before the save starts, and only ever set to true, so the later change back to
        // false does not erase it. Even entries refused without a request are expected to raise
        // the loading flag.
        QObject::connect(&model, &AuthViewModel::isLoadingChanged, [&](bool on) { sawLoading |= on; });
        const bool saved = runSync(model.saveToken(c.input), 20s);

        EXPECT_EQ(saved, c.stored.has_value());
        EXPECT_EQ(storedToken(), c.stored);
        EXPECT_EQ(model.isAuthenticated(), c.stored.has_value());
        // The cache must follow the store: the same text after a success, nothing after a refusal.
        EXPECT_EQ(KeychainService::cachedToken(),
                  c.stored ? std::optional<QString>(QString::fromUtf8(*c.stored)) : std::nullopt);
        EXPECT_EQ(Defaults::shared().boolValue(KeychainService::tokenExistsKey, false), c.stored.has_value());
        EXPECT_TRUE(sawLoading);
        EXPECT_FALSE(model.isLoading());
        if (!c.message) {
            EXPECT_FALSE(model.errorMessage().has_value()) << model.errorMessage()->toStdString();
        } else if (*c.message == QLatin1String("*")) {
            ASSERT_TRUE(model.errorMessage().has_value());
            EXPECT_FALSE(model.errorMessage()->isEmpty());
        } else {
            EXPECT_EQ(model.errorMessage(), c.message);
        }
        if (c.verifyRequests < 0)
            EXPECT_GE(verifyRequests(), 1);
        else
            EXPECT_EQ(verifyRequests(), c.verifyRequests);
        if (c.stored) {
            const auto requests = server.requests("GET", "/user/tokens/verify");
            ASSERT_FALSE(requests.isEmpty());
            // Uses the last request and the stored bytes, so the token that was verified is shown
            // to be the very one that was kept, without the surrounding white space.
            EXPECT_EQ(requests.last().header("Authorization"), "Bearer " + *c.stored);
        }
        // Clears the faults and time limits of this case before the next one is arranged; the -1
        // faults in particular are not limited to a single request.
        TearDown();
    }
}

TEST_F(AuthViewModelTest, FailedWriteKeepsTheStateAndTheOldToken)
{
    // Written straight into the store, as if saved in an earlier run. Bootstrapping must come next
    // so that KeychainService picks it up, and only then can reconciling make the model
    // authenticated.
    store->put(KeychainService::serviceName, KeychainService::accountName, "tok-old");
    runSync(KeychainService::bootstrapIfNeeded());
    AuthViewModel model;
    model.reconcileAuthenticationFromKeychain();
    ASSERT_TRUE(model.isAuthenticated());

    // From here the store refuses writes with this code, which must appear in the message. Setting
    // 0 further down lets writes through again.
    store->failWritesWith(-25300);
    EXPECT_FALSE(runSync(model.saveToken(QStringLiteral("tok-new"))));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("System keyring save failed (-25300): write refused"));
    EXPECT_TRUE(model.isAuthenticated());
    EXPECT_FALSE(model.isLoading());
    // Neither copy may move to the new token: a cache holding tok-new over a store holding tok-old
    // would change the token at the next start.
    EXPECT_EQ(storedToken(), QByteArray("tok-old"));
    EXPECT_EQ(KeychainService::cachedToken(), QStringLiteral("tok-old"));

    // The next successful save clears the message.
    store->failWritesWith(0);
    EXPECT_TRUE(runSync(model.saveToken(QStringLiteral("tok-new"))));
    EXPECT_FALSE(model.errorMessage().has_value());
    EXPECT_EQ(storedToken(), QByteArray("tok-new"));
}

TEST_F(AuthViewModelTest, StaleFlagHoldsUntilReconciledAndSignOutClearsIt)
{
    // Sets the flag with an empty store. The model is built before the keyring is read, so at
    // first it can only go by the flag.
    Defaults::shared().setValue(KeychainService::tokenExistsKey, true);
    AuthViewModel stale;
    EXPECT_TRUE(stale.isAuthenticated());
    runSync(KeychainService::bootstrapIfNeeded());
    stale.reconcileAuthenticationFromKeychain();
    EXPECT_FALSE(stale.isAuthenticated());
    // The keyring gave nothing although a token was saved (it may be locked): the flag stays.
    EXPECT_TRUE(Defaults::shared().boolValue(KeychainService::tokenExistsKey));

    AuthViewModel model;
    ASSERT_TRUE(runSync(model.saveToken(QStringLiteral("tok"))));
    model.deleteToken();
    // deleteToken is not awaited, so the test waits for the model to change before it looks at the
    // store, the cache and the flag.
    ASSERT_TRUE(waitUntil([&] { return !model.isAuthenticated(); }));
    EXPECT_FALSE(storedToken().has_value());
    EXPECT_FALSE(KeychainService::cachedToken().has_value());
    // Signing out removes the key itself rather than setting it to false, unlike the failed read
    // above, which leaves it at true.
    EXPECT_FALSE(Defaults::shared().contains(KeychainService::tokenExistsKey));
}
