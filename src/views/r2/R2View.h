#pragma once

#include "models/R2Bucket.h"
#include "views/components/AccountListSection.h"

#include <memory>

class R2BucketObjectsView;
class R2BucketSheet;
class R2BucketsListModel;
class R2ViewModel;

// The R2 Storage screen of the main window: the account's buckets with search, client paging, list or
// grid, a create sheet and a delete confirmation; opening a bucket pushes its object browser, which
// shares this screen's view model.
class R2View : public AccountListSection
{
    Q_OBJECT
public:
    R2View(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent = nullptr);
    ~R2View() override;

    std::shared_ptr<R2ViewModel> viewModel() const { return m_viewModel; }
    QList<R2Bucket> filteredBuckets() const;

    // Parts a user sees, for tests.
    enum class ContentState { loading, error, empty, noMatch, buckets };
    ContentState contentState() const;
    QListView *bucketsView() const { return listView(); }
    R2BucketSheet *createSheet() const;
    R2BucketObjectsView *objectsView() const;
    const QString &newBucketName() const { return m_newBucketName; }

    void openBucket(const R2Bucket &bucket);
    void showCreateSheet() override;
    void confirmDelete(const R2Bucket &bucket);
    void popToBuckets() { popToList(); }

private:
    void load(const QString &token, const QString &accountId) override;
    void switchAccount(const QString &token, const QString &accountId) override;
    void refresh() override;
    void openRow(int row) override;
    void addRowActions(QMenu *menu, int row) override;
    void deleteRow(int row) override;
    void reloadDetail() override;
    R2Bucket bucketAt(int row) const;

    std::shared_ptr<R2ViewModel> m_viewModel;
    R2BucketsListModel *m_model;
    QString m_newBucketName;
};
