/*
 * Drives an R2ViewModel against an in-process fake Cloudflare server and checks what a user would
 * see: the bucket and object lists, the error messages, the toasts and the requests sent. A test
 * fills the fake store, loads the buckets, opens one, and may inject a fault for a method and path
 * before starting the change it is about. Work is asynchronous, so the helpers wait on the view
 * model's loading flags or on a completion callback before anything is asserted. The base URL and
 * the status bar are shared by the whole process, so the fixture sets them up again before its
 * tests run.
 */
#include <gtest/gtest.h>

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/RunSync.h"
#include "viewmodels/DisplayFormat.h"
#include "viewmodels/R2ViewModel.h"
#include "support/ClosedPort.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

using Fault = FakeCloudflareServer::Fault;

// Builds a bucket by hand, without the server, for the sort test and for a deletion that must fail
// before any request is made.
R2Bucket bucketNamed(const QString &name, std::optional<QString> location = std::nullopt)
{
    R2Bucket bucket;
    bucket.name = name;
    bucket.location = std::move(location);
    return bucket;
}

// Only the key is filled in, which is enough for a deletion that is expected to fail without
// reaching the server.
R2Object objectKeyed(const QString &key)
{
    R2Object object;
    object.key = key;
    return object;
}

// gtest builds a new fixture for each test, so the fake server and the view model start empty.
// What outlives a test is the static base URL and the shared status bar, and SetUp resets both.
class R2ViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        server.addAccount("Main", "acc1");
        server.addAccount("Other", "acc2");
        // The status bar may still show the toast of the test before. With no exit time it can go
        // at once, and the short wait lets the event loop finish that before the test reads any
        // toast.
        StatusBarService::shared().setExitDurationMs(0);
        StatusBarService::shared().hide();
        QTest::qWait(20);
    }

    // The wait ends as soon as the loading flag is down, so it relies on loadBuckets raising the
    // flag before it returns. The helper has to stay void, because gtest's ASSERT macros return
    // without a value.
    void loadBuckets(const QString &account = "acc1")
    {
        vm->loadBuckets("tok", account);
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingBuckets(); }));
    }

    // Loads the account's buckets and opens the named one, waiting for its first page.
    void openBucket(const QString &name)
    {
        loadBuckets();
        for (const auto &bucket : vm->buckets()) {
            if (bucket.name == name)
                vm->selectBucket(bucket);
        }
        // If no bucket had that name, nothing was selected and no load runs. The wait below would
        // then pass at once, so the selection is checked first.
        ASSERT_TRUE(vm->selectedBucket());
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingObjects(); }));
    }

    // The result is optional, so comparing it with false is a real check: an empty optional equals
    // neither true nor false.
    std::optional<bool> await(const std::function<void(R2ViewModel::Completion)> &start)
    {
        return awaitCompletion(start);
    }

    QString toastText()
    {
        // One pass of the event loop, so that anything already queued for the status bar is
        // carried out before its text is read.
        QTest::qWait(0);
        return StatusBarService::shared().messageText();
    }

    QStringList keys() const
    {
        QStringList out;
        for (const auto &o : vm->objects())
            out << o.key;
        return out;
    }

    // Members are destroyed in reverse order, so the view model goes before the server it talks
    // to. Keep the server declared first.
    FakeCloudflareServer server;
    std::shared_ptr<R2ViewModel> vm = std::make_shared<R2ViewModel>();
};

// The sort has to be stable: "same" and "SAME" are equal once case is ignored, so the one that
// came first stays first. An order by character code would instead put "SAME" before "beta".
TEST_F(R2ViewModelTest, bucketsAreSortedIgnoringCaseAndEqualNamesKeepTheirOrder)
{
    QList<R2Bucket> buckets{bucketNamed("beta"), bucketNamed("Alpha"), bucketNamed("gamma"),
                            bucketNamed("same", QStringLiteral("weur")), bucketNamed("SAME")};
    R2ViewModel::sortBuckets(buckets);
    QStringList names;
    for (const auto &b : buckets)
        names << b.name + (b.location ? "@" + *b.location : QString());
    EXPECT_EQ(names, (QStringList{"Alpha", "beta", "gamma", "same@weur", "SAME"}));
}

