/*
 * Holds the buckets of one account and the object listing of the open bucket, and carries out the
 * changes to both. Reads go through startLoad, which is given a generation counter so that a newer
 * load or a switch outdates an older one. Changes pass canChange first and then run as coroutines
 * under startChange, with what the request needs copied in at the call. When an answer arrives,
 * the coroutine checks that the model still exists and still shows the same account, and for
 * objects the same bucket, before it edits a list. Most changes also hand over a way to load the
 * list again and a read that tells whether the change was made.
 */
#include "viewmodels/R2ViewModel.h"

#include "models/BoundedText.h"
#include "models/HiddenCharacters.h"
#include "models/R2UploadSent.h"
#include "models/SearchRule.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "networking/UnsentNamed.h"
#include "viewmodels/AccountListTasks.h"
#include "viewmodels/DisplayFormat.h"
#include "viewmodels/NotifyingSetter.h"
#include "viewmodels/R2Display.h"

#include <QCollator>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <stdexcept>

namespace {

using AccountListTasks::finish;
using AccountListTasks::readBack;
using AccountListTasks::ReadBack;
using AccountListTasks::startChange;
using AccountListTasks::startLoad;
using Guard = TaskGuard<R2ViewModel>;
using Client = std::shared_ptr<const CloudflareAPIClient>;

// The object stored under exactly `key`, if any (it comes first among the keys it prefixes).
QCoro::Task<std::optional<R2Object>> objectNamed(Client client, QString accountId, QString bucket, QString key)
{
    // The key is sent as the listing's prefix, so asking for "a" can also return "ab" or "a/b".
    // Only an exact match in the loop below counts.
    const R2ObjectsPage page =
        co_await client->listR2Objects(accountId, bucket, key, std::nullopt, CloudflareAPIClient::r2ObjectsPerPage);
    for (const R2Object &object : page.objects)
        if (object.key == key)
            co_return object;
    co_return std::nullopt;
}

// Whether the bucket no longer holds `key`.
ReadBack objectGone(Client client, QString accountId, QString bucket, QString key)
{
    // The copies made by [=] let the read run after the caller has returned. An empty answer means
    // the deletion was made; a key that merely starts with this one does not count as the object.
    return readBack([=] { return objectNamed(client, accountId, bucket, key); },
                    [](const std::optional<R2Object> &object) { return !object; });
}

// Whether the account lists a bucket named `name`, or (`listed` false) lists none.
ReadBack bucketListed(Client client, QString accountId, QString name, bool listed)
{
    // The comparison serves both directions. After a creation (`listed` true) finding the name
    // gives true; after a deletion (`listed` false) finding it gives false, and not finding it
    // gives true.
    return readBack([=] { return client->listR2Buckets(accountId); }, [name, listed](const QList<R2Bucket> &buckets) {
        return listed == std::any_of(buckets.cbegin(), buckets.cend(), [&](const R2Bucket &b) { return b.name == name; });
    });
}

} // namespace

R2ViewModel::R2ViewModel(QObject *parent) : QObject(parent) {}

R2ViewModel::~R2ViewModel() = default;

QList<R2Bucket> R2ViewModel::filterBuckets(const QList<R2Bucket> &buckets, const QString &searchText)
{
    return filterBySearch(buckets, searchText, [](const R2Bucket &b) { return b.name; });
}

QList<R2Object> R2ViewModel::filterObjects(const QList<R2Object> &objects, const QString &searchText)
{
    // The whole key is searched, not just its last part, so the folders in a key take part in the
    // search.
    return filterBySearch(objects, searchText, [](const R2Object &o) { return o.key; });
}

void R2ViewModel::sortBuckets(QList<R2Bucket> &buckets)
{
    // The collator is asked to ignore case, so "alpha" comes before "Beta", which a plain
    // comparison of code units would reverse. The stable sort keeps names that compare equal in
    // the order they came.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(buckets.begin(), buckets.end(),
                     [&collator](const R2Bucket &a, const R2Bucket &b) { return collator.compare(a.name, b.name) < 0; });
}

