#include "viewmodels/R2ViewModel.h"

#include "models/SearchRule.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/StatusBarService.h"
#include "viewmodels/R2Display.h"
#include "viewmodels/TaskGuard.h"

#include <QCollator>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

namespace {

constexpr double toastSeconds = 4.0;

void toast(const QString &message, StatusBarType type)
{
    StatusBarService::shared().show(message, type, toastSeconds);
}

void finish(const R2ViewModel::Completion &completion, bool success)
{
    if (!completion)
        return;
    try {
        completion(success);
    } catch (...) {
    }
}

using Guard = TaskGuard<R2ViewModel>;
using Client = std::shared_ptr<const CloudflareAPIClient>;

} // namespace

R2ViewModel::R2ViewModel(QObject *parent) : QObject(parent) {}

R2ViewModel::~R2ViewModel() = default;

QList<R2Bucket> R2ViewModel::filterBuckets(const QList<R2Bucket> &buckets, const QString &searchText)
{
    return filterBySearch(buckets, searchText, [](const R2Bucket &b) { return b.name; });
}

QList<R2Object> R2ViewModel::filterObjects(const QList<R2Object> &objects, const QString &searchText)
{
    return filterBySearch(objects, searchText, [](const R2Object &o) { return o.key; });
}

void R2ViewModel::sortBuckets(QList<R2Bucket> &buckets)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(buckets.begin(), buckets.end(),
                     [&collator](const R2Bucket &a, const R2Bucket &b) { return collator.compare(a.name, b.name) < 0; });
}

QString R2ViewModel::contentTypeFor(const QString &filePath)
{
    // The extension alone decides (the database would also match whole names such as "README").
    const QString suffix = QFileInfo(filePath).suffix();
    if (suffix.isEmpty())
        return QStringLiteral("application/octet-stream");
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + suffix, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault() || type.name().isEmpty())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

QList<R2Object> R2ViewModel::loadedObjects(const QSet<QString> &keys) const
{
    QList<R2Object> out;
    for (const R2Object &object : m_objects) {
        if (keys.contains(object.key))
            out.append(object);
    }
    return out;
}

bool R2ViewModel::isSelected(const QString &bucketName) const
{
    return m_selectedBucket && m_selectedBucket->name == bucketName;
}

// ---- Buckets ----------------------------------------------------------------------------------------

void R2ViewModel::loadBuckets(const QString &token, const QString &accountId)
{
    m_accountId = accountId;
    auto client = std::make_shared<const CloudflareAPIClient>(token);
    m_apiClient = client;
    setIsLoadingBuckets(true);
    setBucketsErrorMessage(std::nullopt);
    ++m_bucketsGeneration;

    startTask(
        Guard(this, &R2ViewModel::m_bucketsGeneration),
        [client, accountId](Guard self) -> QCoro::Task<> {
            std::optional<QList<R2Bucket>> buckets;
            QString failure;
            try {
                buckets = co_await client->listR2Buckets(accountId);
            } catch (...) {
                failure = errorMessageOnly(std::current_exception());
            }
            if (!self.isCurrent())
                co_return; // another account or a newer load decides
            if (buckets) {
                sortBuckets(*buckets);
                self->setBuckets(std::move(*buckets));
            } else {
                self->setBucketsErrorMessage(failure);
            }
            self->setIsLoadingBuckets(false);
        },
        [](const Guard &self) {
            if (self.isCurrent())
                self->setIsLoadingBuckets(false);
        });
}

void R2ViewModel::switchAccount(const QString &token, const QString &accountId)
{
    ++m_objectsGeneration;
    setSelectedBucket(std::nullopt);
    setObjects({});
    m_objectsCursor.reset();
    m_objectsPrefix.reset();
    setHasMoreObjects(false);
    setIsLoadingObjects(false);
    setObjectsErrorMessage(std::nullopt);
    setBuckets({});
    loadBuckets(token, accountId);
}

void R2ViewModel::createBucket(const QString &name, const std::optional<QString> &locationHint, Completion completion)
{
    if (!m_apiClient || !m_accountId) {
        finish(completion, false);
        return;
    }
    setIsMutating(true);
    startTask(Guard(this), [client = m_apiClient, accountId = *m_accountId, name, locationHint,
                            completion](Guard self) -> QCoro::Task<> {
        std::optional<R2Bucket> created;
        QString failure;
        bool answerUnread = false;
        try {
            created = co_await client->createR2Bucket(accountId, name, locationHint);
        } catch (const ChangeAnswerUnreadable &) {
            answerUnread = true;
        } catch (...) {
            failure = errorMessageOnly(std::current_exception());
        }
        if (self)
            self->setIsMutating(false);
        if (answerUnread) {
            // Made, but its answer did not read: the list is read again to show it.
            if (self && self->m_accountId == accountId)
                self->loadBuckets(client->token(), accountId);
            toast(QStringLiteral("Bucket \"%1\" created").arg(name), StatusBarType::success);
            finish(completion, true);
            co_return;
        }
        if (!created) {
            toast(failure, StatusBarType::error);
            finish(completion, false);
            co_return;
        }
        if (self && self->m_accountId == accountId) {
            QList<R2Bucket> list = self->m_buckets;
            list.append(*created);
            sortBuckets(list);
            self->setBuckets(std::move(list));
        }
        toast(QStringLiteral("Bucket \"%1\" created").arg(name), StatusBarType::success);
        finish(completion, true);
    });
}

