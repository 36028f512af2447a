/*
 * Lists, creates and deletes R2 buckets, and lists, uploads, downloads and deletes the objects in
 * them. The request methods fill an Endpoint and send it with perform or, where an object's bytes
 * move, with performStream. Apart from the download, they then look at the JSON envelope, because
 * an answer that arrived can still report success as false. Where there is an envelope, one
 * fallback text serves both the HTTP failure handler and the envelope check. Bucket and object
 * listings are cut into pages linked by a cursor, and listR2Buckets is the one that follows it to
 * the end.
 */
#include "networking/CloudflareAPIClient.h"

#include "models/R2UploadSent.h"
#include "platform/Clock.h"
#include "platform/LocalFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// Returns plain segments rather than a finished path, so callers can append a bucket name or more
// before everything is encoded in one go.
QStringList bucketsPath(const QString &accountId)
{
    return {QStringLiteral("accounts"), accountId, QStringLiteral("r2"), QStringLiteral("buckets")};
}

QStringList objectsPath(const QString &accountId, const QString &bucketName)
{
    return bucketsPath(accountId) << bucketName << QStringLiteral("objects");
}

// The key is one path segment: "/" travels as %2F like every other reserved character, so no key can
// reach another object or the bucket itself (an empty, "." or ".." key gives no URL at all).
QString objectPath(const QString &accountId, const QString &bucketName, const QString &objectKey)
{
    // Key "a/b.txt" in bucket "docs" ends in docs/objects/a%2Fb.txt, one segment after "objects"
    // and not two.
    return CloudflareAPIConfig::path(objectsPath(accountId, bucketName) << objectKey);
}

// Null on purpose: assigned to requests that send no body, it keeps the Content-Type header off
// them.
const QByteArray noContentType;

// Throws for a path that gives no URL. Upload and download call it before they touch the disk, so
// a key such as ".." fails without a file being opened or a temporary being made.
void requireURL(const QString &encodedPath)
{
    if (!CloudflareAPIClient::endpointURL(encodedPath, {}))
        throw APIError::invalidURL();
}

} // namespace

// The figure in this text is written out by hand, while uploadR2Object compares against
// r2UploadLimit; change both together.
QString CloudflareAPIClient::r2UploadLimitText()
{
    return QStringLiteral("File exceeds the 300MB limit for direct uploads. Use rclone or an S3-compatible client for "
                          "larger files.");
}

// Fetches a single page; passing the returned cursor back in gives the next one. The parameters
// are taken by value because the coroutine goes on after its first suspension, when a reference to
// a caller's temporary would dangle.
QCoro::Task<R2BucketsPage> CloudflareAPIClient::listR2BucketsPage(QString accountId, std::optional<QString> cursor) const
{
    Endpoint endpoint;
    endpoint.path = path(bucketsPath(accountId));
    endpoint.query.append({QStringLiteral("per_page"), QString::number(r2BucketsPerPage)});
    if (cursor)
        endpoint.query.append({QStringLiteral("cursor"), *cursor});
    endpoint.contentType = noContentType;
    const QString fallback = QStringLiteral("Failed to list R2 buckets");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    // The decoder gets the same page size that was asked for in the query, so the two must stay
    // equal.
    const auto listed = co_await decodeListingOffThread<R2BucketsResponse>(response.body, r2BucketsPerPage);
    const auto &envelope = listed.value;
    if (!envelope.success)
        throw envelopeFailureOr(envelope.errors, fallback);
    R2BucketsPage page;
    // Entries that did not make it into the list are still counted, which lets listR2Buckets tell
    // a page that lost all its entries from one that is really empty.
    page.leftOut = listed.leftOut;
    if (envelope.result && envelope.result->buckets)
        page.buckets = *envelope.result->buckets;
    // The cursor is passed on as it came, even if empty; the caller decides whether it ends the
    // listing.
    if (envelope.resultInfo)
        page.cursor = envelope.resultInfo->cursor;
    co_return page;
}

