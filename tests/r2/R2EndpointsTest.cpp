/*
 * Runs the R2 bucket and object calls of CloudflareAPIClient against a fake server and checks what
 * goes out as well as what comes back. A typical test seeds the fake's store or injects a fault,
 * drives the coroutine to its end with runSync or failureOf, and then looks at the recorded
 * requests, the store or a file on disk. Seeding and faults have to come before the call they are
 * meant for. The table-driven suites derive from the same fixture and add just their case type.
 * Base URL and timeouts are set through static functions of the client, so the tests that change
 * them put them back themselves.
 */
#include "models/R2UploadSent.h"
#include "networking/ClientFixture.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/RawHttpServer.h"
#include "support/RunSync.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace std::chrono_literals;

namespace {

using Fault = FakeCloudflareServer::Fault;

// Common ground for the suites below: one bucket in the fake and one temporary directory.
// GoogleTest builds a new fixture for each test, so files written by one test are not seen by the
// next.
class R2Endpoints : public ClientTest
{
protected:
    // The base SetUp comes first, before the fake server is given its bucket.
    void SetUp() override
    {
        ClientTest::SetUp();
        server.r2().addBucket(account, "my-bucket");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no transfer test runs
        // without a directory to write in.
        ASSERT_TRUE(dir.isValid());
    }

