#pragma once

#include "models/R2Bucket.h"
#include "views/components/ItemListScreen.h"
#include "views/components/KitLabel.h"
#include "views/r2/R2ListModels.h"

#include <memory>

class R2ViewModel;

// One bucket's objects (see ItemListScreen), with upload of one file and download to a chosen path (both
// through FileChooser): Return or the arrow button downloads an object. It shares the bucket list's view
// model and selects its bucket when it is made.
class R2BucketObjectsView : public ItemListScreenOf<R2Object, R2ViewModel, R2ObjectsListModel>
{
    Q_OBJECT
public:
    R2BucketObjectsView(std::shared_ptr<R2ViewModel> viewModel, R2Bucket bucket, QWidget *parent = nullptr);

    const R2Bucket &bucket() const { return m_bucket; }
    QList<R2Object> filteredObjects() const { return shownItems(); }
    void pickAndUploadFile();
    void downloadObject(const R2Object &object);
    void confirmDelete(const R2Object &object) override;

    // Parts a user sees, for tests.
    enum class ContentState { loading, error, objects, empty };
    ContentState contentState() const { return ContentState(page()); }
    QListView *objectsView() const { return listView(); }
    QPushButton *uploadButton() const { return m_upload; }
    QString uploadProgressText() const;
    const QSet<QString> &selectedObjects() const { return selection(); }

private:
    // Its parts, where its items come from, and what it says instead of rows.
    static Setup setup();
    bool activateRow(int row) override;
    void refreshHeader();

    R2Bucket m_bucket;
    QWidget *m_progress = nullptr;
    KitLabel *m_progressText = nullptr;
    QPushButton *m_upload = nullptr;
};