TEST_F(R2ViewModelTest, aFailedLoadKeepsTheBucketsAndTheNextLoadClearsTheMessage)
{
    server.r2().addBucket("acc1", "photos");
    loadBuckets();
    ASSERT_EQ(vm->buckets().size(), 1);
    // The fault is used up by the next matching request, so only the second load fails. The bucket
    // from the first load has to survive it.
    server.injectFault("GET", "/accounts/acc1/r2/buckets", Fault::error(403, 10000, "Authentication error"));
    loadBuckets();
    EXPECT_EQ(vm->bucketsErrorMessage(), QStringLiteral("Authentication error"));
    EXPECT_EQ(vm->buckets().size(), 1);
    // Not waited for on purpose: the old message must be gone as soon as the new load starts, not
    // when its answer arrives.
    vm->loadBuckets("tok", "acc1");
    EXPECT_FALSE(vm->bucketsErrorMessage());
}

TEST_F(R2ViewModelTest, aPageOfBucketAArrivingAfterBWasOpenedIsDropped)
{
    server.r2().addBucket("acc1", "a-bucket");
    server.r2().addBucket("acc1", "b-bucket");
    server.r2().put("acc1", "a-bucket", "from-a", "1");
    server.r2().put("acc1", "b-bucket", "from-b", "2");
    loadBuckets();
    // Holds back the answer for a-bucket by 300 ms, so that it comes in after b-bucket has been
    // selected and its own listing requested.
    server.injectFault("GET", QRegularExpression("^.*/a-bucket/objects$"), Fault::delay(300));
    vm->selectBucket(vm->buckets()[0]);
    vm->selectBucket(vm->buckets()[1]);
    EXPECT_TRUE(vm->objects().isEmpty()) << "selecting empties the list at once";
    EXPECT_FALSE(vm->hasMoreObjects());
    // Waits until the delayed first request has been answered by the server. Checking the keys
    // earlier would pass even if the late page were later added to b-bucket's list.
    ASSERT_TRUE(waitUntil([&] { return server.requests("GET", ".*/objects").size() == 2 &&
                                             server.requests("GET", ".*/objects")[0].status == 200; }));
    // The server having answered does not mean the client has read the answer, so it gets a little
    // longer to arrive and be dropped.
    QTest::qWait(50);
    EXPECT_EQ(keys(), QStringList{"from-b"});
    EXPECT_EQ(vm->selectedBucket()->name, QStringLiteral("b-bucket"));
}

TEST_F(R2ViewModelTest, theNextPageOfAPrefixedListingKeepsItsPrefixAndCursor)
{
    server.r2().addBucket("acc1", "photos");
    // A page holds 200 objects, so 250 under "2024/" make one full page and one of 50. The three
    // under "2023/" would show up in the counts if the prefix were lost on the second page.
    server.r2().addGeneratedObjects("acc1", "photos", 250, "2024/img-");
    server.r2().addGeneratedObjects("acc1", "photos", 3, "2023/img-");
    openBucket("photos");
    vm->loadObjects(QStringLiteral("2024/"), true);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingObjects(); }));
    EXPECT_EQ(vm->objects().size(), 200);
    EXPECT_TRUE(vm->hasMoreObjects());
    vm->loadMoreObjectsIfNeeded();
    vm->loadMoreObjectsIfNeeded(); // a load runs: nothing more is asked for
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingObjects(); }));
    // The listings in order: the one from opening the bucket, the first page for the prefix, and
    // the next page. A fourth would mean that the second call above was not ignored.
    const auto pages = server.requests("GET", ".*/objects");
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[2].queryValue("prefix"), QStringLiteral("2024/"));
    EXPECT_FALSE(pages[2].queryValue("cursor").isEmpty());
    EXPECT_EQ(pages[2].queryNames(), (QStringList{"per_page", "prefix", "cursor"}));
    EXPECT_EQ(vm->objects().size(), 250);
    EXPECT_FALSE(vm->hasMoreObjects());
    // With the last page loaded there is nothing more to ask for, so the number of listings must
    // still be three after the wait.
    vm->loadMoreObjectsIfNeeded();
    QTest::qWait(50);
    EXPECT_EQ(server.requests("GET", ".*/objects").size(), 3);
}

