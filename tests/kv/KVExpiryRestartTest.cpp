#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "services/KVExpiryMarks.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FreshKVAccount.h"
#include "support/RunSync.h"
#include "viewmodels/KVViewModel.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {

// What the app wrote to a key's expiry, and a lagging listing does not show yet, outlives the app: a new start
// reads the marks back from the settings file and judges an edit by them as the run that wrote them did.
class KVExpiryRestart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        startOnAFreshKVAccount(server);
        KVViewModel::setClockForTesting([this] { return now; });
        server.kv().addNamespace("acc1", "A", "nsA");
    }

    void TearDown() override { KVViewModel::setClockForTesting({}); }

    void openNamespace()
    {
        vm->loadNamespaces("tok", "acc1");
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingNamespaces(); }));
        ASSERT_EQ(vm->namespaces().size(), 1);
        vm->selectNamespace(vm->namespaces()[0]);
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    }

    // The app quits and starts again: the settings file is read afresh, and a new screen opens the namespace.
    void restart()
    {
        vm.reset();
        Defaults::shared().useFile(Defaults::shared().fileName());
        KVExpiryMarks::shared().reload();
        vm = std::make_shared<KVViewModel>();
        openNamespace();
    }

    std::optional<bool> write(const QByteArray &value, std::optional<qint64> ttl, bool removeExpiry = false)
    {
        return awaitCompletion([&](KVViewModel::Completion done) {
            vm->writeValue("k", value, ttl, false, std::move(done), removeExpiry);
        });
    }

    QByteArray lastPutQuery() const { return server.requests("PUT", ".*/values/k").last().rawQuery; }

    FakeCloudflareServer server;
    std::shared_ptr<KVViewModel> vm = std::make_shared<KVViewModel>();
    qint64 now = QDateTime::currentSecsSinceEpoch();
};

TEST_F(KVExpiryRestart, aRemovedExpiryStaysRemovedAfterARestartWhileTheListingLags)
{
    const qint64 old = now + 86400;
    server.kv().put("nsA", "k", "v1", old);
    openNamespace();
    server.kv().lagListing("nsA");
    EXPECT_EQ(write("v2", std::nullopt, true), true);
    ASSERT_EQ(server.kv().entry("nsA", "k")->expiration, std::nullopt);

    now += 30;
    restart();
    // The lagging listing still gives the old expiry; the key shows none.
    ASSERT_EQ(vm->keys().size(), 1);
    EXPECT_EQ(vm->keys()[0].expiration, std::nullopt);
    EXPECT_EQ(write("v3", std::nullopt), true);
    EXPECT_EQ(lastPutQuery(), QByteArray());
    EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, std::nullopt);
    EXPECT_EQ(server.kv().entry("nsA", "k")->value, QByteArray("v3"));
}

TEST_F(KVExpiryRestart, aTtlWrittenBeforeARestartIsKeptByABlankEdit)
{
    server.kv().put("nsA", "k", "v1");
    openNamespace();
    server.kv().lagListing("nsA");
    EXPECT_EQ(write("v2", 600), true);
    const std::optional<qint64> stored = server.kv().entry("nsA", "k")->expiration;
    ASSERT_TRUE(stored);

    now += 30;
    restart();
    EXPECT_TRUE(vm->keys()[0].expirationUnreadable);
    // Not listed yet: nothing is sent, and the sheet is told why.
    const qsizetype puts = server.requests("PUT", ".*/values/k").size();
    EXPECT_EQ(write("v3", std::nullopt), false);
    EXPECT_EQ(server.requests("PUT", ".*/values/k").size(), puts);
    EXPECT_EQ(vm->expiryRefusal(),
              QStringLiteral("The key's new expiry is not listed yet, so the edit was not sent. Try again in a moment."));
    EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, stored);

    // Listed now: the edit keeps the TTL's expiry, and the mark is gone from the settings file.
    server.kv().catchUpListing("nsA");
    EXPECT_EQ(write("v4", std::nullopt), true);
    EXPECT_EQ(lastPutQuery(), "expiration=" + QByteArray::number(*stored));
    EXPECT_EQ(server.kv().entry("nsA", "k")->expiration, stored);
    EXPECT_FALSE(KVExpiryMarks::shared().find("nsA", "k", now));
}

// Past the horizon a mark no longer speaks for the key: the listing, however it lags, is taken as it is.
TEST_F(KVExpiryRestart, aMarkPastTheHorizonIsDropped)
{
    const qint64 old = now + 86400;
    server.kv().put("nsA", "k", "v1", old);
    openNamespace();
    server.kv().lagListing("nsA");
    EXPECT_EQ(write("v2", std::nullopt, true), true);
    now += KVExpiryMarks::horizonSeconds - 1;
    restart();
    EXPECT_EQ(vm->keys()[0].expiration, std::nullopt);
    now += 2;
    restart();
    EXPECT_EQ(vm->keys()[0].expiration, old);
}

// The store keeps at most maxCount marks, the newest, whether read from the file or written since.
TEST_F(KVExpiryRestart, theStoreIsBoundedAndDropsTheOldestFirst)
{
    // One more mark in the file than the store keeps, two a second, all within the horizon: "0" is the oldest.
    QJsonArray stored;
    for (qsizetype i = 0; i <= KVExpiryMarks::maxCount; ++i)
        stored.append(QJsonObject{{"namespace", "nsA"},
                                  {"key", QString::number(i)},
                                  {"writtenAt", now - KVExpiryMarks::maxCount / 2 + (i + 1) / 2},
                                  {"removed", i % 2 == 0},
                                  {"stale", QJsonArray{now + i}}});
    Defaults::shared().setValue(KVExpiryMarks::settingsKey, QJsonDocument(stored).toJson(QJsonDocument::Compact));
    KVExpiryMarks &marks = KVExpiryMarks::shared();
    marks.reload();
    const auto kept = [&](qsizetype i) { return marks.find("nsA", QString::number(i), now).has_value(); };
    EXPECT_FALSE(kept(0));
    EXPECT_TRUE(kept(1));
    const auto last = marks.find("nsA", QString::number(KVExpiryMarks::maxCount), now);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->stale, QList<qint64>{now + KVExpiryMarks::maxCount});
    EXPECT_TRUE(last->removed);
    EXPECT_EQ(last->writtenAt, now);

    // A new mark drops one of the two oldest, and the file holds what the store does.
    marks.put("nsB", "k", {{}, true, false, now});
    Defaults::shared().useFile(Defaults::shared().fileName());
    marks.reload();
    EXPECT_NE(kept(1), kept(2));
    EXPECT_TRUE(kept(3));
    EXPECT_TRUE(marks.find("nsB", "k", now));
}

} // namespace
