/*
 * Checks how AccountViewModel loads a user and accounts, and which account ends up selected. The
 * selection rule is tried alone through a table, since selectionAfterLoad needs neither a model
 * nor a server. The other tests run whole loads against a fake server owned by the fixture: SetUp
 * points the client's static base URL at it, a test arranges accounts or faults, and load() starts
 * a request pair and waits for the loading flag to fall. Results are read from the model only
 * after that wait, because the answers arrive asynchronously.
 */
#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/AccountViewModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {
// Builds an account whose name follows from its id, so "a" gives "Account a" and two calls with
// the same id compare equal.
Account account(const char *id)
{
    Account a;
    a.id = QString::fromLatin1(id);
    a.name = QStringLiteral("Account ") + a.id;
    return a;
}
} // namespace

TEST(AccountSelection, RuleAfterASuccessfulLoad)
{
    const Account a = account("a"), b = account("b"), c = account("c"), gone = account("gone");
    struct Case
    {
        const char *name;
        QList<Account> loaded;
        std::optional<Account> before;
        std::optional<Account> after;
    };
    // The number of loaded accounts decides: one is always taken, none clears, several leave the
    // earlier choice alone. With {a} loaded and b selected the result is a; with {a, b, c} loaded
    // and gone selected the result stays gone, so membership in the list is not required.
    const Case cases[] = {
        {"one account replaces another selection", {a}, b, a},
        {"one account is selected from none", {a}, std::nullopt, a},
        {"no account clears the selection", {}, a, std::nullopt},
        {"several keep a selection no longer listed", {a, b, c}, gone, gone},
        {"several keep no selection", {a, b}, std::nullopt, std::nullopt},
        {"several keep a listed selection", {a, b}, b, b},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccountViewModel::selectionAfterLoad(c.loaded, c.before), c.after);
    }
}

namespace {

class AccountLoadTest : public ::testing::Test
{
protected:
    void SetUp() override { CloudflareAPIClient::setBaseURL(server.baseURL()); }
    void TearDown() override { server.clearFaults(); }

    // Starts a load and waits for it (and any load it overtook) to finish.
    void load(AccountViewModel &model, const QString &token)
    {
        // The loading flag must be up as soon as this call returns. If it rose only later, the
        // wait below could see it down and end before the load had begun.
        model.loadUserAndAccounts(token);
        EXPECT_TRUE(model.isLoading());
        // ASSERT returns from this helper only, not from the test that called it, so a timed-out
        // wait is recorded as a failure while the caller carries on with its own checks.
        ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    }

    // Reduces accounts to their ids in list order, so one comparison checks membership, order and
    // the absence of duplicates.
    static QStringList ids(const QList<Account> &accounts)
    {
        QStringList out;
        for (const auto &a : accounts)
            out << a.id;
        return out;
    }

    FakeCloudflareServer server;
};

} // namespace

TEST_F(AccountLoadTest, ShowsTheUserAndTheAccountsInTheAPIsOrder)
{
    // Zeta is added before Alpha so that sorting by name or by id would be noticed: the expected
    // order is z1, a1.
    server.addAccount(QStringLiteral("Zeta"), QStringLiteral("z1"));
    server.addAccount(QStringLiteral("Alpha"), QStringLiteral("a1"));
    AccountViewModel model;
    // The spy has to be connected before the load starts, or the count of one finished signal
    // below would not cover the whole load.
    QSignalSpy finished(&model, &AccountViewModel::loadFinished);
    load(model, QStringLiteral("tok"));

    ASSERT_TRUE(model.user().has_value());
    EXPECT_EQ(model.user()->email, server.user().email);
    EXPECT_EQ(model.user()->firstName, server.user().firstName);
    EXPECT_EQ(ids(model.accounts()), (QStringList{"z1", "a1"}));
    EXPECT_EQ(model.accounts().first().name, QStringLiteral("Zeta"));
    EXPECT_FALSE(model.selectedAccount().has_value()) << "two accounts select nothing by themselves";
    EXPECT_FALSE(model.errorMessage().has_value());
    EXPECT_EQ(finished.count(), 1);
    // The client's existence is asserted first because the next line dereferences it.
    ASSERT_TRUE(model.apiClient());
    EXPECT_EQ(model.apiClient()->token(), QStringLiteral("tok"));

    // One request after the other: the accounts are asked for only once the user has been answered.
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].path, "/user");
    EXPECT_EQ(log[1].path, "/accounts");
    EXPECT_EQ(log[1].header("Authorization"), "Bearer tok");
}