TEST_F(R2ViewModelTest, aFailedResetLoadLeavesNoObjectsAndKeepsHasMore)
{
    server.r2().addBucket("acc1", "photos");
    // One object more than a page of 200, so the first load leaves hasMoreObjects true. That is
    // the value the failed load must not change.
    server.r2().addGeneratedObjects("acc1", "photos", 201);
    openBucket("photos");
    ASSERT_TRUE(vm->hasMoreObjects());
    server.injectFault("GET", QRegularExpression("^.*/objects$"), Fault::html(502));
    vm->loadObjects(std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingObjects(); }));
    // A gateway's HTML page carries no API error to quote, so the message is made from the HTTP
    // status and the action that failed.
    EXPECT_EQ(vm->objectsErrorMessage(), QStringLiteral("HTTP 502: Failed to list objects"));
    EXPECT_TRUE(vm->objects().isEmpty());
    // The reset empties the list when it starts, but hasMoreObjects is left as the load before set
    // it, since the failed one learned nothing new.
    EXPECT_TRUE(vm->hasMoreObjects());
}

TEST_F(R2ViewModelTest, bulkDeleteCountsFailuresAndKeepsTheFailedObject)
{
    server.r2().addBucket("acc1", "photos");
    for (const char *key : {"a", "b", "c", "d"})
        server.r2().put("acc1", "photos", key, "x");
    openBucket("photos");
    server.injectFault("DELETE", QRegularExpression("^.*/objects/b$"), Fault::error(500, 10001, "Internal error"));
    QList<R2Object> chosen;
    // "d" is left out of the choice, so that its staying in the list shows that only the chosen
    // objects are touched.
    for (const auto &o : vm->objects())
        if (o.key != "d")
            chosen << o;
    const auto result = await([&](auto done) { vm->deleteObjects(chosen, done); });
    EXPECT_EQ(result, false);
    EXPECT_EQ(toastText(), QStringLiteral("1 of 3 deletions failed.\n\nb: Internal error"));
    EXPECT_TRUE(StatusBarService::shared().isLasting()) << "a list of failures stays until it is closed";
    EXPECT_EQ(keys(), (QStringList{"b", "d"}));
    EXPECT_FALSE(vm->isMutating());
    // All three were sent, in the order given: the failure of "b" did not stop "c" from being
    // deleted.
    const auto sent = server.requests("DELETE", ".*/objects/.*");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].segments.last(), "a");
    EXPECT_EQ(sent[2].segments.last(), "c");

    // The fault for "b" was spent on the first try, so this second deletion of the objects left
    // over succeeds in full.
    chosen = vm->loadedObjects({"b", "d"});
    EXPECT_EQ(await([&](auto done) { vm->deleteObjects(chosen, done); }), true);
    EXPECT_EQ(toastText(), QStringLiteral("2 objects deleted"));
    EXPECT_FALSE(StatusBarService::shared().isLasting());
    EXPECT_TRUE(vm->objects().isEmpty());
}

