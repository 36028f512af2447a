// Over 600 lines on purpose: the view model's loads and changes share one fixture over the fake server, and each
// behaviour is one table or one flow; the expiry across a restart and the large values have files of their own.

#include <gtest/gtest.h>

#include "models/HiddenCharacters.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "services/KVExpiryMarks.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FreshKVAccount.h"
#include "support/RunSync.h"
#include "viewmodels/KVViewModel.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

#include <limits>
#include <memory>

namespace {

using Fault = FakeCloudflareServer::Fault;

class KVViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        server.addAccount("Main", "acc1");
        server.addAccount("Other", "acc2");
        StatusBarService::shared().setExitDurationMs(0);
        StatusBarService::shared().hide();
        // Each test starts with no marks of writes, as a fresh profile does.
        forgetExpiryMarks();
        QTest::qWait(20);
    }

    static void forgetExpiryMarks() { forgetKVExpiryMarks(); }

    // Loads the account's namespaces and selects the one with this id, waiting for its first key page.
    void openNamespace(const QString &id)
    {
        vm->loadNamespaces("tok", "acc1");
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingNamespaces(); }));
        for (const auto &ns : vm->namespaces()) {
            if (ns.id == id)
                vm->selectNamespace(ns);
        }
        ASSERT_TRUE(vm->selectedNamespace());
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    }

    // Runs a change and waits for its completion.
    std::optional<bool> await(const std::function<void(KVViewModel::Completion)> &start)
    {
        const std::optional<bool> result = awaitCompletion(start);
        if (!result)
            ADD_FAILURE() << "no answer in time";
        return result;
    }

    QString toastText()
    {
        QTest::qWait(0);
        return StatusBarService::shared().messageText();
    }

    QList<FakeCloudflareServer::Request> keyRequests() const
    {
        return server.requests("GET", ".*/keys");
    }

    FakeCloudflareServer server;
    std::shared_ptr<KVViewModel> vm = std::make_shared<KVViewModel>();
};

TEST_F(KVViewModelTest, namespacesOfEveryPageAreSortedIgnoringCaseAndKeepEqualTitlesInOrder)
{
    for (const char *title : {"beta", "Alpha", "gamma", "Same", "same"})
        server.kv().addNamespace("acc1", title);
    for (int i = 0; i < 110; ++i)
        server.kv().addNamespace("acc1", QStringLiteral("zz-%1").arg(i, 3, 10, QLatin1Char('0')));
    vm->loadNamespaces("tok", "acc1");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingNamespaces(); }));
    ASSERT_EQ(vm->namespaces().size(), 115);
    QStringList first;
    for (int i = 0; i < 5; ++i)
        first << vm->namespaces()[i].title;
    EXPECT_EQ(first, (QStringList{"Alpha", "beta", "gamma", "Same", "same"}));
    EXPECT_EQ(server.requests("GET", ".*/storage/kv/namespaces").size(), 3);
}

TEST_F(KVViewModelTest, aFailedNamespaceLoadShowsTheMessageOnlyAndNoToast)
{
    server.kv().addNamespace("acc1", "kept");
    vm->loadNamespaces("tok", "acc1");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingNamespaces(); }));
    server.injectFault("GET", "/accounts/acc1/storage/kv/namespaces", Fault::error(403, 10000, "Authentication error"));
    vm->loadNamespaces("tok", "acc1");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingNamespaces(); }));
    EXPECT_EQ(vm->namespacesErrorMessage(), QStringLiteral("Authentication error"));
    EXPECT_EQ(vm->namespaces().size(), 1);
    EXPECT_EQ(toastText(), QString());
}

TEST_F(KVViewModelTest, anEmptyCursorEndsTheListing)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    const QString keys = "/accounts/acc1/storage/kv/namespaces/nsA/keys";
    server.injectFault("GET", keys, Fault::raw(200, R"({"success":true,"result":[{"name":"a"}],"result_info":{"cursor":"c"}})"));
    openNamespace("nsA");
    EXPECT_TRUE(vm->hasMoreKeys());
    server.injectFault("GET", keys, Fault::raw(200, R"({"success":true,"result":[{"name":"b"}],"result_info":{"cursor":""}})"));
    vm->loadMoreKeysIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    EXPECT_EQ(keyRequests().last().queryValue("cursor"), QStringLiteral("c"));
    EXPECT_EQ(vm->keys().size(), 2);
    EXPECT_FALSE(vm->hasMoreKeys());
    const int sent = server.requestCount();
    vm->loadMoreKeysIfNeeded();
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), sent);
}