    // Returns the full path of the file. QFile closes when the function returns, so the bytes are
    // on disk before a caller hands the path to an upload. An existing file of that name is
    // overwritten.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A file that cannot be opened reads as "<missing>", which keeps a vanished file apart from an
    // empty one when a test compares contents.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Removed with its contents when the fixture is destroyed. Tests that count the files in it
    // depend on it starting out empty.
    QTemporaryDir dir;
};

// One client call and the exact request it has to produce. Method, target, type and body are
// compared as bytes, so the order of query items and of JSON keys matters.
struct RequestCase
{
    // Becomes part of the GoogleTest name, so it must be unique within the suite and made of
    // letters, digits or underscores.
    const char *label;
    // The second argument is the path of a prepared file: the upload case reads it, the download
    // case derives its own target from it, and the others leave it unnamed.
    std::function<QCoro::Task<void>(const CloudflareAPIClient &, const QString &file)> call;
    QByteArray method;
    QByteArray target; // after /client/v4/accounts/acc1/r2/buckets
    QByteArray contentType; // empty: no header at all
    QByteArray body;
};

// Gives calls with different result types the one Task<void> signature that RequestCase stores.
// The task is taken by value, so it lives in this coroutine's frame until it has finished. The
// result is dropped, but an exception still passes through the co_await.
template <typename T>
QCoro::Task<void> ignore(QCoro::Task<T> task)
{
    co_await std::move(task);
}

class R2Requests : public R2Endpoints, public ::testing::WithParamInterface<RequestCase>
{
};

// Seeds what the cases refer to, makes the one call, and compares the recorded request piece by
// piece.
TEST_P(R2Requests, sendTheDocumentedRequest)
{
    const RequestCase &c = GetParam();
    // The download case needs this object, "spare" is there to be deleted, and "my bucket" is
    // there to be listed.
    server.r2().put(account, "my-bucket", "folder/my file?.txt", "stored");
    server.r2().addBucket(account, "spare");
    server.r2().addBucket(account, "my bucket");
    const QString file = writeFile("upload.txt", "line one\nline two\n");
    // From here on the count covers just the call of the case, so an additional request made by
    // the client would show as 2.
    server.clearRequests();
    runSync(c.call(client, file));
    // Fatal, because the checks below read the last request and mean nothing if none was made.
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.lastRequest();
    EXPECT_EQ(request.method, c.method);
    // With c.target "/spare" the full target is "/client/v4/accounts/acc1/r2/buckets/spare"; with
    // an empty one it is the collection itself, as for creating a bucket.
    EXPECT_EQ(request.target, "/client/v4/accounts/acc1/r2/buckets" + c.target);
    EXPECT_EQ(request.header("Content-Type"), c.contentType);
    // Comparing the value alone would not tell an absent header from an empty one, so its presence
    // is checked separately.
    EXPECT_EQ(request.hasHeader("Content-Type"), !c.contentType.isEmpty());
    EXPECT_EQ(request.header("Authorization"), "Bearer test-token");
    EXPECT_EQ(request.body, c.body);
}

// The cases cover query building, JSON bodies and path encoding. An omitted option must leave no
// trace in the request, neither an empty query item nor a null in the body.
INSTANTIATE_TEST_SUITE_P(
    AllOperations, R2Requests,
    ::testing::Values(
        RequestCase{"listBuckets", [](const CloudflareAPIClient &c, const QString &) { return ignore(c.listR2Buckets("acc1")); },
                    "GET", "?per_page=1000", {}, {}},
        RequestCase{"listBucketsAfterCursor",
                    [](const CloudflareAPIClient &c, const QString &) { return ignore(c.listR2BucketsPage("acc1", "YQ")); },
                    "GET", "?per_page=1000&cursor=YQ", {}, {}},
        RequestCase{"createWithoutHint",
                    [](const CloudflareAPIClient &c, const QString &) {
                        // Without a hint the body holds the name alone; a "locationHint":null
                        // would fail the byte comparison.
                        return ignore(c.createR2Bucket("acc1", "new-bucket", std::nullopt));
                    },
                    "POST", "", "application/json", R"({"name":"new-bucket"})"},
        RequestCase{"createWithHint",
                    [](const CloudflareAPIClient &c, const QString &) {
                        // The hint stands before the name in the expected body, and the comparison
                        // is by bytes, so the keys must come out in this order.
                        return ignore(c.createR2Bucket("acc1", "new-bucket", QStringLiteral("weur")));
                    },
                    "POST", "", "application/json", R"({"locationHint":"weur","name":"new-bucket"})"},
        RequestCase{"deleteBucket",
                    [](const CloudflareAPIClient &c, const QString &) { return ignore(c.deleteR2Bucket("acc1", "spare")); },
                    "DELETE", "/spare", {}, {}},
        RequestCase{"listObjects",
                    [](const CloudflareAPIClient &c, const QString &) {
                        // The last argument is the page size and goes out as per_page=200. Prefix
                        // and cursor are unset and add nothing to the query.
                        return ignore(c.listR2Objects("acc1", "my-bucket", std::nullopt, std::nullopt, 200));
                    },
                    "GET", "/my-bucket/objects?per_page=200", {}, {}},
        RequestCase{"listObjectsEmptyPrefixSendsNone",
                    [](const CloudflareAPIClient &c, const QString &) {
                        // A prefix that is set but empty counts as no prefix, so "prefix=" must
                        // not appear. The cursor is still sent.
                        return ignore(c.listR2Objects("acc1", "my-bucket", QString(), QStringLiteral("YQ"), 200));
                    },
                    "GET", "/my-bucket/objects?per_page=200&cursor=YQ", {}, {}},
        RequestCase{"listObjectsPrefixAndCursorInOrder",
                    [](const CloudflareAPIClient &c, const QString &) {
                        // In "photos/a+b c" the slash becomes %2F, the plus %2B and the space %20.
                        // A bare plus in a query is often read as a space, which would ask for
                        // another prefix. The prefix goes before the cursor.
                        return ignore(c.listR2Objects("acc1", "my-bucket", QStringLiteral("photos/a+b c"),
                                                      QStringLiteral("YQ"), 200));
                    },
                    "GET", "/my-bucket/objects?per_page=200&prefix=photos%2Fa%2Bb%20c&cursor=YQ", {}, {}},
        RequestCase{"uploadStreamsTheFileWithItsType",
                    [](const CloudflareAPIClient &c, const QString &file) {
                        // The key's slash and question mark are encoded as %2F and %3F. Left bare,
                        // the question mark would end the path and turn ".txt" into a query. The
                        // body is the content of the file written at the start of the test.
                        return c.uploadR2Object("acc1", "my-bucket", "folder/my file?.txt", file, "text/plain");
                    },
                    "PUT", "/my-bucket/objects/folder%2Fmy%20file%3F.txt", "text/plain", "line one\nline two\n"},
        RequestCase{"download",
                    [](const CloudflareAPIClient &c, const QString &file) {
                        // Downloads the seeded object under a name of its own, so the prepared
                        // upload file is not overwritten.
                        return c.downloadR2Object("acc1", "my-bucket", "folder/my file?.txt", file + ".out");
                    },
                    "GET", "/my-bucket/objects/folder%2Fmy%20file%3F.txt", {}, {}},
        RequestCase{"deleteObjectKeyIsOneSegment",
                    [](const CloudflareAPIClient &c, const QString &) {
                        // The whole key has to stay one path segment. Slashes turn into %2F, so
                        // the ".." between them is no parent step; "#" turns into %23 rather than
                        // starting a fragment, "%" into %25, and "é" into its two UTF-8 bytes,
                        // %C3%A9.
                        return c.deleteR2Object("acc1", "my-bucket", "a/../#x%y é");
                    },
                    "DELETE", "/my-bucket/objects/a%2F..%2F%23x%25y%20%C3%A9", {}, {}},
        RequestCase{"bucketNameWithSpaceIsEncoded",
                    [](const CloudflareAPIClient &c, const QString &) {
                        // Bucket names go through path encoding as well: the space becomes %20.
                        return ignore(c.listR2Objects("acc1", "my bucket", std::nullopt, std::nullopt, 200));
                    },
                    "GET", "/my%20bucket/objects?per_page=200", {}, {}}),
    [](const auto &info) { return std::string(info.param.label); });

// ---- Outcomes -----------------------------------------------------------------------------------------

TEST_F(R2Endpoints, bucketListingFollowsTheCursorOverPages)
{
    // These 1001 buckets and the fixture's "my-bucket" make 1002. At 1000 per page that leaves two
    // for a second page. The number is padded to four digits, as in "bucket-0001".
    for (int i = 1; i <= 1001; ++i)
        server.r2().addBucket(account, QStringLiteral("bucket-%1").arg(i, 4, 10, QLatin1Char('0')));
    const QList<R2Bucket> buckets = runSync(client.listR2Buckets("acc1"));
    EXPECT_EQ(buckets.size(), 1002);
    const auto pages = server.requests("GET", "/accounts/acc1/r2/buckets");
    // Fatal, because both pages are indexed below. The first request must carry no cursor and the
    // second must carry one.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_FALSE(pages[0].hasQuery("cursor"));
    EXPECT_FALSE(pages[1].queryValue("cursor").isEmpty());
}

// A response body sent with status 200, and the message the client should fail with, if it should
// fail.
struct EnvelopeCase
{
    const char *label;
    QByteArray body;
    std::optional<QString> failure; // none: success
    int count = 0;
};

class R2BucketListEnvelopes : public R2Endpoints, public ::testing::WithParamInterface<EnvelopeCase>
{
};

// Replaces the listing's answer with the raw body of the case. Since the HTTP status is 200
// throughout, success or failure is decided by the envelope alone.
TEST_P(R2BucketListEnvelopes, readTheEnvelope)
{
    const EnvelopeCase &c = GetParam();
    server.injectFault("GET", "/accounts/acc1/r2/buckets", Fault::raw(200, c.body));
    const auto failure = failureOf(client.listR2Buckets("acc1"));
    if (!c.failure) {
        EXPECT_FALSE(failure);
        return;
    }
    // A failure told by the envelope is an apiError with code 0; the HTTP status is carried by
    // httpError instead.
    expectAPIError(failure, APIError::Kind::apiError, 0, *c.failure);
}

// A successful envelope without a result, or without buckets in it, is not an error. A failed one
// without messages, whether the errors are absent or empty, falls back to the operation's own
// text. Several messages are joined with a comma, so "a" and "b" give "a, b".
INSTANTIATE_TEST_SUITE_P(
    Cases, R2BucketListEnvelopes,
    ::testing::Values(EnvelopeCase{"noResult", R"({"success":true})", std::nullopt},
                      EnvelopeCase{"resultWithoutBuckets", R"({"success":true,"result":{}})", std::nullopt},
                      EnvelopeCase{"failureWithoutErrors", R"({"success":false})", QStringLiteral("Failed to list R2 buckets")},
                      EnvelopeCase{"failureWithEmptyErrors", R"({"success":false,"errors":[]})",
                                   QStringLiteral("Failed to list R2 buckets")},
                      EnvelopeCase{"failureWithTwoErrors",
                                   R"({"success":false,"errors":[{"code":1,"message":"a"},{"code":2,"message":"b"}]})",
                                   QStringLiteral("a, b")}),
    [](const auto &info) { return std::string(info.param.label); });

// Creating is stricter than listing: a null result fails even though the envelope says success,
// and the message is the fallback for this operation.
TEST_F(R2Endpoints, createFailsWhenTheResultIsNull)
{
    server.injectFault("POST", "/accounts/acc1/r2/buckets", Fault::raw(200, R"({"success":true,"result":null})"));
    expectAPIError(failureOf(client.createR2Bucket("acc1", "new-bucket", std::nullopt)), APIError::Kind::apiError, 0,
                   "Failed to create R2 bucket");
}

// A result_info object as raw JSON, and the cursor the page should then offer.
struct CursorCase
{
    const char *label;
    QByteArray resultInfo; // "" leaves result_info out
    std::optional<QString> cursor;
};

class R2ObjectCursor : public R2Endpoints, public ::testing::WithParamInterface<CursorCase>
{
};

// A cursor handed out for a complete listing would send the caller after a page that is not there,
// so it must come back just when the answer says there is more.
TEST_P(R2ObjectCursor, isReturnedOnlyWhenTruncated)
{
    const CursorCase &c = GetParam();
    // The outer object is left open here so that result_info can be appended; the closing brace is
    // added where the fault is injected.
    QByteArray body = R"({"success":true,"result":[{"key":"a","size":1}])";
    if (!c.resultInfo.isEmpty())
        body += R"(,"result_info":)" + c.resultInfo;
    // The pattern ends at "/objects", so it fits the listing and not the path of a single object.
    server.injectFault("GET", QRegularExpression("^.*/objects$"), Fault::raw(200, body + "}"));
    const R2ObjectsPage page = runSync(client.listR2Objects("acc1", "my-bucket", std::nullopt, std::nullopt, 200));
    EXPECT_EQ(page.objects.size(), 1);
    EXPECT_EQ(page.cursor, c.cursor);
}

// The same cursor "next" is returned with is_truncated true and dropped with false. A missing flag
// counts as false, and a missing result_info as no cursor.
INSTANTIATE_TEST_SUITE_P(
    Cases, R2ObjectCursor,
    ::testing::Values(CursorCase{"truncated", R"({"cursor":"next","is_truncated":true})", QStringLiteral("next")},
                      CursorCase{"notTruncated", R"({"cursor":"next","is_truncated":false})", std::nullopt},
                      CursorCase{"truncationUnsaid", R"({"cursor":"next"})", std::nullopt},
                      CursorCase{"noResultInfo", "", std::nullopt}),
    [](const auto &info) { return std::string(info.param.label); });

// Goes from failures told by the envelope to records that cannot be decoded. A fault is injected
// anew before each call.
TEST_F(R2Endpoints, objectListingFailureSaysWhatTheAPISaidAndABadObjectFailsThePage)
{
    server.injectFault("GET", QRegularExpression("^.*/objects$"),
                       Fault::raw(200, R"({"success":false,"errors":[{"code":1,"message":"listing refused"}]})"));
    expectAPIError(failureOf(client.listR2Objects("acc1", "my-bucket", std::nullopt, std::nullopt, 200)),
                   APIError::Kind::apiError, 0, "listing refused");
    // An empty error list has no message to pass on, so the fallback for listing objects is
    // expected.
    server.injectFault("GET", QRegularExpression("^.*/objects$"), Fault::raw(200, R"({"success":false,"errors":[]})"));
    expectAPIError(failureOf(client.listR2Objects("acc1", "my-bucket", std::nullopt, std::nullopt, 200)),
                   APIError::Kind::apiError, 0, "Failed to list objects");
    // The second entry has no key. An object that cannot be addressed is no usable record, so the
    // page fails although the first entry is fine.
    server.injectFault("GET", QRegularExpression("^.*/objects$"), Fault::raw(200, R"({"success":true,"result":[{"key":"a"},{"size":1}]})"));
    EXPECT_TRUE(failsWith<DecodingError>(failureOf(client.listR2Objects("acc1", "my-bucket", std::nullopt, std::nullopt, 200))));
    // A size that is not a number is unreadable for that object alone: the page reads.
    server.injectFault("GET", QRegularExpression("^.*/objects$"),
                       Fault::raw(200, R"({"success":true,"result":[{"key":"a","size":"big"},{"key":"b","size":7}]})"));
    const auto page = runSync(client.listR2Objects("acc1", "my-bucket", std::nullopt, std::nullopt, 200));
    ASSERT_EQ(page.objects.size(), 2);
    EXPECT_EQ(page.objects[0].key, QStringLiteral("a"));
    // The unreadable size comes back as unset rather than 0, so it cannot be mistaken for an empty
    // object.
    EXPECT_EQ(page.objects[0].size, std::nullopt);
    EXPECT_EQ(page.objects[1].size, 7);
}

// Checks where the message comes from for each kind of answer: the envelope when it has one,
// otherwise a text belonging to the operation.
TEST_F(R2Endpoints, failuresCarryTheEnvelopeOrTheOperationsFallback)
{
    server.injectFault("DELETE", QRegularExpression("^.*/buckets/my-bucket$"), Fault::error(409, 10008, "The bucket is not empty."));
    expectAPIError(failureOf(client.deleteR2Bucket("acc1", "my-bucket")), APIError::Kind::httpError, 409,
                   "The bucket is not empty.");
    // An HTML page holds no envelope to read, so the status 500 is kept and the delete operation's
    // own text is used.
    server.injectFault("DELETE", QRegularExpression("^.*/buckets/my-bucket$"), Fault::html(500));
    expectAPIError(failureOf(client.deleteR2Bucket("acc1", "my-bucket")), APIError::Kind::httpError, 500,
                   "Failed to delete R2 bucket. Buckets must be empty before deletion.");
    // A 2xx envelope that says it failed is a failure; an empty 2xx body is success.
    server.injectFault("DELETE", QRegularExpression("^.*/buckets/my-bucket$"), Fault::successFalse({{10008, "not empty"}}));
    expectAPIError(failureOf(client.deleteR2Bucket("acc1", "my-bucket")), APIError::Kind::apiError, 0, "not empty");
    server.injectFault("DELETE", QRegularExpression("^.*/objects/.*$"), Fault::raw(200, ""));
    EXPECT_FALSE(failureOf(client.deleteR2Object("acc1", "my-bucket", "gone")));
    server.injectFault("PUT", QRegularExpression("^.*/objects/.*$"), Fault::successFalseWithoutErrors());
    expectAPIError(failureOf(client.uploadR2Object("acc1", "my-bucket", "k", writeFile("k", "x"), "text/plain")),
                   APIError::Kind::apiError, 0, "Failed to upload object");
    server.injectFault("GET", QRegularExpression("^.*/objects/.*$"), Fault::error(404, 10007, "The specified key does not exist."));
    expectAPIError(failureOf(client.downloadR2Object("acc1", "my-bucket", "none", dir.filePath("none"))),
                   APIError::Kind::httpError, 404, "The specified key does not exist.");
    // The failed download must not leave an empty or partial file at a path where there was none
    // before.
    EXPECT_FALSE(QFile::exists(dir.filePath("none")));
}

// An empty key would address the object collection. "." and ".." are dot segments:
// ".../my-bucket/objects/.." resolves to the bucket, so deleting such a key would be aimed at the
// bucket itself. Percent-encoding does not help, since URL rules treat %2E as a plain dot.
TEST_F(R2Endpoints, keysThatWouldAddressSomethingElseAreRefusedBeforeSending)
{
    // The file exists, so a refused upload can be blamed on the key and not on a missing source.
    const QString file = writeFile("f", "x");
    for (const QString &key : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        SCOPED_TRACE(key.toStdString());
        expectAPIError(failureOf(client.deleteR2Object("acc1", "my-bucket", key)), APIError::Kind::invalidURL, 0,
                       "Invalid URL");
        expectAPIError(failureOf(client.uploadR2Object("acc1", "my-bucket", key, file, "text/plain")),
                       APIError::Kind::invalidURL, 0, "Invalid URL");
        expectAPIError(failureOf(client.downloadR2Object("acc1", "my-bucket", key, dir.filePath("d"))),
                       APIError::Kind::invalidURL, 0, "Invalid URL");
    }
    // The error alone would not show that nothing was sent; the count does, over the three
    // operations and three keys.
    EXPECT_EQ(server.requestCount(), 0);
}

// ---- Streamed transfers ---------------------------------------------------------------------------------

TEST_F(R2Endpoints, aSmallUploadArrivesByteExact)
{
    // Since 7 is odd, i * 7 % 256 runs through all 256 byte values before repeating. Zero bytes,
    // line breaks and bytes above 127 are therefore among the 70,000, and any handling as text
    // would alter them.
    QByteArray bytes;
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i * 7 % 256));
    runSync(client.uploadR2Object("acc1", "my-bucket", "bin/data.bin", writeFile("data.bin", bytes),
                                  "application/octet-stream"));
    const auto stored = server.r2().object("acc1", "my-bucket", "bin/data.bin");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->body, bytes);
    EXPECT_EQ(stored->contentType, "application/octet-stream");
}

