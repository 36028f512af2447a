#pragma once

#include "models/R2Bucket.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ClientPaginationBar;
class KitLabel;
class ListGridModeToggle;
class ListScaffold;
class QAbstractButton;
class QLineEdit;
class QListView;
class QMessageBox;
class QStackedWidget;
class BadgeItemDelegate;
class R2BucketObjectsView;
class R2BucketSheet;
class R2BucketsListModel;
class R2ViewModel;
class ResourceSearchBar;

// The R2 Storage screen of the main window: the account's buckets with search, client paging, list or
// grid, a create sheet and a delete confirmation; opening a bucket pushes its object browser, which
// shares this screen's view model.
//
// Keyboard: Return opens the current bucket, Delete asks to delete it, the menu key opens its context menu.
class R2View : public QWidget
{
    Q_OBJECT
public:
    R2View(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent = nullptr);
    ~R2View() override;

    // Another token or account for the screen while it is shown: back to the buckets, which are cleared
    // and loaded for the new account.
    void setAccount(const std::optional<QString> &token, const std::optional<QString> &accountId);

    std::shared_ptr<R2ViewModel> viewModel() const { return m_viewModel; }
    QList<R2Bucket> filteredBuckets() const;

    // Parts a user sees, for tests.
    enum class ContentState { loading, error, empty, noMatch, buckets };
    ContentState contentState() const;
    QString messageText() const;
    QLineEdit *searchField() const;
    bool isSearchBarShown() const;
    QListView *bucketsView() const { return m_list; }
    QAbstractButton *createButton() const { return m_create; }
    QAbstractButton *emptyCreateButton() const { return m_emptyCreate; }
    ListGridModeToggle *modeToggle() const { return m_toggle; }
    ClientPaginationBar *paginationBar() const { return m_paging; }
    R2BucketSheet *createSheet() const;
    QMessageBox *deleteConfirmation() const;
    R2BucketObjectsView *objectsView() const;
    const QString &newBucketName() const { return m_newBucketName; }

    void openBucket(const R2Bucket &bucket);
    void showCreateSheet();
    void confirmDelete(const R2Bucket &bucket);
    void popToBuckets();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPage();
    QWidget *buildHeader();
    void buildContent();
    void refresh();
    void closeSheet();
    void showContextMenu(const QPoint &at);
    std::optional<R2Bucket> bucketAt(int row) const;

    std::optional<QString> m_token;
    std::optional<QString> m_accountId;
    std::shared_ptr<R2ViewModel> m_viewModel;
    bool m_started = false;

    QString m_searchText;
    QString m_newBucketName;

    QStackedWidget *m_stack = nullptr;
    QAbstractButton *m_create = nullptr;
    ListGridModeToggle *m_toggle = nullptr;
    QWidget *m_searchHost = nullptr;
    ResourceSearchBar *m_search = nullptr;
    ListScaffold *m_scaffold = nullptr;
    KitLabel *m_errorText = nullptr;
    KitLabel *m_noMatchText = nullptr;
    QAbstractButton *m_emptyCreate = nullptr;
    QListView *m_list = nullptr;
    R2BucketsListModel *m_model = nullptr;
    BadgeItemDelegate *m_rowDelegate = nullptr;
    BadgeItemDelegate *m_cardDelegate = nullptr;
    ClientPaginationBar *m_paging = nullptr;
    QPointer<R2BucketSheet> m_sheet;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<R2BucketObjectsView> m_objectsView;
};