TEST_F(KVViewModelTest, theNextPageOfAPrefixedListingCarriesPrefixAndCursor)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    server.kv().addGeneratedKeys("nsA", 1500, "user:");
    server.kv().addGeneratedKeys("nsA", 10, "other-");
    openNamespace("nsA");
    vm->loadKeys(QStringLiteral("user:"), true);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    EXPECT_EQ(vm->keys().size(), 1000);
    vm->loadMoreKeysIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    const auto last = keyRequests().last();
    EXPECT_EQ(last.queryNames(), (QStringList{"limit", "prefix", "cursor"}));
    EXPECT_EQ(last.queryValue("prefix"), QStringLiteral("user:"));
    EXPECT_EQ(vm->keys().size(), 1500);
    EXPECT_FALSE(vm->hasMoreKeys());
}

TEST_F(KVViewModelTest, aPageForANamespaceNoLongerSelectedIsDropped)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    server.kv().addNamespace("acc1", "B", "nsB");
    server.kv().put("nsA", "from-a", "1");
    server.kv().put("nsB", "from-b", "1");
    vm->loadNamespaces("tok", "acc1");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingNamespaces(); }));
    server.injectFault("GET", "/accounts/acc1/storage/kv/namespaces/nsA/keys", Fault::delay(300));
    vm->selectNamespace(vm->namespaces()[0]);
    vm->selectNamespace(vm->namespaces()[1]);
    ASSERT_TRUE(waitUntil([&] { return server.requests("GET", ".*/nsA/keys").value(0).status != 0; }));
    QTest::qWait(50);
    ASSERT_EQ(vm->keys().size(), 1);
    EXPECT_EQ(vm->keys()[0].name, QStringLiteral("from-b"));
    EXPECT_FALSE(vm->isLoadingKeys());
}

TEST_F(KVViewModelTest, aFailedPageKeepsTheKeysAndShowsTheError)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    server.kv().addGeneratedKeys("nsA", 1200);
    openNamespace("nsA");
    server.injectFault("GET", "/accounts/acc1/storage/kv/namespaces/nsA/keys", Fault::error(500, 10000, "Boom"));
    vm->loadMoreKeysIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    EXPECT_EQ(vm->keysErrorMessage(), QStringLiteral("Boom"));
    EXPECT_EQ(vm->keys().size(), 1000);
    EXPECT_TRUE(vm->hasMoreKeys());
}

TEST_F(KVViewModelTest, bulkDeleteSendsOnlyTheSelectedKeysThatAreLoaded)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    for (const char *k : {"a", "b", "c"})
        server.kv().put("nsA", k, "v");
    openNamespace("nsA");
    const QList<KVKey> chosen = vm->loadedKeys({"a", "c", "not-loaded"});
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(await([&](auto done) { vm->bulkDeleteKeys(chosen, done); }), true);
    const auto request = server.requests("DELETE", ".*/bulk").last();
    EXPECT_EQ(QJsonDocument::fromJson(request.body).array(), (QJsonArray{"a", "c"}));
    EXPECT_EQ(toastText(), QStringLiteral("2 keys deleted"));
    ASSERT_EQ(vm->keys().size(), 1);
    EXPECT_EQ(vm->keys()[0].name, QStringLiteral("b"));
}