// The bytes are told as they are handed to the transfer, each once: over several pieces and several turns of
// the held cap, the count is the file's, and the file's MD5, read afterwards, is the etag the bucket lists.
TEST_F(R2Endpoints, anUploadTellsWhatItSentEachByteOnce)
{
    // 5 MiB and 12,345 bytes, 5,255,225 in all, so the last piece is not a round size. The memory
    // is uninitialized until the loop below has filled it.
    QByteArray bytes(5 * 1024 * 1024 + 12345, Qt::Uninitialized);
    // The i / 4096 term shifts the pattern by one with each block: offset 0 gives 0, offset 4096
    // gives 222. Blocks that were swapped or sent twice would therefore change the MD5.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + i / 4096) % 251);
    // Shared, because the test still reads the record after the upload has finished.
    auto sent = std::make_shared<R2UploadSent>();
    // Taken before the call, as a lower bound for the start time the upload reports.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    runSync(client.uploadR2Object("acc1", "my-bucket", "big.bin", writeFile("big.bin", bytes), "x/y", sent), 60s);
    // A piece counted twice would push the number past the file's size, and a missed one would
    // leave it short.
    EXPECT_EQ(sent->bytes(), bytes.size());
    const QByteArray md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    // The hash is itself a task and is run once the upload is done. It is compared with one
    // computed here from the bytes in memory, then with the etag in the store.
    EXPECT_EQ(runSync(sent->fileMd5()), md5);
    EXPECT_GE(sent->began(), before);
    const auto stored = server.r2().object("acc1", "my-bucket", "big.bin");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->etag.toLatin1(), md5);
}