// Deletions whose answers were lost and whose read-back failed may or may not have been made: the summary counts
// them apart from the failed, and the toast is drawn as a failure only when one failed.
TEST_F(R2ViewModelTest, bulkDeleteCountsLostAnswersApartFromFailures)
{
    const Fault made = Fault::carriedOutThenGateway(502); // the server deleted it; a gateway's page came back
    const Fault lost = Fault::html(502);                  // not deleted; a gateway's page came back
    const Fault refused = Fault::error(500, 10001, "Internal error");
    // One row for each run: the fault for each key, where an empty one lets the deletion through,
    // then the expected toast and the keys left on the server. In the first row "a" is gone though
    // its answer was lost, "b" was refused and "c" never deleted, so one failed, two are unknown,
    // and "b" and "c" are left.
    const struct
    {
        const char *what;
        QList<std::optional<Fault>> faults; // for a, b, c
        QString summary;
        StatusBarType type;
        QStringList left;
    } cases[] = {
        {"one failed, two lost", {made, refused, lost}, "1 of 3 deletions failed, and 2 may or may not have been made.",
         StatusBarType::error, {"b", "c"}},
        {"two lost, none failed", {made, lost, std::nullopt}, "2 of 3 deletions may or may not have been made.",
         StatusBarType::warning, {"b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The store lasts from one row to the next, so the bucket is added only once, while the
        // objects are put back each time.
        if (!server.r2().findBucket("acc1", "photos"))
            server.r2().addBucket("acc1", "photos");
        for (const char *key : {"a", "b", "c"})
            server.r2().put("acc1", "photos", key, "x");
        openBucket("photos");
        const char *const keys[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i)
            if (c.faults[i])
                server.injectFault("DELETE", QRegularExpression(QStringLiteral("^.*/objects/%1$").arg(keys[i])), *c.faults[i]);
        // Nothing reads back what was deleted.
        server.injectFault("GET", QRegularExpression("^.*/objects$"), Fault::html(503), -1);
        // False even when nothing is known to have failed: the completion reports true only when
        // the deletions are known to be made.
        EXPECT_EQ(await([&](auto done) { vm->deleteObjects(vm->objects(), done); }), false);
        const QString text = toastText();
        EXPECT_TRUE(text.startsWith(c.summary + QStringLiteral("\n\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("a: A gateway answered HTTP 502 in place of the server. The change may "
                                                 "or may not have been made.")))
            << text.toStdString();
        EXPECT_EQ(StatusBarService::shared().type(), c.type);
        EXPECT_TRUE(StatusBarService::shared().isLasting());
        server.clearFaults();
        EXPECT_EQ(server.r2().keys("acc1", "photos"), c.left) << "a deleted on the server";
    }
}

TEST_F(R2ViewModelTest, createAndDeleteBucketUpdateTheListAndToast)
{
    server.r2().addBucket("acc1", "zeta");
    loadBuckets();
    EXPECT_EQ(await([&](auto done) { vm->createBucket("alpha", std::nullopt, done); }), true);
    EXPECT_EQ(toastText(), QStringLiteral("Bucket \"alpha\" created"));
    ASSERT_EQ(vm->buckets().size(), 2);
    EXPECT_EQ(vm->buckets()[0].name, QStringLiteral("alpha"));
    EXPECT_FALSE(server.lastRequest().json().contains("locationHint"));

    EXPECT_EQ(await([&](auto done) { vm->createBucket("Bad Name", std::nullopt, done); }), false);
    EXPECT_EQ(toastText(), QStringLiteral("The specified bucket name is not valid."));

    // After sorting, "zeta" is at index 1. It is opened first so that its deletion also has to
    // clear the selection.
    vm->selectBucket(vm->buckets()[1]);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingObjects(); }));
    EXPECT_EQ(await([&](auto done) { vm->deleteBucket(vm->buckets()[1], done); }), true);
    EXPECT_EQ(toastText(), QStringLiteral("Bucket \"zeta\" deleted"));
    EXPECT_FALSE(vm->selectedBucket());
    EXPECT_EQ(vm->buckets().size(), 1);
}

// Until a load has given the view model a token and an account it has nothing to send a request
// with. Each change must still call its completion, with false, and must not leave isMutating set.
TEST_F(R2ViewModelTest, changesBeforeAnyLoadFailWithoutARequest)
{
    EXPECT_EQ(await([&](auto done) { vm->createBucket("alpha", std::nullopt, done); }), false);
    EXPECT_EQ(await([&](auto done) { vm->deleteBucket(bucketNamed("alpha"), done); }), false);
    EXPECT_EQ(await([&](auto done) { vm->deleteObject(objectKeyed("k"), done); }), false);
    EXPECT_FALSE(vm->isMutating());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(R2ViewModelTest, uploadShowsProgressThenReloadsTheFirstPageWithoutPrefix)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("notes"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    server.r2().addBucket("acc1", "docs");
    server.r2().put("acc1", "docs", "old/a.txt", "a");
    openBucket("docs");
    // Narrows the listing to a prefix that the new key does not match. If the reload after the
    // upload kept it, "notes" would be missing from the list.
    vm->loadObjects(QStringLiteral("old/"), true);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingObjects(); }));

    std::optional<bool> result;
    // Started without the await helper, because the progress text and isMutating have to be read
    // while the upload is still running.
    vm->uploadObject(file.fileName(), "notes", [&](bool ok) { result = ok; });
    EXPECT_EQ(vm->uploadProgress(), QStringLiteral("Uploading notes…"));
    EXPECT_TRUE(vm->isMutating());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);
    EXPECT_FALSE(vm->uploadProgress());
    EXPECT_EQ(toastText(), QStringLiteral("Uploaded \"notes\""));
    const auto put = server.requests("PUT", ".*/objects/notes");
    ASSERT_EQ(put.size(), 1);
    EXPECT_EQ(put[0].header("Content-Type"), "application/octet-stream"); // no extension
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingObjects(); }));
    const auto lists = server.requests("GET", ".*/objects");
    // Opening the bucket, listing the prefix, and the reload after the upload, which is the last
    // one and carries no prefix.
    ASSERT_EQ(lists.size(), 3);
    EXPECT_FALSE(lists.last().hasQuery("prefix"));
    EXPECT_EQ(keys(), (QStringList{"notes", "old/a.txt"}));
}