TEST_F(KVViewModelTest, moreThanTenThousandKeysGoInTwoBatchesAndAFailedBatchStopsTheRun)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    openNamespace("nsA");
    QList<KVKey> many;
    for (int i = 0; i < 10001; ++i)
        many.append(KVKey{QStringLiteral("k%1").arg(i), std::nullopt, std::nullopt});
    EXPECT_EQ(await([&](auto done) { vm->bulkDeleteKeys(many, done); }), true);
    auto batches = server.requests("DELETE", ".*/bulk");
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(batches[0].body).array().size(), 10000);
    EXPECT_EQ(QJsonDocument::fromJson(batches[1].body).array().size(), 1);
    EXPECT_EQ(toastText(), QStringLiteral("10001 keys deleted"));
    EXPECT_FALSE(StatusBarService::shared().isLasting());

    // Now with loaded keys: the second batch fails, the first batch's keys leave the list.
    server.kv().addGeneratedKeys("nsA", 10005);
    vm->selectNamespace(*vm->selectedNamespace());
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    while (vm->hasMoreKeys()) {
        vm->loadMoreKeysIfNeeded();
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    }
    ASSERT_EQ(vm->keys().size(), 10005);
    server.clearRequests();
    // The first batch goes through, the second fails.
    int answered = 0;
    server.route("DELETE", "/accounts/acc1/storage/kv/namespaces/nsA/bulk", [&](const auto &) {
        return ++answered == 1 ? FakeCloudflareServer::ok(QJsonValue())
                               : FakeCloudflareServer::error(500, 10000, "Second batch failed");
    });
    EXPECT_EQ(await([&](auto done) { vm->bulkDeleteKeys(vm->keys(), done); }), false);
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(vm->keys().size(), 5);
    QStringList left;
    for (const KVKey &k : vm->keys())
        left << k.name + QStringLiteral(": Not deleted");
    EXPECT_EQ(toastText(), QStringLiteral("10000 of 10005 keys deleted. Second batch failed.\n\n") + left.join(QLatin1Char('\n')));
    EXPECT_TRUE(StatusBarService::shared().isLasting()) << "how far the run got stays until it is closed";
    EXPECT_FALSE(vm->isMutating());
}

// A run refused at its first batch still says how many keys, and which (every one), are left; and it stays until closed.
TEST_F(KVViewModelTest, aBulkDeleteRefusedWholeNamesItsKeysAndCountAndStays)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    for (int i = 0; i < 22; ++i)
        server.kv().put("nsA", QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), "v");
    server.kv().put("nsA", QStringLiteral("zz-evil\u202Eexe.txt"), "v");
    openNamespace("nsA");
    ASSERT_EQ(vm->keys().size(), 23);
    server.injectFault("DELETE", QRegularExpression(".*/bulk"), Fault::error(403, 10000, "Authentication error"));
    EXPECT_EQ(await([&](auto done) { vm->bulkDeleteKeys(vm->keys().mid(20), done); }), false);
    EXPECT_EQ(toastText(), QStringLiteral("0 of 3 keys deleted. Authentication error.\n\nk20: Not deleted\nk21: Not deleted\n") +
                               shownName(QStringLiteral("zz-evil\u202Eexe.txt")) + QStringLiteral(": Not deleted"));
    EXPECT_TRUE(StatusBarService::shared().isLasting());
    EXPECT_EQ(vm->keys().size(), 23);

    server.injectFault("DELETE", QRegularExpression(".*/bulk"), Fault::error(403, 10000, "Authentication error"));
    EXPECT_EQ(await([&](auto done) { vm->bulkDeleteKeys(vm->keys(), done); }), false);
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("0 of 23 keys deleted. Authentication error.\n\nk00: Not deleted\n")));
    EXPECT_EQ(toastText().count(QStringLiteral(": Not deleted")), 23) << toastText().toStdString();
}

struct LagCase
{
    const char *label;
    std::optional<qint64> before; // the expiry the key had before the TTL write
};

class KVLaggingListing : public KVViewModelTest, public ::testing::WithParamInterface<LagCase>
{
};