// Tests both sides of the limit: one byte more is refused locally, the exact limit is still sent.
TEST_F(R2Endpoints, theSizeLimitIsCheckedOnTheOpenFileBeforeAnythingIsSent)
{
    // Sparse files: nothing is written to disk.
    QFile over(dir.filePath("over.bin"));
    // Resizing sets the length without writing data, which makes a file of limit + 1 bytes cheap.
    ASSERT_TRUE(over.open(QIODevice::WriteOnly) && over.resize(CloudflareAPIClient::r2UploadLimit + 1));
    over.close();
    expectAPIError(failureOf(client.uploadR2Object("acc1", "my-bucket", "over.bin", over.fileName(), "x/y")),
                   APIError::Kind::apiError, 0, CloudflareAPIClient::r2UploadLimitText());
    EXPECT_EQ(server.requestCount(), 0);

    // Exactly at the limit the upload goes out (the fake refuses a body that large once it sees the size).
    QFile at(dir.filePath("at.bin"));
    ASSERT_TRUE(at.open(QIODevice::WriteOnly) && at.resize(CloudflareAPIClient::r2UploadLimit));
    at.close();
    // The upload may still fail at the server. What matters is that the reason is not the local
    // size check, and that one PUT went out announcing the full length.
    const auto failure = failureOf(client.uploadR2Object("acc1", "my-bucket", "at.bin", at.fileName(), "x/y"));
    EXPECT_NE(textOf(failure), CloudflareAPIClient::r2UploadLimitText());
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().method, "PUT");
    EXPECT_EQ(server.lastRequest().header("Content-Length"), QByteArray::number(CloudflareAPIClient::r2UploadLimit));
}