// An upload whose answer never came, over an object of the same key and size with other bytes: made only when
// the bucket then holds the bytes sent, however the API writes the etag (by size and time where it is no MD5).
// A file written to after it was sent cannot show its bytes by an MD5: that upload may or may not be made.
TEST_F(R2ViewModelTest, anUploadWhoseAnswerIsLostIsMadeOnlyWhenTheBucketHoldsItsBytes)
{
    using Style = FakeR2Store::EtagStyle;
    // Rows with told false expect the "may or may not" text even where the server never stored the
    // bytes. With the file changed since, the MD5 row can no longer be confirmed, while the
    // multipart row can, as size and time do not need the file's bytes.
    const struct
    {
        const char *label;
        Style style;
        bool carriedOut;
        bool fileChanged;
        bool told; // as made
    } cases[] = {
        {"MD5, carried out", Style::md5, true, false, true},
        {"MD5, not carried out", Style::md5, false, false, false},
        {"quoted MD5, carried out", Style::quotedMd5, true, false, true},
        {"quoted MD5, not carried out", Style::quotedMd5, false, false, false},
        {"multipart etag, carried out", Style::multipart, true, false, true},
        {"multipart etag, not carried out", Style::multipart, false, false, false},
        {"MD5, carried out, the file changed since", Style::md5, true, true, false},
        {"multipart etag, carried out, the file changed since", Style::multipart, true, true, true},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    const auto write = [&](const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Long ago, so that a write afterwards shows in its time.
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC),
                                     QFileDevice::FileModificationTime));
    };
    server.r2().addBucket("acc1", "docs");
    openBucket("docs");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        write("new bytes");
        server.r2().setEtagStyle(c.style);
        server.r2().put("acc1", "docs", "notes.txt", "old bytes");
        // Old and new bytes are both nine long, so size cannot tell them apart. Where the etag is
        // no MD5, only this early time shows that the object is not the one just sent.
        server.r2().setLastModified("acc1", "docs", "notes.txt", "2024-05-01T09:30:00.000Z");
        server.injectFault("PUT", QRegularExpression("^.*/objects/notes\\.txt$"),
                           c.carriedOut ? Fault::carriedOutThenDropped() : Fault::dropped());
        // Once the server has the whole body, before the answer is lost.
        QMetaObject::Connection changing;
        if (c.fileChanged)
            changing = QObject::connect(&server, &FakeCloudflareServer::requestReceived, [&] {
                // ReadWrite does not truncate, so this turns "new bytes" into "New bytes": the
                // size stays the same, but the content and the modification time change.
                QFile file(path);
                if (file.open(QIODevice::ReadWrite))
                    file.write("N");
            });
        EXPECT_EQ(await([&](auto done) { vm->uploadObject(path, "notes.txt", done); }), c.told);
        // Must come before the next row, or the handler would go on changing the file that row has
        // just written. For rows that connected nothing, the empty connection makes this do
        // nothing.
        QObject::disconnect(changing);
        if (c.told)
            EXPECT_EQ(toastText(), QStringLiteral("Uploaded \"notes.txt\""));
        else
            EXPECT_TRUE(toastText().endsWith(QString::fromUtf8(ChangeOutcome::mayOrMayNotText))) << toastText().toStdString();
        EXPECT_EQ(server.r2().object("acc1", "docs", "notes.txt")->body, c.carriedOut ? "new bytes" : "old bytes");
        // Lets a reload that is still running finish, so that it does not overlap with the next
        // row's upload.
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingObjects(); }));
    }
}