// A listing that does not show the TTL write yet (no expiry, or the one the key had before) leaves the expiry
// unknown: an edit that keeps it reads again, and sends nothing until the listing shows the server's expiry.
TEST_P(KVLaggingListing, anEditKeepsOnlyAnExpiryTheListingShowed)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    server.kv().put("nsA", "k", "v1", GetParam().before);
    openNamespace("nsA");
    server.kv().lagListing("nsA");
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v2", 600, false, done); }), true);
    const std::optional<qint64> stored = server.kv().entry("nsA", "k")->expiration;
    ASSERT_TRUE(stored);
    ASSERT_EQ(vm->keys().size(), 1);
    EXPECT_EQ(vm->keys()[0].expiration, std::nullopt);
    EXPECT_TRUE(vm->keys()[0].expirationUnreadable);

    // Read again, still lagging: nothing is sent, and the sheet is told why.
    const int puts = int(server.requests("PUT", ".*/values/k").size());
    const int reads = int(keyRequests().size());
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v3", std::nullopt, false, done); }), false);
    EXPECT_EQ(int(keyRequests().size()), reads + 1);
    EXPECT_EQ(int(server.requests("PUT", ".*/values/k").size()), puts);
    EXPECT_EQ(vm->expiryRefusal(),
              QStringLiteral("The key's new expiry is not listed yet, so the edit was not sent. Try again in a moment."));
    EXPECT_EQ(server.kv().entry("nsA", "k")->value, QByteArray("v2"));

    // A reload that still lags keeps it unknown.
    vm->loadKeys(std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    EXPECT_TRUE(vm->keys()[0].expirationUnreadable);

    // Caught up: the edit reads the server's expiry and sends it back as stored.
    server.kv().catchUpListing("nsA");
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v4", std::nullopt, false, done); }), true);
    EXPECT_EQ(vm->expiryRefusal(), std::nullopt);
    EXPECT_EQ(server.requests("PUT", ".*/values/k").last().rawQuery, "expiration=" + QByteArray::number(*stored));
    EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, stored);
    EXPECT_EQ(vm->keys()[0].expiration, stored);
    EXPECT_FALSE(vm->keys()[0].expirationUnreadable);

    // Known now: the next edit sends it without reading first.
    const int readsBefore = int(keyRequests().size());
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v5", std::nullopt, false, done); }), true);
    EXPECT_EQ(int(keyRequests().size()), readsBefore);
    EXPECT_EQ(server.requests("PUT", ".*/values/k").last().rawQuery, "expiration=" + QByteArray::number(*stored));
}

INSTANTIATE_TEST_SUITE_P(Table, KVLaggingListing,
                         ::testing::Values(LagCase{"noExpiryBefore", std::nullopt},
                                           LagCase{"anotherExpiryBefore", 4102444800}),
                         [](const auto &info) { return std::string(info.param.label); });

// A key whose listing gives its expiry in a form the app cannot read keeps that expiry: an edit that would keep
// it sends nothing; one with a new TTL replaces it.
TEST_F(KVViewModelTest, anExpiryListedInAnOddFormIsNeverDroppedOrSentBack)
{
    const QList<QJsonValue> odd{QJsonValue(QStringLiteral("4102444800")), QJsonValue(4102444800.5), QJsonValue(0),
                                QJsonValue(qint64(std::numeric_limits<qint64>::max()))};
    server.kv().addNamespace("acc1", "A", "nsA");
    for (qsizetype i = 0; i < odd.size(); ++i) {
        SCOPED_TRACE(i);
        const QString key = QStringLiteral("k%1").arg(i);
        server.kv().put("nsA", key, "v1", 4102444800);
        server.kv().listExpirationAs("nsA", key, odd[i]);
    }
    openNamespace("nsA");
    ASSERT_EQ(vm->keys().size(), odd.size());
    for (qsizetype i = 0; i < odd.size(); ++i) {
        SCOPED_TRACE(i);
        const QString key = QStringLiteral("k%1").arg(i);
        EXPECT_TRUE(vm->keys()[i].expirationUnreadable);
        EXPECT_EQ(await([&](auto done) { vm->writeValue(key, "v2", std::nullopt, false, done); }), false);
        EXPECT_TRUE(server.requests("PUT", ".*/values/" + key).isEmpty());
        EXPECT_EQ(vm->expiryRefusal(), QStringLiteral("The key's expiry is listed in a form this app cannot read, so "
                                                      "the edit was not sent. Give an expiration TTL to replace it, or "
                                                      "choose Remove expiry."));
        EXPECT_EQ(server.kv().entry("nsA", key)->expiration, 4102444800);
        EXPECT_EQ(server.kv().entry("nsA", key)->value, QByteArray("v1"));
    }
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k0", "v3", 600, false, done); }), true);
    EXPECT_EQ(server.requests("PUT", ".*/values/k0").last().rawQuery, QByteArray("expiration_ttl=600"));
}