TEST_F(AccountLoadTest, SelectionAndFailuresAcrossLoads)
{
    using Fault = FakeCloudflareServer::Fault;
    server.addAccount(QStringLiteral("First"), QStringLiteral("a1"));
    AccountViewModel model;

    // One account is selected even over an earlier choice.
    Account chosen;
    chosen.id = QStringLiteral("elsewhere");
    // This id is not on the server, so ending at a1 shows that a single account wins over a choice
    // already made.
    model.setSelectedAccount(chosen);
    load(model, QStringLiteral("tok"));
    ASSERT_TRUE(model.selectedAccount().has_value());
    EXPECT_EQ(model.selectedAccount()->id, QStringLiteral("a1"));
    // Kept by value as the yardstick for the next load, whose user request is made to fail.
    const auto firstUser = model.user();
    ASSERT_TRUE(firstUser.has_value());

    // Several accounts keep the selection, even one that is no longer listed.
    server.addAccount(QStringLiteral("Second"), QStringLiteral("a2"));
    server.addAccount(QStringLiteral("Third"), QStringLiteral("a3"));
    model.setSelectedAccount(chosen);
    // A failed user fetch keeps the last user and shows nothing.
    server.user().email = QStringLiteral("changed@example.com");
    // The fault meets one request: this load fails to read the user, while the load after it gets
    // the changed address. The accounts are still fetched here, which shows that a failed user
    // request does not end the load.
    server.injectFault("GET", QStringLiteral("/user"), Fault::error(500, 10000, QStringLiteral("Internal")));
    load(model, QStringLiteral("tok"));
    EXPECT_EQ(model.user(), firstUser);
    EXPECT_EQ(ids(model.accounts()), (QStringList{"a1", "a2", "a3"}));
    EXPECT_EQ(model.selectedAccount(), chosen);
    EXPECT_FALSE(model.errorMessage().has_value());

    // A failed accounts fetch empties the list and the selection, without a message.
    server.injectFault("GET", QStringLiteral("/accounts"), Fault::error(403, 9109, QStringLiteral("Invalid access token")));
    load(model, QStringLiteral("tok"));
    // The changed address shows that the user was read and kept, although the accounts request in
    // the same load failed.
    EXPECT_EQ(model.user()->email, QStringLiteral("changed@example.com"));
    EXPECT_TRUE(model.accounts().isEmpty());
    EXPECT_FALSE(model.selectedAccount().has_value());
    EXPECT_FALSE(model.errorMessage().has_value());

    // A refused token on a fresh model: no user, no accounts, no message.
    server.refuseToken(QStringLiteral("bad"));
    // A new model is needed because the first one already holds a user, which a failed user
    // request would leave in place.
    AccountViewModel fresh;
    load(fresh, QStringLiteral("bad"));
    EXPECT_FALSE(fresh.user().has_value());
    EXPECT_TRUE(fresh.accounts().isEmpty());
    EXPECT_FALSE(fresh.selectedAccount().has_value());
    EXPECT_FALSE(fresh.errorMessage().has_value());
}

TEST_F(AccountLoadTest, AnOvertakenLoadLeavesNothingBehind)
{
    // Each token reaches its own accounts; the old token's accounts answer comes late.
    server.route("GET", QStringLiteral("/accounts"), [](const FakeCloudflareServer::Request &r) {
        // The answer depends on the token in the request, so the ids in the model tell which load
        // filled it: old1 from the first, new1 and new2 from the second.
        const bool old = r.header("Authorization") == "Bearer old";
        QJsonArray all;
        QStringList reached; // (a ternary of two braced lists trips a g++ 12 lifetime bug under ASan)
        if (old)
            reached << QStringLiteral("old1");
        else
            reached << QStringLiteral("new1") << QStringLiteral("new2");
        for (const QString &id : reached)
            all.append(QJsonObject{{"id", id}, {"name", id}, {"type", "standard"}});
        return FakeCloudflareServer::page(r, all);
    });
    // The delay falls on the first accounts request, which belongs to the old token. The new load
    // can then finish while the old answer is still outstanding.
    server.injectFault("GET", QStringLiteral("/accounts"), FakeCloudflareServer::Fault::delay(500));

    AccountViewModel model;
    QSignalSpy finished(&model, &AccountViewModel::loadFinished);
    QSignalSpy accountsChanged(&model, &AccountViewModel::accountsChanged);
    model.loadUserAndAccounts(QStringLiteral("old"));
    // The second load may start only once the old accounts request has reached the server. Started
    // earlier, it could overtake the old load before that request was sent, and the delay would
    // fall on the new one.
    ASSERT_TRUE(waitUntil([&] { return server.requests("GET", "/accounts").size() == 1; }));
    model.loadUserAndAccounts(QStringLiteral("new"));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(ids(model.accounts()), (QStringList{"new1", "new2"}));
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.apiClient()->token(), QStringLiteral("new"));

    // Let the old load's late answer arrive: it changes nothing.
    ASSERT_TRUE(waitUntil([&] {
        // A status other than 0 marks a request as answered. Both are needed: the new load has
        // already been served, so this waits for the delayed answer to the old one.
        const auto log = server.requests("GET", "/accounts");
        return log.size() == 2 && log[0].status != 0 && log[1].status != 0;
    }));
    // The server having answered does not mean the client has handled it. This runs the event loop
    // a little longer, so that a wrongly accepted late answer would show in the checks below.
    QTest::qWait(150);
    EXPECT_EQ(ids(model.accounts()), (QStringList{"new1", "new2"}));
    EXPECT_FALSE(model.selectedAccount().has_value());
    EXPECT_EQ(finished.count(), 1);
    // One change for two loads: the overtaken load neither cleared the list nor filled it.
    EXPECT_EQ(accountsChanged.count(), 1);
}