// Collects all pages into one Listing by feeding each page's cursor into the next request. An
// error on a later page throws away what was gathered, since nothing is returned until the loop
// ends.
QCoro::Task<Listing<R2Bucket>> CloudflareAPIClient::listR2Buckets(QString accountId) const
{
    const CloudflareAPIClient client(m_token); // the instance may be gone between pages
    Listing<R2Bucket> all;
    std::optional<QString> cursor;
    // With cursors "a", "b" and then none, three requests go out: without a cursor, with "a" and
    // with "b". A page with no buckets but a leftOut of 5 does not stop the loop, while a cursor
    // that repeats does, which prevents an endless loop.
    for (;;) {
        const R2BucketsPage page = co_await client.listR2BucketsPage(accountId, cursor);
        all.append(page.buckets);
        all.leftOut += page.leftOut;
        // No cursor, an empty page or the same cursor again ends the listing.
        if (!page.cursor || page.cursor->isEmpty() || (page.buckets.isEmpty() && page.leftOut == 0)
            || page.cursor == cursor)
            break;
        cursor = page.cursor;
    }
    co_return all;
}

QCoro::Task<R2Bucket> CloudflareAPIClient::createR2Bucket(QString accountId, QString name,
                                                          std::optional<QString> locationHint) const
{
    Endpoint endpoint;
    endpoint.method = "POST";
    endpoint.path = path(bucketsPath(accountId));
    QJsonObject body{{QStringLiteral("name"), name}};
    // The key is left out altogether when no hint is given, so the request carries no empty or
    // null location.
    if (locationHint)
        body.insert(QStringLiteral("locationHint"), *locationHint);
    endpoint.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    endpoint.contentType = QByteArrayLiteral("application/json");
    const QString fallback = QStringLiteral("Failed to create R2 bucket");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeChangeAnswerOffThread<R2BucketResponse>(response.body);
    // Success without a result is treated as a failure too, because there would be no bucket to
    // return.
    if (envelope.success && envelope.result)
        co_return *envelope.result;
    throw envelopeFailureOr(envelope.errors, fallback);
}

QCoro::Task<void> CloudflareAPIClient::deleteR2Bucket(QString accountId, QString bucketName) const
{
    Endpoint endpoint;
    endpoint.method = "DELETE";
    endpoint.path = path(bucketsPath(accountId) << bucketName);
    endpoint.contentType = noContentType;
    // The text names the precondition, as it is what the user sees when the answer gives no
    // message of its own.
    const QString fallback = QStringLiteral("Failed to delete R2 bucket. Buckets must be empty before deletion.");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    co_await checkEnvelope(response.body, fallback);
}

// Fetches one page of objects and leaves paging to the caller. An empty prefix is treated like a
// missing one and is not sent.
QCoro::Task<R2ObjectsPage> CloudflareAPIClient::listR2Objects(QString accountId, QString bucketName,
                                                              std::optional<QString> prefix,
                                                              std::optional<QString> cursor, int perPage) const
{
    Endpoint endpoint;
    endpoint.path = path(objectsPath(accountId, bucketName));
    endpoint.query.append({QStringLiteral("per_page"), QString::number(perPage)});
    if (prefix && !prefix->isEmpty())
        endpoint.query.append({QStringLiteral("prefix"), *prefix});
    if (cursor)
        endpoint.query.append({QStringLiteral("cursor"), *cursor});
    endpoint.contentType = noContentType;
    const QString fallback = QStringLiteral("Failed to list objects");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto listed = co_await decodeListingOffThread<R2ObjectsResponse>(response.body, perPage);
    const auto &envelope = listed.value;
    if (!envelope.success)
        throw envelopeFailureOr(envelope.errors, fallback);
    R2ObjectsPage page;
    page.leftOut = listed.leftOut;
    page.objects = envelope.result.value_or(QList<R2Object>());
    // The cursor is handed on only when the answer says it was truncated. A last page that still
    // carries a cursor therefore returns none, and a caller that loops until the cursor is gone
    // stops there.
    if (envelope.resultInfo && envelope.resultInfo->isTruncated.value_or(false))
        page.cursor = envelope.resultInfo->cursor;
    co_return page;
}

