#pragma once

#include "models/R2Bucket.h"
#include "views/components/ItemListScreen.h"

#include <memory>
#include <optional>

class KitLabel;
class R2ObjectRow;
class R2ObjectsListModel;
class R2ViewModel;

// One bucket's objects (see ItemListScreen), with upload of one file and download to a chosen path (both
// through FileChooser): Return or the arrow button downloads an object. It shares the bucket list's view
// model and selects its bucket when it is made.
class R2BucketObjectsView : public ItemListScreenOf<R2Object, R2ViewModel, R2ObjectsListModel>
{
    Q_OBJECT
public:
    R2BucketObjectsView(std::shared_ptr<R2ViewModel> viewModel, R2Bucket bucket, QWidget *parent = nullptr);
    ~R2BucketObjectsView() override;

    const R2Bucket &bucket() const { return m_bucket; }
    QList<R2Object> filteredObjects() const { return shownItems(); }

    enum class ContentState { loading, error, objects, empty };
    ContentState contentState() const { return ContentState(page()); }
    QListView *objectsView() const { return listView(); }
    QPushButton *uploadButton() const { return m_upload; }
    QString uploadProgressText() const;
    const QSet<QString> &selectedObjects() const { return selection(); }

    void pickAndUploadFile();
    void downloadObject(const R2Object &object);
    void confirmDelete(const R2Object &object);

private:
    void confirmDeleteRow(int row) override;
    bool activateRow(int row) override;
    void refreshHeader();

    R2Bucket m_bucket;
    QWidget *m_progress = nullptr;
    KitLabel *m_progressText = nullptr;
    QPushButton *m_upload = nullptr;
    R2ObjectRow *m_delegate = nullptr;
};