// A removal is a write like any other: after it the key has no expiry, and a listing that still shows the one
// from before is stale. An edit that keeps the expiry, on this screen or reopened, sends none; and a TTL written
// after the removal is not taken as listed while the listing shows the expiry from before the removal.
TEST_F(KVViewModelTest, aRemovedExpiryIsNeverSentBackWhileTheListingLags)
{
    const qint64 old = 4102444800;
    server.kv().addNamespace("acc1", "A", "nsA");
    server.kv().put("nsA", "k", "v1", old);
    openNamespace("nsA");
    server.kv().lagListing("nsA");
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v2", std::nullopt, false, done, true); }), true);
    EXPECT_EQ(server.requests("PUT", ".*/values/k").last().rawQuery, QByteArray());
    EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, std::nullopt);

    // Back and reopened: the lagging listing still shows the old expiry; the key shows none.
    const KVNamespace ns = *vm->selectedNamespace();
    vm->selectNamespace(ns);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    ASSERT_EQ(vm->keys().size(), 1);
    EXPECT_EQ(vm->keys()[0].expiration, std::nullopt);
    EXPECT_FALSE(vm->keys()[0].expirationUnreadable);

    // An edit that keeps the expiry sends none, and reads nothing first.
    const int reads = int(keyRequests().size());
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v3", std::nullopt, false, done); }), true);
    EXPECT_EQ(int(keyRequests().size()), reads);
    EXPECT_EQ(server.requests("PUT", ".*/values/k").last().rawQuery, QByteArray());
    EXPECT_EQ(server.kv().entry("nsA", "k")->value, QByteArray("v3"));
    EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, std::nullopt);

    // A TTL now: the listing that shows the expiry from before the removal does not show it.
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v4", 600, false, done); }), true);
    const std::optional<qint64> stored = server.kv().entry("nsA", "k")->expiration;
    ASSERT_TRUE(stored);
    EXPECT_TRUE(vm->keys()[0].expirationUnreadable);
    const int puts = int(server.requests("PUT", ".*/values/k").size());
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v5", std::nullopt, false, done); }), false);
    EXPECT_EQ(int(server.requests("PUT", ".*/values/k").size()), puts);
    EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, stored);

    // Caught up: the listing shows the TTL's expiry, which an edit keeps.
    server.kv().catchUpListing("nsA");
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v6", std::nullopt, false, done); }), true);
    EXPECT_EQ(server.requests("PUT", ".*/values/k").last().rawQuery, "expiration=" + QByteArray::number(*stored));
    EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, stored);
}

// Removed, then a listing that has caught up shows none: the key has none, and an edit still sends none.
TEST_F(KVViewModelTest, aRemovalAListingShowsLeavesTheKeyWithoutExpiry)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    server.kv().put("nsA", "k", "v1", 4102444800);
    openNamespace("nsA");
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v2", std::nullopt, false, done, true); }), true);
    vm->loadKeys(std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    EXPECT_EQ(vm->keys()[0].expiration, std::nullopt);
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v3", std::nullopt, false, done); }), true);
    EXPECT_EQ(server.requests("PUT", ".*/values/k").last().rawQuery, QByteArray());
    EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, std::nullopt);
}

struct NearExpiryCase
{
    const char *label;
    qint64 ahead; // the listed expiry, seconds from now on the server's clock
    bool sent;
    qint64 thisClockOff = 0; // this machine's clock less the server's
};

class KVNearExpiry : public KVViewModelTest, public ::testing::WithParamInterface<NearExpiryCase>
{
protected:
    void TearDown() override { KVViewModel::setClockForTesting({}); }
};