QString R2ViewModel::contentTypeFor(const QString &filePath)
{
    // The extension alone decides (the database would also match whole names such as "README").
    const QString suffix = QFileInfo(filePath).suffix();
    // A name such as "README" has no suffix and gets the generic type. For "backup.tar.gz" the
    // suffix is "gz", the part after the last dot.
    if (suffix.isEmpty())
        return QStringLiteral("application/octet-stream");
    // Only the made-up name "file.<suffix>" is looked up, and by extension, so the real file is
    // not opened here. An unknown suffix yields the database's default type, which the next check
    // catches.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + suffix, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault() || type.name().isEmpty())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

QList<R2Object> R2ViewModel::loadedObjects(const QSet<QString> &keys) const
{
    // The result follows the order of the loaded list, not of the set. Keys that are not loaded,
    // or no longer, are left out without notice.
    QList<R2Object> out;
    for (const R2Object &object : m_objects) {
        if (keys.contains(object.key))
            out.append(object);
    }
    return out;
}

bool R2ViewModel::isSelected(const QString &bucketName) const
{
    // False when no bucket is open. Buckets are compared by name, so a freshly read copy of the
    // same bucket still counts as selected.
    return m_selectedBucket && m_selectedBucket->name == bucketName;
}

// ---- Buckets ----------------------------------------------------------------------------------------

void R2ViewModel::loadBuckets(const QString &token, const QString &accountId)
{
    // The account and client are replaced before the load starts, so changes made from here on use
    // the new ones. Requests already running hold their own shared pointer to the earlier client
    // and finish with it. The selected bucket and its objects are left alone; switchAccount clears
    // those.
    m_accountId = accountId;
    auto client = std::make_shared<const CloudflareAPIClient>(token);
    m_apiClient = client;
    startLoad(
        this, &R2ViewModel::m_bucketsGeneration, {&R2ViewModel::setIsLoadingBuckets, &R2ViewModel::setBucketsErrorMessage},
        [client, accountId] { return client->listR2Buckets(accountId); },
        [](R2ViewModel *self, QList<R2Bucket> buckets) {
            sortBuckets(buckets);
            self->setBuckets(std::move(buckets));
        });
}

void R2ViewModel::switchAccount(const QString &token, const QString &accountId)
{
    // Outdates an object listing still running for the former account, so that its answer cannot
    // fill the list emptied below.
    ++m_objectsGeneration;
    setSelectedBucket(std::nullopt);
    setObjects({});
    m_objectsCursor.reset();
    m_objectsPrefix.reset();
    setHasMoreObjects(false);
    // The listing outdated above no longer speaks for this model, so its loading flag is taken
    // back here.
    setIsLoadingObjects(false);
    setObjectsErrorMessage(std::nullopt);
    setBuckets({});
    // Comes last because it stores the new account id and client; everything that belonged to the
    // former account has been cleared by then.
    loadBuckets(token, accountId);
}

// The gate in front of every change. When something is missing it reports false through the
// completion itself, so a caller just returns. When it answers true, the client and account id are
// present, and with `inBucket` the selected bucket too, which is what the unchecked dereferences
// in the change methods rely on.
bool R2ViewModel::canChange(bool inBucket, const Completion &completion) const
{
    if (m_apiClient && m_accountId && (!inBucket || m_selectedBucket))
        return true;
    finish(completion, false);
    return false;
}

void R2ViewModel::createBucket(const QString &name, const std::optional<QString> &locationHint, Completion completion)
{
    if (!canChange(false, completion))
        return;
    const QString done = QStringLiteral("Bucket \"%1\" created").arg(shownName(name));
    // The client, account id and name are copied into the coroutine, because the user may switch
    // accounts while the request runs. The last two arguments load the buckets again and check
    // whether the name is now listed, for the case that the server's answer was lost.
    startChange(this, &R2ViewModel::setIsMutating, completion, done, [client = m_apiClient, accountId = *m_accountId,
                                                                      name, locationHint](Guard self) -> QCoro::Task<> {
        // The outcome and the created bucket come back separately: a change can have been made
        // although no bucket could be read from its answer. A change not made is thrown on, so the
        // list below stays untouched.
        const auto settled = co_await settleChange(client->createR2Bucket(accountId, name, locationHint));
        if (!settled.outcome.wasMade())
            std::rethrow_exception(settled.outcome.error());
        const std::optional<R2Bucket> &created = settled.answer;
        // The model may have been destroyed or moved to another account during the wait. The
        // bucket was still created, so the change ends normally and only the list edit is skipped.
        if (!self || self->m_accountId != accountId)
            co_return;
        // Made, but its answer did not read: the list is read again to show it.
        if (!created) {
            self->loadBuckets(client->token(), accountId);
            co_return;
        }
        // Edited as a copy and put back through the setter, so that the views are told. Sorting
        // again places the new bucket by name rather than at the end.
        QList<R2Bucket> list = self->m_buckets;
        list.append(*created);
        sortBuckets(list);
        self->setBuckets(std::move(list));
    }, rereadBuckets(), bucketListed(m_apiClient, *m_accountId, name, true));
}

void R2ViewModel::deleteBucket(const R2Bucket &bucket, Completion completion)
{
    if (!canChange(false, completion))
        return;
    const QString done = QStringLiteral("Bucket \"%1\" deleted").arg(shownName(bucket.name));
    // The name is copied out of `bucket`, since the reference need not outlive this call while the
    // coroutine does.
    startChange(this, &R2ViewModel::setIsMutating, completion, done, [client = m_apiClient, accountId = *m_accountId,
                                                                      name = bucket.name](Guard self) -> QCoro::Task<> {
        // A failure throws out of the coroutine here, so the bucket stays in the list unless the
        // deletion went through.
        co_await client->deleteR2Bucket(accountId, name);
        if (self && self->m_accountId == accountId) {
            QList<R2Bucket> list = self->m_buckets;
            list.removeIf([&](const R2Bucket &b) { return b.name == name; });
            self->setBuckets(std::move(list));
            if (self->isSelected(name)) {
                ++self->m_objectsGeneration;
                self->setSelectedBucket(std::nullopt);
                self->setObjects({});
            }
        }
    }, rereadBuckets(), bucketListed(m_apiClient, *m_accountId, bucket.name, false));
}

std::function<void(R2ViewModel *)> R2ViewModel::rereadBuckets() const
{
    // The buckets of the account the change was sent to, while it is still the one shown.
    return [token = m_apiClient->token(), accountId = *m_accountId](R2ViewModel *self) {
        if (self->m_accountId == accountId)
            self->loadBuckets(token, accountId);
    };
}

std::function<void(R2ViewModel *)> R2ViewModel::rereadObjects() const
{
    // The listing the change touched, from its start, while its bucket is still the open one.
    return [accountId = *m_accountId, bucket = m_selectedBucket->name](R2ViewModel *self) {
        if (self->m_accountId == accountId && self->isSelected(bucket))
            self->loadObjects(self->m_objectsPrefix, true);
    };
}

// ---- Objects ----------------------------------------------------------------------------------------

void R2ViewModel::selectBucket(const R2Bucket &bucket)
{
    // Has to come first: loadObjects takes the bucket from the selection and returns at once
    // without one.
    setSelectedBucket(bucket);
    // loadObjects leaves this flag as it is until a page arrives. Without the reset, the former
    // bucket's value would stand during the first load and after a failed one.
    setHasMoreObjects(false);
    // A new listing: no objects and no cursor yet, and the pages still coming for the one before are dropped.
    loadObjects(std::nullopt, true);
}

void R2ViewModel::loadObjects(const std::optional<QString> &prefix, bool reset)
{
    // Without a client, account or open bucket there is nothing to list, and the call ends without
    // an error message.
    if (!m_apiClient || !m_accountId || !m_selectedBucket)
        return;
    // With `reset` a new listing starts under `prefix`. Without it `prefix` is ignored, and the
    // request continues from the stored cursor under the stored prefix.
    if (reset) {
        setObjects({});
        m_objectsCursor.reset();
        m_objectsPrefix = prefix;
    }
    // The next page belongs to the listing it continues, with that listing's prefix.
    startLoad(
        this, &R2ViewModel::m_objectsGeneration,
        {&R2ViewModel::setIsLoadingObjects, &R2ViewModel::setObjectsErrorMessage},
        [client = m_apiClient, accountId = *m_accountId, bucket = m_selectedBucket->name,
         listingPrefix = m_objectsPrefix, cursor = m_objectsCursor] {
            // Uses the values captured when the load started, so a later change of selection or
            // prefix cannot mix into this request.
            return client->listR2Objects(accountId, bucket, listingPrefix, cursor, CloudflareAPIClient::r2ObjectsPerPage);
        },
        [reset](R2ViewModel *self, R2ObjectsPage page) {
            // A first page replaces the list and a later one is appended: after two pages of 3 and
            // 2 objects the list holds 5.
            self->setObjects(reset ? std::move(page.objects) : self->m_objects + page.objects);
            // The last page carries no cursor. That clears the stored one and sets the flag to
            // false, which stops loadMoreObjectsIfNeeded from asking again.
            self->m_objectsCursor = page.cursor;
            self->setHasMoreObjects(page.cursor.has_value());
        },
        [bucket = m_selectedBucket->name](R2ViewModel *self) { return self->isSelected(bucket); });
}

void R2ViewModel::loadMoreObjectsIfNeeded()
{
    // The loading check keeps two calls in quick succession from requesting the same cursor twice,
    // which would append one page two times.
    if (m_hasMoreObjects && !m_isLoadingObjects)
        loadObjects(std::nullopt, false);
}

void R2ViewModel::removeObject(const QString &accountId, const QString &bucket, const QString &key)
{
    // A deletion can finish after the user has opened another bucket or account. The same key may
    // exist there too, and it must stay in the list.
    if (m_accountId != accountId || !isSelected(bucket))
        return;
    QList<R2Object> list = m_objects;
    list.removeIf([&](const R2Object &o) { return o.key == key; });
    setObjects(std::move(list));
}

void R2ViewModel::uploadObject(const QString &filePath, const QString &objectKey, Completion completion)
{
    if (!canChange(true, completion))
        return;
    // Shown from before the request starts; the coroutine below takes it away again on success and
    // on failure alike.
    setUploadProgress(QStringLiteral("Uploading %1…").arg(shownName(QFileInfo(filePath).fileName())));
    const QString done = QStringLiteral("Uploaded \"%1\"").arg(shownName(objectKey));
    // Told the file and the bytes as they go out; an upload whose answer never came is judged by them.
    auto sent = std::make_shared<R2UploadSent>();
    startChange(this, &R2ViewModel::setIsMutating, completion, done, [client = m_apiClient, accountId = *m_accountId,
                                                                      bucket = m_selectedBucket->name, filePath,
                                                                      objectKey, sent](Guard self) -> QCoro::Task<> {
        // Caught only to take the progress text away. The exception is thrown on, so that
        // startChange still sees the upload fail.
        try {
            co_await UnsentNamed::naming(
                client->uploadR2Object(accountId, bucket, objectKey, filePath, contentTypeFor(filePath), sent),
                QStringLiteral("\"%1\" not uploaded: ").arg(BoundedText::shown(objectKey, BoundedText::valueChars)));
        } catch (...) {
            if (self)
                self->setUploadProgress(std::nullopt);
            throw;
        }
        if (!self)
            co_return;
        // The progress text goes whichever bucket is open now, while the list is loaded again only
        // if the upload's own bucket is still shown. That load starts from the first page without
        // a prefix.
        self->setUploadProgress(std::nullopt);
        if (self->m_accountId == accountId && self->isSelected(bucket))
            self->loadObjects(std::nullopt, true);
    }, rereadObjects(),
    // The bucket holds the bytes sent under the key (an object of that key and size already there with other
    // bytes does not); the file's digest, when the verdict needs it, is taken only now.
    [client = m_apiClient, accountId = *m_accountId, bucket = m_selectedBucket->name, objectKey,
     sent]() -> QCoro::Task<std::optional<bool>> {
        // Three answers are possible: no value when the read itself failed and nothing can be
        // said, false when the key is absent, and otherwise the verdict of comparing the stored
        // object with what was sent.
        std::optional<R2Object> object;
        try {
            object = co_await objectNamed(client, accountId, bucket, objectKey);
        } catch (...) {
            co_return std::nullopt;
        }
        if (!object)
            co_return false;
        co_return co_await sent->heldBy(*object);
    });
}

void R2ViewModel::downloadObject(const R2Object &object, const QString &destinationPath, Completion completion)
{
    if (!canChange(true, completion))
        return;
    const QString done = QStringLiteral("Downloaded \"%1\" to %2").arg(shownName(R2Display::lastPathComponent(object.key)), DisplayFormat::filePath(destinationPath));
    // A download changes nothing in the bucket, so the coroutine does not use its guard, and
    // neither a list reload nor a read back is handed over.
    startChange(this, &R2ViewModel::setIsMutating, completion, done, [client = m_apiClient, accountId = *m_accountId,
                                                                      bucket = m_selectedBucket->name, key = object.key,
                                                                      destinationPath](Guard) -> QCoro::Task<> {
        co_await client->downloadR2Object(accountId, bucket, key, destinationPath);
    });
}

void R2ViewModel::deleteObject(const R2Object &object, Completion completion)
{
    if (!canChange(true, completion))
        return;
    const QString done = QStringLiteral("Object deleted");
    startChange(this, &R2ViewModel::setIsMutating, completion, done, [client = m_apiClient, accountId = *m_accountId,
                                                                      bucket = m_selectedBucket->name,
                                                                      key = object.key](Guard self) -> QCoro::Task<> {
        // Throws when the deletion fails, so the object leaves the list only after a success.
        co_await client->deleteR2Object(accountId, bucket, key);
        // Only the model's existence is checked here; removeObject compares the account and bucket
        // itself.
        if (self)
            self->removeObject(accountId, bucket, key);
    }, rereadObjects(), objectGone(m_apiClient, *m_accountId, m_selectedBucket->name, object.key));
}

void R2ViewModel::deleteObjects(const QList<R2Object> &objects, Completion completion)
{
    // Nothing to delete counts as success, even with no client or open bucket, because this comes
    // before canChange.
    if (objects.isEmpty()) {
        finish(completion, true);
        return;
    }
    if (!canChange(true, completion))
        return;
    // The keys are copied out because the coroutine runs on after `objects` may be gone.
    QStringList keys;
    for (const R2Object &o : objects)
        keys << o.key;
    // One after another, each settled on its own (one whose answer never came by what the bucket holds); a
    // failure is counted and the run goes on.
    const QString done = DisplayFormat::count(keys.size(), QStringLiteral("object deleted"), QStringLiteral("objects deleted"));
    // The function that loads the list again is built now, while the selection is still the bucket
    // being changed. The coroutine settles each key and reloads the list itself, so the closing
    // arguments are a function that does nothing and an empty read back.
    startChange(this, &R2ViewModel::setIsMutating, completion, done, [client = m_apiClient, accountId = *m_accountId,
                                                                      bucket = m_selectedBucket->name, keys,
                                                                      rereadList = rereadObjects()](Guard self) -> QCoro::Task<> {
        QStringList lines; // each key not plainly deleted, with why
        int failed = 0;
        int perhaps = 0; // may or may not have been deleted
        bool reread = false;
        for (const QString &key : keys) {
            // The failure comes back as a value instead of an exception, so one refused key does
            // not end the loop.
            const ChangeOutcome sent = co_await settleChange(client->deleteR2Object(accountId, bucket, key));
            ChangeOutcome::ReadBack gone = objectGone(client, accountId, bucket, key);
            const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(sent, std::move(gone));
            // With 5 keys of which 3 are deleted, 1 is refused and 1 stays unknown, `lines` gets 2
            // entries while `failed` and `perhaps` are 1 each.
            if (!outcome.wasMade()) {
                lines << shownName(key) + QStringLiteral(": ") + outcome.failureText();
                ++(outcome.isUnknown() ? perhaps : failed);
            }
            // Once true it stays true, so a single doubtful key is enough to load the list again,
            // once, after the loop.
            reread = reread || outcome.isUnknown() || outcome.answerLost();
            // Objects leave the list one by one as the run proceeds. If the model is gone, the
            // remaining keys are still deleted and only the list edits are skipped.
            if (outcome.wasMade() && self)
                self->removeObject(accountId, bucket, key);
        }
        // A deletion made whose answer was lost, or one that may or may not have been made: the list shows
        // what is left.
        if (reread && self)
            rereadList(self.get());
        // The summary, counting those that may or may not have been deleted apart from the failed, then one
        // object a line: the toast lists them all, in the colour of what the summary counted.
        if (!lines.isEmpty()) {
            const ToldEnd summary = ChangeOutcome::runSummary(int(keys.size()), failed, perhaps, QStringLiteral("deletion"),
                                                              QStringLiteral("deletions"));
            // Throwing is how a run with failures reports itself, although some objects may be
            // gone by now. Without an entry in `lines` the coroutine ends normally and the `done`
            // text applies.
            throw AccountListTasks::FailureList(
                (summary.text + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'))).toStdString(), summary.kind);
        }
    }, [](R2ViewModel *) {}, {});
}

// ---- Setters ----------------------------------------------------------------------------------------

void R2ViewModel::setIsLoadingBuckets(bool v)
{
    // Like the other setters, passes the field together with its signal to a helper, so state the
    // views watch should be changed through these. The cursor and prefix have no signal and are
    // assigned directly.
    setNotifying(this, m_isLoadingBuckets, v, &R2ViewModel::isLoadingBucketsChanged);
}

void R2ViewModel::setBucketsErrorMessage(std::optional<QString> v)
{
    setNotifying(this, m_bucketsErrorMessage, std::move(v), &R2ViewModel::bucketsErrorMessageChanged);
}

void R2ViewModel::setBuckets(QList<R2Bucket> v)
{
    // The two lists go through replaceNotifying, the single values through setNotifying.
    replaceNotifying(this, m_buckets, std::move(v), &R2ViewModel::bucketsChanged);
}

void R2ViewModel::setSelectedBucket(std::optional<R2Bucket> v)
{
    setNotifying(this, m_selectedBucket, std::move(v), &R2ViewModel::selectedBucketChanged);
}

void R2ViewModel::setObjectsErrorMessage(std::optional<QString> v)
{
    setNotifying(this, m_objectsErrorMessage, std::move(v), &R2ViewModel::objectsErrorMessageChanged);
}

void R2ViewModel::setIsLoadingObjects(bool v)
{
    setNotifying(this, m_isLoadingObjects, v, &R2ViewModel::isLoadingObjectsChanged);
}

void R2ViewModel::setHasMoreObjects(bool v)
{
    setNotifying(this, m_hasMoreObjects, v, &R2ViewModel::hasMoreObjectsChanged);
}

void R2ViewModel::setObjects(QList<R2Object> v)
{
    replaceNotifying(this, m_objects, std::move(v), &R2ViewModel::objectsChanged);
}

void R2ViewModel::setIsMutating(bool v)
{
    // Passed to startChange by every change, so uploads, downloads and deletions share this one
    // flag.
    setNotifying(this, m_isMutating, v, &R2ViewModel::isMutatingChanged);
}

void R2ViewModel::setUploadProgress(std::optional<QString> v)
{
    // No value means that there is no upload to show.
    setNotifying(this, m_uploadProgress, std::move(v), &R2ViewModel::uploadProgressChanged);
}