void R2ViewModel::deleteBucket(const R2Bucket &bucket, Completion completion)
{
    if (!m_apiClient || !m_accountId) {
        finish(completion, false);
        return;
    }
    setIsMutating(true);
    startTask(Guard(this), [client = m_apiClient, accountId = *m_accountId, name = bucket.name,
                            completion](Guard self) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            co_await client->deleteR2Bucket(accountId, name);
        } catch (...) {
            failure = errorMessageOnly(std::current_exception());
        }
        if (self)
            self->setIsMutating(false);
        if (failure) {
            toast(*failure, StatusBarType::error);
            finish(completion, false);
            co_return;
        }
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
        toast(QStringLiteral("Bucket \"%1\" deleted").arg(name), StatusBarType::success);
        finish(completion, true);
    });
}

// ---- Objects ----------------------------------------------------------------------------------------

void R2ViewModel::selectBucket(const R2Bucket &bucket)
{
    ++m_objectsGeneration;
    setSelectedBucket(bucket);
    setObjects({});
    m_objectsCursor.reset();
    m_objectsPrefix.reset();
    setHasMoreObjects(false);
    loadObjects(std::nullopt, true);
}

void R2ViewModel::loadObjects(const std::optional<QString> &prefix, bool reset)
{
    if (!m_apiClient || !m_accountId || !m_selectedBucket)
        return;
    std::optional<QString> cursor;
    std::optional<QString> listingPrefix = prefix;
    if (reset) {
        setObjects({});
        m_objectsCursor.reset();
        m_objectsPrefix = prefix;
    } else {
        cursor = m_objectsCursor;
        listingPrefix = m_objectsPrefix; // the next page belongs to the listing it continues
    }
    setIsLoadingObjects(true);
    setObjectsErrorMessage(std::nullopt);
    ++m_objectsGeneration;

    startTask(
        Guard(this, &R2ViewModel::m_objectsGeneration),
        [client = m_apiClient, accountId = *m_accountId, bucket = m_selectedBucket->name, listingPrefix, cursor,
         reset](Guard self) -> QCoro::Task<> {
            std::optional<R2ObjectsPage> page;
            QString failure;
            try {
                page = co_await client->listR2Objects(accountId, bucket, listingPrefix, cursor,
                                                      CloudflareAPIClient::r2ObjectsPerPage);
            } catch (...) {
                failure = errorMessageOnly(std::current_exception());
            }
            if (!self.isCurrent() || !self->isSelected(bucket))
                co_return; // another bucket or a newer listing is shown
            if (!page) {
                self->setObjectsErrorMessage(failure);
                self->setIsLoadingObjects(false);
                co_return;
            }
            if (reset) {
                self->setObjects(std::move(page->objects));
            } else {
                QList<R2Object> all = self->m_objects;
                all.append(page->objects);
                self->setObjects(std::move(all));
            }
            self->m_objectsCursor = page->cursor;
            self->setHasMoreObjects(page->cursor.has_value());
            self->setIsLoadingObjects(false);
        },
        [](const Guard &self) {
            if (self.isCurrent())
                self->setIsLoadingObjects(false);
        });
}

void R2ViewModel::loadMoreObjectsIfNeeded()
{
    if (m_hasMoreObjects && !m_isLoadingObjects)
        loadObjects(std::nullopt, false);
}

void R2ViewModel::uploadObject(const QString &filePath, const QString &objectKey, Completion completion)
{
    if (!m_apiClient || !m_accountId || !m_selectedBucket) {
        finish(completion, false);
        return;
    }
    setIsMutating(true);
    setUploadProgress(QStringLiteral("Uploading %1…").arg(QFileInfo(filePath).fileName()));
    startTask(Guard(this), [client = m_apiClient, accountId = *m_accountId, bucket = m_selectedBucket->name, filePath,
                            objectKey, completion](Guard self) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            co_await client->uploadR2Object(accountId, bucket, objectKey, filePath, contentTypeFor(filePath));
        } catch (...) {
            failure = errorMessageOnly(std::current_exception());
        }
        if (self) {
            self->setIsMutating(false);
            self->setUploadProgress(std::nullopt);
        }
        if (failure) {
            toast(*failure, StatusBarType::error);
            finish(completion, false);
            co_return;
        }
        toast(QStringLiteral("Uploaded \"%1\"").arg(objectKey), StatusBarType::success);
        if (self && self->m_accountId == accountId && self->isSelected(bucket))
            self->loadObjects(std::nullopt, true);
        finish(completion, true);
    });
}