// An upload refused before it left names its key (the transport's words alone would not say which object); the
// API's own refusal is told as it stands.
TEST_F(R2ViewModelTest, anUploadThatNeverLeftNamesItsKey)
{
    // The key holds U+202E, which reverses the direction of the text after it. The toast has to
    // spell it out as <U+202E>, so that the name cannot rearrange the message around it.
    const struct
    {
        const char *what;
        bool closedPort;
        QString told;
    } cases[] = {
        {"a closed port", true, QStringLiteral("\"n<U+202E>.txt\" not uploaded: Connection refused")},
        {"the API", false, QStringLiteral("Internal error")},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
    file.close();
    server.r2().addBucket("acc1", "docs");
    openBucket("docs");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QUrl closed = atAClosedPort(server.baseURL());
        ASSERT_FALSE(closed.isEmpty());
        if (c.closedPort)
            CloudflareAPIClient::setBaseURL(closed);
        else
            server.injectFault("PUT", QRegularExpression("^.*/objects/.*$"), Fault::error(500, 10001, "Internal error"));
        const auto told = await([&](auto done) { vm->uploadObject(path, QStringLiteral("n\u202E.txt"), done); });
        // Put back before the checks, since the base URL is static: the next row and any later
        // load need the fake server again.
        CloudflareAPIClient::setBaseURL(server.baseURL());
        EXPECT_EQ(told, false);
        EXPECT_EQ(toastText(), c.told);
        EXPECT_FALSE(server.r2().object("acc1", "docs", QStringLiteral("n\u202E.txt")));
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingObjects(); }));
    }
}

TEST_F(R2ViewModelTest, downloadToastNamesTheLastPathComponentAndWhereItWent)
{
    QTemporaryDir dir;
    server.r2().addBucket("acc1", "docs");
    server.r2().put("acc1", "docs", "reports/2024/q1.csv", "a,b\n");
    openBucket("docs");
    EXPECT_EQ(await([&](auto done) { vm->downloadObject(vm->objects()[0], dir.filePath("q1.csv"), done); }), true);
    EXPECT_EQ(toastText(), QStringLiteral("Downloaded \"q1.csv\" to ") + DisplayFormat::filePath(dir.filePath("q1.csv")));
    QFile saved(dir.filePath("q1.csv"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "a,b\n");
}

// The selection and the old buckets must be gone as soon as switchAccount returns, before the new
// account's list has arrived, so that "mine" is not shown under "acc2".
TEST_F(R2ViewModelTest, anotherAccountClearsTheSelectionAndLoadsItsBuckets)
{
    server.r2().addBucket("acc1", "mine");
    server.r2().addBucket("acc2", "theirs");
    openBucket("mine");
    vm->switchAccount("tok", "acc2");
    EXPECT_FALSE(vm->selectedBucket());
    EXPECT_TRUE(vm->buckets().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingBuckets(); }));
    ASSERT_EQ(vm->buckets().size(), 1);
    EXPECT_EQ(vm->buckets()[0].name, QStringLiteral("theirs"));
}

// Needs no fixture, as contentTypeFor is static and the test creates none of these files: the path
// alone decides. A missing extension and an unknown one both fall back to
// application/octet-stream.
TEST(R2ContentType, comesFromTheExtension)
{
    EXPECT_EQ(R2ViewModel::contentTypeFor("/tmp/a.txt"), QStringLiteral("text/plain"));
    EXPECT_EQ(R2ViewModel::contentTypeFor("/tmp/a.png"), QStringLiteral("image/png"));
    EXPECT_EQ(R2ViewModel::contentTypeFor("/tmp/README"), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(R2ViewModel::contentTypeFor("/tmp/a.zzqq"), QStringLiteral("application/octet-stream"));
}

} // namespace