// An expiry already past, or too near for the API to take back, is never sent: the edit says so and names the
// ways out. One far enough ahead is kept as listed. Both are judged on the server's clock, as the listing's Date
// gives it, however far off this machine's is.
TEST_P(KVNearExpiry, anEditSendsBackOnlyAnExpiryTheApiTakes)
{
    const qint64 now = 1900000000;
    server.kv().setClockOffset(now - QDateTime::currentSecsSinceEpoch());
    KVViewModel::setClockForTesting([local = now + GetParam().thisClockOff] { return local; });
    server.kv().addNamespace("acc1", "A", "nsA");
    server.kv().put("nsA", "k", "v1", now + GetParam().ahead);
    openNamespace("nsA");
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v2", std::nullopt, false, done); }), GetParam().sent);
    const auto puts = server.requests("PUT", ".*/values/k");
    if (GetParam().sent) {
        ASSERT_EQ(puts.size(), 1);
        EXPECT_EQ(puts.last().rawQuery, "expiration=" + QByteArray::number(now + GetParam().ahead));
        EXPECT_EQ(vm->expiryRefusal(), std::nullopt);
        return;
    }
    EXPECT_TRUE(puts.isEmpty());
    EXPECT_EQ(vm->expiryRefusal(),
              QStringLiteral("The key's expiry has passed or is less than a minute away, so the edit was not sent. "
                             "Choose Remove expiry, or give an expiration TTL."));
    EXPECT_EQ(server.kv().entry("nsA", "k")->value, QByteArray("v1"));
    // Either way out goes.
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v3", 600, false, done); }), true);
    EXPECT_EQ(server.requests("PUT", ".*/values/k").last().rawQuery, QByteArray("expiration_ttl=600"));
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v4", std::nullopt, false, done, true); }), true);
    EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, KVNearExpiry,
                         ::testing::Values(NearExpiryCase{"past", -100, false}, NearExpiryCase{"now", 0, false},
                                           NearExpiryCase{"halfAMinute", 30, false},
                                           NearExpiryCase{"anHour", 3600, true},
                                           NearExpiryCase{"halfAMinuteWhileThisClockIsADayBehind", 30, false, -86400},
                                           NearExpiryCase{"anHourWhileThisClockIsADayAhead", 3600, true, 86400}),
                         [](const auto &info) { return std::string(info.param.label); });

// A write that never left (refused before anything went: a proxy's refusal, here a closed port) names its key:
// the transport's words alone would not say which one.
TEST_F(KVViewModelTest, aWriteThatNeverLeftNamesItsKey)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    openNamespace("nsA");
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    QUrl closed = server.baseURL();
    closed.setPort(probe.serverPort());
    probe.close();
    CloudflareAPIClient::setBaseURL(closed);
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k\u202E", "v", std::nullopt, true, done); }), false);
    EXPECT_EQ(toastText(), QStringLiteral("Key \"k<U+202E>\" not saved: Connection refused"));
    CloudflareAPIClient::setBaseURL(server.baseURL());
}

TEST_F(KVViewModelTest, anEmptyBulkDeleteSendsNothing)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    openNamespace("nsA");
    const int before = server.requestCount();
    EXPECT_EQ(await([&](auto done) { vm->bulkDeleteKeys({}, done); }), false);
    EXPECT_EQ(server.requestCount(), before);
}

struct WriteBackCase
{
    const char *label;
    bool hasExpiration;
    bool hasMetadata;
    std::optional<qint64> ttl;
    QByteArray query;
};

class KVWriteBack : public KVViewModelTest, public ::testing::WithParamInterface<WriteBackCase>
{
};