void R2ViewModel::downloadObject(const R2Object &object, const QString &destinationPath, Completion completion)
{
    if (!m_apiClient || !m_accountId || !m_selectedBucket) {
        finish(completion, false);
        return;
    }
    setIsMutating(true);
    startTask(Guard(this), [client = m_apiClient, accountId = *m_accountId, bucket = m_selectedBucket->name,
                            key = object.key, destinationPath, completion](Guard self) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            co_await client->downloadR2Object(accountId, bucket, key, destinationPath);
        } catch (...) {
            failure = errorMessageOnly(std::current_exception());
        }
        if (self)
            self->setIsMutating(false);
        if (failure) {
            toast(*failure, StatusBarType::error);
            finish(completion, false);
            co_return;
        }
        toast(QStringLiteral("Downloaded \"%1\"").arg(R2Display::lastPathComponent(key)), StatusBarType::success);
        finish(completion, true);
    });
}

void R2ViewModel::deleteObject(const R2Object &object, Completion completion)
{
    if (!m_apiClient || !m_accountId || !m_selectedBucket) {
        finish(completion, false);
        return;
    }
    setIsMutating(true);
    startTask(Guard(this), [client = m_apiClient, accountId = *m_accountId, bucket = m_selectedBucket->name,
                            key = object.key, completion](Guard self) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            co_await client->deleteR2Object(accountId, bucket, key);
        } catch (...) {
            failure = errorMessageOnly(std::current_exception());
        }
        if (self)
            self->setIsMutating(false);
        if (failure) {
            toast(*failure, StatusBarType::error);
            finish(completion, false);
            co_return;
        }
        if (self && self->m_accountId == accountId && self->isSelected(bucket)) {
            QList<R2Object> list = self->m_objects;
            list.removeIf([&](const R2Object &o) { return o.key == key; });
            self->setObjects(std::move(list));
        }
        toast(QStringLiteral("Object deleted"), StatusBarType::success);
        finish(completion, true);
    });
}

void R2ViewModel::deleteObjects(const QList<R2Object> &objects, Completion completion)
{
    if (objects.isEmpty()) {
        finish(completion, true);
        return;
    }
    if (!m_apiClient || !m_accountId || !m_selectedBucket) {
        finish(completion, false);
        return;
    }
    setIsMutating(true);
    QStringList keys;
    for (const R2Object &o : objects)
        keys << o.key;
    startTask(Guard(this), [client = m_apiClient, accountId = *m_accountId, bucket = m_selectedBucket->name, keys,
                            completion](Guard self) -> QCoro::Task<> {
        qsizetype failures = 0;
        for (const QString &key : keys) {
            bool deleted = false;
            try {
                co_await client->deleteR2Object(accountId, bucket, key);
                deleted = true;
            } catch (...) {
                ++failures;
            }
            if (deleted && self && self->m_accountId == accountId && self->isSelected(bucket)) {
                QList<R2Object> list = self->m_objects;
                list.removeIf([&](const R2Object &o) { return o.key == key; });
                self->setObjects(std::move(list));
            }
        }
        if (self)
            self->setIsMutating(false);
        if (failures > 0) {
            toast(QStringLiteral("%1 of %2 deletions failed").arg(failures).arg(keys.size()), StatusBarType::error);
            finish(completion, false);
            co_return;
        }
        toast(QStringLiteral("%1 object(s) deleted").arg(keys.size()), StatusBarType::success);
        finish(completion, true);
    });
}

// ---- Setters ----------------------------------------------------------------------------------------

void R2ViewModel::setBuckets(QList<R2Bucket> v)
{
    m_buckets = std::move(v);
    emit bucketsChanged();
}

void R2ViewModel::setIsLoadingBuckets(bool v)
{
    if (std::exchange(m_isLoadingBuckets, v) != v)
        emit isLoadingBucketsChanged();
}

void R2ViewModel::setBucketsErrorMessage(std::optional<QString> v)
{
    if (m_bucketsErrorMessage == v)
        return;
    m_bucketsErrorMessage = std::move(v);
    emit bucketsErrorMessageChanged();
}

void R2ViewModel::setObjects(QList<R2Object> v)
{
    m_objects = std::move(v);
    emit objectsChanged();
}

void R2ViewModel::setIsLoadingObjects(bool v)
{
    if (std::exchange(m_isLoadingObjects, v) != v)
        emit isLoadingObjectsChanged();
}

void R2ViewModel::setObjectsErrorMessage(std::optional<QString> v)
{
    if (m_objectsErrorMessage == v)
        return;
    m_objectsErrorMessage = std::move(v);
    emit objectsErrorMessageChanged();
}

void R2ViewModel::setHasMoreObjects(bool v)
{
    if (std::exchange(m_hasMoreObjects, v) != v)
        emit hasMoreObjectsChanged();
}

void R2ViewModel::setSelectedBucket(std::optional<R2Bucket> v)
{
    if (m_selectedBucket == v)
        return;
    m_selectedBucket = std::move(v);
    emit selectedBucketChanged();
}

void R2ViewModel::setIsMutating(bool v)
{
    if (std::exchange(m_isMutating, v) != v)
        emit isMutatingChanged();
}

void R2ViewModel::setUploadProgress(std::optional<QString> v)
{
    if (m_uploadProgress == v)
        return;
    m_uploadProgress = std::move(v);
    emit uploadProgressChanged();
}