// Runs the failing download first and the complete one second, on the same existing file, so both
// results are judged against known contents.
TEST_F(R2Endpoints, aCompleteDownloadReplacesTheFileAndAFailedOneLeavesItAsItWas)
{
    const QString target = writeFile("report.txt", "old contents");
    server.r2().put(account, "my-bucket", "docs/report.txt", "new contents, longer than before");
    // Answers just the first of the two downloads; the second one gets the stored object.
    server.injectFault("GET", QRegularExpression("^.*/objects/.*$"), Fault::error(500, 10001, "Internal error"));
    EXPECT_TRUE(failureOf(client.downloadR2Object("acc1", "my-bucket", "docs/report.txt", target)));
    EXPECT_EQ(readFile(target), "old contents");

    runSync(client.downloadR2Object("acc1", "my-bucket", "docs/report.txt", target));
    EXPECT_EQ(readFile(target), "new contents, longer than before");
    // The directory holds report.txt and nothing else, after a failed and a completed download.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file is left behind";
}

// The status is 200 and the body starts normally, so the failure shows only after data has
// arrived. By then the old file must not have been touched.
TEST_F(R2Endpoints, aDownloadThatDropsMidBodyLeavesTheExistingFileUnchanged)
{
    const QString target = writeFile("big.bin", "precious");
    // A raw server is used because the answer has to contradict its own Content-Length.
    RawHttpServer raw([](const RawHttpServer::Request &) {
        // Headers promise 100,000 bytes; 40,000 arrive, then the connection closes.
        QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n";
        answer += QByteArray(40000, 'x');
        return RawHttpServer::Reply{RawHttpServer::Action::Close, answer};
    });
    // The base URL is a static setting, so it takes effect for the fixture's existing client. It
    // is set back right after the call, before the checks.
    CloudflareAPIClient::setBaseURL(QUrl(QString::fromLatin1(raw.baseUrl() + "/client/v4")));
    const auto failure = failureOf(client.downloadR2Object("acc1", "my-bucket", "big.bin", target));
    CloudflareAPIClient::setBaseURL(server.baseURL());
    // The break is a TransportError, not an APIError: the server reported no failure, the body was
    // just 60,000 bytes short.
    EXPECT_TRUE(failsWith<TransportError>(failure)) << textOf(failure).toStdString();
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// Here the transfer does not break off but stops making progress, so a timeout has to end it.
TEST_F(R2Endpoints, aStalledDownloadEndsByInactivityAndKeepsTheFile)
{
    const QString target = writeFile("slow.bin", "kept");
    server.r2().put(account, "my-bucket", "slow.bin", QByteArray(5000, 's'));
    server.injectFault("GET", QRegularExpression("^.*/objects/.*$"), Fault::truncated());
    // Short limits keep the test from waiting out the defaults. They are static like the base URL,
    // and are restored before the checks so that later tests do not inherit them.
    CloudflareAPIClient::setTimeoutsForTesting(300ms, 600ms, 300ms);
    const auto failure = failureOf(client.downloadR2Object("acc1", "my-bucket", "slow.bin", target));
    CloudflareAPIClient::restoreDefaultTimeouts();
    EXPECT_EQ(textOf(failure), QString::fromLatin1(HttpSession::timedOutText));
    EXPECT_EQ(readFile(target), "kept");
}

} // namespace
