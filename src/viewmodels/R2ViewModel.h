#pragma once

#include "models/R2Bucket.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CloudflareAPIClient;

// The state of the R2 screens of one account: its buckets, the selected bucket with its objects loaded
// cursor page by cursor page, and every R2 change. Loads report through the published state; changes
// through a 4 s toast and their completion, which runs exactly once on the main thread.
//
// Latest result wins: a bucket load is dropped when a newer one started (another account, say); an
// object page is dropped when another bucket was selected or a newer reset load started. A change
// updates the lists only while its account (and, for objects, its bucket) is still the current one.
//
// Owned by std::shared_ptr: a running request keeps the model alive until it has applied its answer.
class R2ViewModel : public QObject, public std::enable_shared_from_this<R2ViewModel>
{
    Q_OBJECT
public:
    using Completion = std::function<void(bool success)>;

    explicit R2ViewModel(QObject *parent = nullptr);
    ~R2ViewModel() override;

    const QList<R2Bucket> &buckets() const { return m_buckets; }
    bool isLoadingBuckets() const { return m_isLoadingBuckets; }
    const std::optional<QString> &bucketsErrorMessage() const { return m_bucketsErrorMessage; }
    const QList<R2Object> &objects() const { return m_objects; }
    bool isLoadingObjects() const { return m_isLoadingObjects; }
    const std::optional<QString> &objectsErrorMessage() const { return m_objectsErrorMessage; }
    bool hasMoreObjects() const { return m_hasMoreObjects; }
    const std::optional<QString> &objectsCursor() const { return m_objectsCursor; }
    const std::optional<R2Bucket> &selectedBucket() const { return m_selectedBucket; }
    bool isMutating() const { return m_isMutating; }
    const std::optional<QString> &uploadProgress() const { return m_uploadProgress; }
    const std::optional<QString> &accountId() const { return m_accountId; }
    bool hasClient() const { return m_apiClient != nullptr; }

    // A new client for the token, then every bucket of the account (sorted by name).
    void loadBuckets(const QString &token, const QString &accountId);
    // Another account: forgets the buckets, the selection and the objects, then loads the new account's.
    void switchAccount(const QString &token, const QString &accountId);

    // The screens send no location hint; the API is given one only when it is present.
    void createBucket(const QString &name, const std::optional<QString> &locationHint, Completion completion);
    void deleteBucket(const R2Bucket &bucket, Completion completion);

    // Makes the bucket the selected one, empties the objects and loads its first page.
    void selectBucket(const R2Bucket &bucket);
    // reset: the first page again (with this prefix); otherwise the next page of the current listing,
    // which keeps the prefix it was started with.
    void loadObjects(const std::optional<QString> &prefix, bool reset);
    void loadMoreObjectsIfNeeded();

    // Streams the file up under the key, then reloads the first page without a prefix.
    void uploadObject(const QString &filePath, const QString &objectKey, Completion completion);
    // Streams the object into the file at destinationPath (replaced only when the whole object arrived).
    void downloadObject(const R2Object &object, const QString &destinationPath, Completion completion);
    void deleteObject(const R2Object &object, Completion completion);
    // Deletes the objects one after another; a failure is counted and the run goes on.
    void deleteObjects(const QList<R2Object> &objects, Completion completion);

    // The loaded objects whose keys are among `keys`, in list order: what a bulk delete sends.
    QList<R2Object> loadedObjects(const QSet<QString> &keys) const;

    // The search rule of both R2 lists (see models/SearchRule.h) over bucket names and object keys.
    static QList<R2Bucket> filterBuckets(const QList<R2Bucket> &buckets, const QString &searchText);
    static QList<R2Object> filterObjects(const QList<R2Object> &objects, const QString &searchText);
    // Buckets by name, ignoring case in the user's locale; equal names keep their order.
    static void sortBuckets(QList<R2Bucket> &buckets);
    // The MIME type for the file name's extension; "application/octet-stream" when unknown.
    static QString contentTypeFor(const QString &filePath);

signals:
    void bucketsChanged();
    void isLoadingBucketsChanged();
    void bucketsErrorMessageChanged();
    void objectsChanged();
    void isLoadingObjectsChanged();
    void objectsErrorMessageChanged();
    void hasMoreObjectsChanged();
    void selectedBucketChanged();
    void isMutatingChanged();
    void uploadProgressChanged();

private:
    bool isSelected(const QString &bucketName) const;
    // Whether a change can be sent (a client, an account and, for objects, a bucket); if not, the
    // completion hears of the failure.
    bool canChange(bool inBucket, const Completion &completion) const;
    // What a change whose outcome is unknown reads again (only for canChange's account and bucket).
    std::function<void(R2ViewModel *)> rereadBuckets() const;
    std::function<void(R2ViewModel *)> rereadObjects() const;
    // Takes the object off the list while its account and bucket are still the ones shown.
    void removeObject(const QString &accountId, const QString &bucket, const QString &key);

    void setBuckets(QList<R2Bucket> v);
    void setIsLoadingBuckets(bool v);
    void setBucketsErrorMessage(std::optional<QString> v);
    void setObjects(QList<R2Object> v);
    void setIsLoadingObjects(bool v);
    void setObjectsErrorMessage(std::optional<QString> v);
    void setHasMoreObjects(bool v);
    void setSelectedBucket(std::optional<R2Bucket> v);
    void setIsMutating(bool v);
    void setUploadProgress(std::optional<QString> v);

    QList<R2Bucket> m_buckets;
    bool m_isLoadingBuckets = false;
    std::optional<QString> m_bucketsErrorMessage;
    QList<R2Object> m_objects;
    bool m_isLoadingObjects = false;
    std::optional<QString> m_objectsErrorMessage;
    bool m_hasMoreObjects = false;
    std::optional<QString> m_objectsCursor;
    std::optional<QString> m_objectsPrefix; // the prefix of the listing the cursor continues
    std::optional<R2Bucket> m_selectedBucket;
    bool m_isMutating = false;
    std::optional<QString> m_uploadProgress;
    std::shared_ptr<const CloudflareAPIClient> m_apiClient;
    std::optional<QString> m_accountId;
    quint64 m_bucketsGeneration = 0;
    quint64 m_objectsGeneration = 0;
};