// The list shows the expiry the server stored: the one kept, or the one a TTL gave, as its listing says.
TEST_P(KVWriteBack, anEditKeepsWhatTheUserDidNotChange)
{
    const WriteBackCase &c = GetParam();
    server.kv().addNamespace("acc1", "A", "nsA");
    server.kv().put("nsA", "k", "old", c.hasExpiration ? std::optional<qint64>(4102444800) : std::nullopt,
                    c.hasMetadata ? std::optional<QJsonValue>(QJsonObject{{"owner", "web"}}) : std::nullopt);
    openNamespace("nsA");
    EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "new", c.ttl, false, done); }), true);
    const auto request = server.requests("PUT", ".*/values/k").last();
    EXPECT_EQ(request.rawQuery, c.query);
    EXPECT_EQ(request.body.contains("name=\"metadata\""), c.hasMetadata);
    const auto stored = server.kv().entry("nsA", "k");
    EXPECT_EQ(stored->value, QByteArray("new"));
    EXPECT_EQ(stored->metadata.has_value(), c.hasMetadata);
    EXPECT_EQ(vm->keys()[0].expiration, stored->expiration);
    EXPECT_EQ(toastText(), QStringLiteral("Key updated"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KVWriteBack,
    ::testing::Values(WriteBackCase{"plain", false, false, std::nullopt, ""},
                      WriteBackCase{"plainWithTtl", false, false, 600, "expiration_ttl=600"},
                      WriteBackCase{"expiringKept", true, false, std::nullopt, "expiration=4102444800"},
                      WriteBackCase{"expiringWithTtl", true, false, 600, "expiration_ttl=600"},
                      WriteBackCase{"metadataKept", false, true, std::nullopt, ""},
                      WriteBackCase{"metadataAndExpiryKept", true, true, std::nullopt, "expiration=4102444800"},
                      WriteBackCase{"metadataKeptWithTtl", true, true, 600, "expiration_ttl=600"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(KVViewModelTest, aNewKeyGoesToTheFrontWithTheExpiryItWasWrittenWith)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    server.kv().put("nsA", "existing", "v");
    openNamespace("nsA");
    EXPECT_EQ(await([&](auto done) { vm->writeValue("fresh", "v", 120, true, done); }), true);
    EXPECT_EQ(vm->keys()[0].name, QStringLiteral("fresh"));
    EXPECT_EQ(vm->keys()[0].expiration, server.kv().entry("nsA", "fresh")->expiration);
    EXPECT_EQ(toastText(), QStringLiteral("Key created"));
    EXPECT_FALSE(server.requests("PUT", ".*/values/fresh").last().body.contains("metadata"));
}

// Whatever this machine's clock says, the expiry a TTL gave is the server's: shown as the server stored it,
// and sent back as it is by an edit that keeps it. Until a listing has shown it, such an edit reads it first.
TEST_F(KVViewModelTest, theExpiryATtlGaveIsTheServersWhateverThisClockSays)
{
    for (const qint64 skew : {qint64(-3600), qint64(3600)}) {
        SCOPED_TRACE(skew);
        server.kv().addNamespace("acc1", "A", "nsA");
        server.kv().put("nsA", "k", "v1");
        server.kv().setClockOffset(skew);
        openNamespace("nsA");
        EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v2", 600, false, done); }), true);
        const std::optional<qint64> stored = server.kv().entry("nsA", "k")->expiration;
        ASSERT_TRUE(stored);
        EXPECT_EQ(vm->keys()[0].expiration, stored);
        EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v3", std::nullopt, false, done); }), true);
        EXPECT_EQ(server.requests("PUT", ".*/values/k").last().rawQuery, "expiration=" + QByteArray::number(*stored));
        EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, stored);

        // The listing after the write fails: the expiry is not known, so the next edit reads it before it sends.
        server.injectFault("GET", QRegularExpression(".*/nsA/keys"), Fault::error(500, 10001, "Internal error"));
        EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v4", 900, false, done); }), true);
        const std::optional<qint64> later = server.kv().entry("nsA", "k")->expiration;
        const int reads = int(keyRequests().size());
        EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v5", std::nullopt, false, done); }), true);
        EXPECT_EQ(int(keyRequests().size()), reads + 1);
        EXPECT_EQ(server.requests("PUT", ".*/values/k").last().rawQuery, "expiration=" + QByteArray::number(*later));
        EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, later);

        // Not readable then either: nothing is sent, and the key keeps its expiry.
        server.injectFault("GET", QRegularExpression(".*/nsA/keys"), Fault::error(500, 10001, "Internal error"));
        EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v6", 900, false, done); }), true);
        const int puts = int(server.requests("PUT", ".*/values/k").size());
        server.injectFault("GET", QRegularExpression(".*/nsA/keys"), Fault::error(500, 10001, "Internal error"));
        EXPECT_EQ(await([&](auto done) { vm->writeValue("k", "v7", std::nullopt, false, done); }), false);
        EXPECT_EQ(int(server.requests("PUT", ".*/values/k").size()), puts);
        EXPECT_TRUE(toastText().startsWith(QStringLiteral("The key's expiry could not be read, so the edit was not sent.")))
            << toastText().toStdString();
        EXPECT_EQ(server.kv().entry("nsA", "k")->value, QByteArray("v6"));
        server.kv().removeNamespace("nsA");
        // The next round's namespace has the same id: a fresh profile, with no marks of this round's writes.
        forgetExpiryMarks();
        vm = std::make_shared<KVViewModel>();
    }
}

TEST_F(KVViewModelTest, readingAMissingKeyToastsAndCompletesWithNothing)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    openNamespace("nsA");
    bool called = false;
    std::optional<KVValueShown> value = KVValueShown{};
    vm->readValue(KVKey{"gone", std::nullopt, std::nullopt}, [&](auto v) {
        called = true;
        value = std::move(v);
    });
    EXPECT_FALSE(vm->isMutating());
    ASSERT_TRUE(waitUntil([&] { return called; }));
    EXPECT_FALSE(value.has_value());
    EXPECT_EQ(toastText(), QStringLiteral("Key not found"));
}

