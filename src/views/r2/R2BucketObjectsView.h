#pragma once

#include "models/R2Bucket.h"
#include "views/components/ItemListPage.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class KitLabel;
class QLineEdit;
class QListView;
class QMessageBox;
class QPushButton;
class R2ObjectRow;
class R2ObjectsListModel;
class R2ViewModel;

// One bucket's objects: a local filter as the user types, a prefix reload on Return, the next cursor
// page when the last filtered row comes into view, selection with bulk delete, single delete, upload of
// one file and download to a chosen path (both through FileChooser). It shares the bucket list's view
// model and selects its bucket when it is made.
//
// Keyboard: Space toggles the current object's selection, Return downloads it, Delete asks to delete it,
// Alt+Left or the back button returns to the buckets.
class R2BucketObjectsView : public QWidget
{
    Q_OBJECT
public:
    R2BucketObjectsView(std::shared_ptr<R2ViewModel> viewModel, R2Bucket bucket, QWidget *parent = nullptr);
    ~R2BucketObjectsView() override;

    const R2Bucket &bucket() const { return m_bucket; }
    // Lists the bucket again from the start, with the search text as the prefix (as Return does).
    void reload();
    QList<R2Object> filteredObjects() const { return m_filteredObjects; }

    // Parts a user sees, for tests.
    enum class ContentState { loading, error, objects, empty };
    ContentState contentState() const;
    QLineEdit *searchField() const { return m_search; }
    QListView *objectsView() const { return m_page.list; }
    QPushButton *uploadButton() const { return m_upload; }
    QPushButton *deleteSelectedButton() const { return m_header.deleteSelected; }
    QPushButton *backButton() const { return m_header.back; }
    QString selectedCountText() const;
    QString uploadProgressText() const;
    QString messageText() const; // the error or the empty text shown
    QMessageBox *deleteConfirmation() const;
    QMessageBox *bulkDeleteConfirmation() const;
    const QSet<QString> &selectedObjects() const { return m_selectedObjects; }
    bool isMoreSpinnerShown() const;

    void pickAndUploadFile();
    void downloadObject(const R2Object &object);
    void confirmDelete(const R2Object &object);
    void confirmBulkDelete();
    void toggleSelection(const QString &key);

signals:
    void backRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildSearch();
    QWidget *buildContent();
    void refresh();
    void refreshHeader();
    void refreshSelection();
    void checkLastRowInView(bool force);
    std::optional<R2Object> objectAt(int row) const;

    std::shared_ptr<R2ViewModel> m_viewModel;
    R2Bucket m_bucket;
    QSet<QString> m_selectedObjects;
    QList<R2Object> m_filteredObjects;
    QString m_lastRowAskedFor;

    ItemListPage::Header m_header;
    QWidget *m_progress = nullptr;
    KitLabel *m_progressText = nullptr;
    QPushButton *m_upload = nullptr;
    QLineEdit *m_search = nullptr;
    ItemListPage::Content m_page;
    R2ObjectsListModel *m_model = nullptr;
    R2ObjectRow *m_delegate = nullptr;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QMessageBox> m_bulkConfirmation;
};