// Streams a local file into the bucket. The checks run from cheap to costly: address, opening,
// kind of file, size; only then does the transfer start. Problems with the file itself surface as
// LocalFileError, the others here as APIError.
QCoro::Task<void> CloudflareAPIClient::uploadR2Object(QString accountId, QString bucketName, QString objectKey,
                                                      QString filePath, QString contentType,
                                                      std::shared_ptr<R2UploadSent> sent) const
{
    Endpoint endpoint;
    endpoint.method = "PUT";
    endpoint.path = objectPath(accountId, bucketName, objectKey);
    requireURL(endpoint.path);
    endpoint.contentType = contentType.toUtf8();
    const QString fallback = QStringLiteral("Failed to upload object");
    endpoint.failure = errorBodyOr(fallback);

    // The size is known from the open file before a byte of it is read.
    auto file = std::make_unique<QFile>(filePath);
    const QString name = QFileInfo(filePath).fileName();
    if (!file->open(QIODevice::ReadOnly))
        throw LocalFileError(QStringLiteral("Could not read \"%1\": %2").arg(name, file->errorString()).toStdString());
    // A pipe or similar device has no total size to ask for, so the limit check below would mean
    // nothing for it.
    if (file->isSequential())
        throw LocalFileError(QStringLiteral("Could not read \"%1\": it is not a regular file").arg(name).toStdString());
    // A file of exactly r2UploadLimit bytes still passes; one byte more is refused before anything
    // is sent.
    if (file->size() > r2UploadLimit)
        throw APIError::apiError(r2UploadLimitText());

    // The answer is a small envelope: kept to see whether it says "success": false.
    auto answer = std::make_shared<QByteArray>();
    // The size is tested before the append, so the cap is soft: at 1,048,575 bytes a chunk of
    // 16,384 is still added whole, giving 1,064,959, and later chunks are dropped. Returning true
    // lets the transfer run on regardless.
    const auto keep = [answer](const QByteArray &chunk) {
        if (answer->size() < 1024 * 1024)
            answer->append(chunk);
        return true;
    };
    // Each piece is counted by `sent` as it goes out, on the thread that reads the file.
    HttpSession::UploadTap tap;
    // Progress counting is optional. Without `sent` the tap stays empty; with it, begin must come
    // before the first add.
    if (sent) {
        sent->begin(Clock::system().now(), *file);
        tap = [sent](const QByteArray &piece) { sent->add(piece); };
    }
    // Only a raw pointer is lent out; the unique_ptr lives in this coroutine's frame and keeps the
    // file open until the transfer is over.
    co_await performStream(m_token, std::move(endpoint), file.get(), keep, std::move(tap));
    co_await checkEnvelope(*answer, fallback);
}

QCoro::Task<void> CloudflareAPIClient::downloadR2Object(QString accountId, QString bucketName, QString objectKey,
                                                        QString destinationPath) const
{
    Endpoint endpoint;
    endpoint.path = objectPath(accountId, bucketName, objectKey);
    requireURL(endpoint.path);
    endpoint.contentType = noContentType;
    endpoint.failure = errorBodyOr(QStringLiteral("Failed to download object"));

    // The bytes stream into a temporary beside the destination, which replaces it only when all of them
    // arrived and are on disk; a failure of any kind leaves a file already there as it was.
    auto file = std::make_shared<LocalFiles::FileWriter>(destinationPath, LocalFiles::Access::likeAnyNewFile);
    // The text is read when the lambda is called, not here, so it describes the failure that has
    // just happened.
    const auto saveError = [file] { return LocalFileError(file->failureText().toStdString()); };
    if (!file->open())
        throw saveError();
    // A failed write is reported to the transfer through append's result; the catch block below
    // then turns it into a file error.
    const auto sink = [file](const QByteArray &chunk) { return file->append(chunk); };
    try {
        co_await performStream(m_token, std::move(endpoint), nullptr, sink);
    } catch (...) {
        // The temporary is dropped first, and failed() must still hold after that. If writing was
        // the cause, the file's own error replaces the transfer's; otherwise the network or HTTP
        // error goes on unchanged.
        file->cancel();
        if (file->failed())
            throw saveError();
        throw;
    }
    // Only this step puts the new file in place, so a failure here has to be reported although all
    // bytes arrived.
    if (!file->commit())
        throw saveError();
}

QCoro::Task<void> CloudflareAPIClient::deleteR2Object(QString accountId, QString bucketName, QString objectKey) const
{
    Endpoint endpoint;
    endpoint.method = "DELETE";
    // The key is encoded as in upload and download, so the same string addresses the same object
    // in all three.
    endpoint.path = objectPath(accountId, bucketName, objectKey);
    endpoint.contentType = noContentType;
    const QString fallback = QStringLiteral("Failed to delete object");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    co_await checkEnvelope(response.body, fallback);
}