TEST_F(KVViewModelTest, changesBeforeLoadingFailAtOnceAndSendNothing)
{
    std::optional<bool> create, rename, remove, write, del, bulk;
    const KVNamespace ns{"x", "x", std::nullopt};
    const KVKey key{"k", std::nullopt, std::nullopt};
    vm->createNamespace("t", [&](bool ok) { create = ok; });
    vm->renameNamespace(ns, "t", [&](bool ok) { rename = ok; });
    vm->deleteNamespace(ns, [&](bool ok) { remove = ok; });
    vm->writeValue("k", "v", std::nullopt, true, [&](bool ok) { write = ok; });
    vm->deleteKey(key, [&](bool ok) { del = ok; });
    vm->bulkDeleteKeys({key}, [&](bool ok) { bulk = ok; });
    vm->loadKeys(std::nullopt, true);
    for (const auto &r : {create, rename, remove, write, del, bulk})
        EXPECT_EQ(r, false);
    EXPECT_FALSE(vm->isMutating());
    EXPECT_FALSE(vm->isLoadingKeys());
    QTest::qWait(20);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(toastText(), QString());
}

TEST_F(KVViewModelTest, namespaceChangesUpdateTheListAndTheSelection)
{
    server.kv().addNamespace("acc1", "alpha", "n1");
    server.kv().addNamespace("acc1", "beta", "n2");
    server.kv().put("n1", "k", "v");
    openNamespace("n1");
    EXPECT_EQ(await([&](auto done) { vm->renameNamespace(vm->namespaces()[0], "zeta", done); }), true);
    EXPECT_EQ(vm->namespaces()[0].title, QStringLiteral("zeta")); // a rename does not move it
    EXPECT_EQ(vm->selectedNamespace()->title, QStringLiteral("zeta"));
    EXPECT_EQ(await([&](auto done) { vm->createNamespace("  gamma ", done); }), true);
    EXPECT_EQ(toastText(), QStringLiteral("Namespace \"  gamma \" created"));
    EXPECT_EQ(server.kv().namespaces("acc1").last().title, QStringLiteral("  gamma "));
    EXPECT_EQ(await([&](auto done) { vm->deleteNamespace(*vm->selectedNamespace(), done); }), true);
    EXPECT_EQ(toastText(), QStringLiteral("Namespace \"zeta\" deleted"));
    EXPECT_FALSE(vm->selectedNamespace());
    EXPECT_TRUE(vm->keys().isEmpty());
    EXPECT_EQ(vm->namespaces().size(), 2);
}

TEST_F(KVViewModelTest, aFailedKeyDeleteKeepsTheKey)
{
    server.kv().addNamespace("acc1", "A", "nsA");
    server.kv().put("nsA", "k", "v");
    openNamespace("nsA");
    server.injectFault("DELETE", "/accounts/acc1/storage/kv/namespaces/nsA/values/k",
                       Fault::error(403, 10000, "Authentication error"));
    EXPECT_EQ(await([&](auto done) { vm->deleteKey(vm->keys()[0], done); }), false);
    EXPECT_EQ(toastText(), QStringLiteral("Authentication error"));
    EXPECT_EQ(vm->keys().size(), 1);
    EXPECT_FALSE(vm->isMutating());
}

TEST_F(KVViewModelTest, switchingAccountsDropsTheOldAccountsAnswer)
{
    server.kv().addNamespace("acc1", "old-account-ns");
    server.kv().addNamespace("acc2", "new-account-ns");
    server.injectFault("GET", "/accounts/acc1/storage/kv/namespaces", Fault::delay(300));
    vm->loadNamespaces("tok", "acc1");
    vm->switchAccount("tok", "acc2");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingNamespaces(); }));
    QTest::qWait(400);
    ASSERT_EQ(vm->namespaces().size(), 1);
    EXPECT_EQ(vm->namespaces()[0].title, QStringLiteral("new-account-ns"));
    EXPECT_EQ(vm->accountId(), QStringLiteral("acc2"));
}

} // namespace
