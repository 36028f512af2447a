#pragma once

#include "models/KVNamespace.h"
#include "models/ListGridMode.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ClientPaginationBar;
class BadgeItemDelegate;
class KVNamespaceEditorSheet;
class KVNamespaceKeysView;
class KVNamespacesListModel;
class KVViewModel;
class KitLabel;
class ListGridModeToggle;
class ListScaffold;
class QAbstractButton;
class QLineEdit;
class QListView;
class QMessageBox;
class QStackedWidget;
class ResourceSearchBar;

// The Workers KV screen of the main window: the account's namespaces with search, client paging, list
// or grid, create and rename sheets and a delete confirmation; opening a namespace pushes its keys
// screen, which shares this screen's view model.
//
// Keyboard: Return opens the current namespace, F2 renames it, Delete asks to delete it, the menu key
// opens its context menu.
class KVView : public QWidget
{
    Q_OBJECT
public:
    KVView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent = nullptr);
    ~KVView() override;

    // Another token or account for the screen while it is shown: back to the namespaces, which are
    // cleared and loaded for the new account.
    void setAccount(const std::optional<QString> &token, const std::optional<QString> &accountId);

    std::shared_ptr<KVViewModel> viewModel() const { return m_viewModel; }
    QList<KVNamespace> filteredNamespaces() const;

    // Parts a user sees, for tests.
    enum class ContentState { loading, error, empty, noMatch, namespaces };
    ContentState contentState() const;
    QString messageText() const;
    QLineEdit *searchField() const;
    bool isSearchBarShown() const;
    QListView *namespacesView() const { return m_list; }
    QAbstractButton *createButton() const { return m_create; }
    QAbstractButton *emptyCreateButton() const { return m_emptyCreate; }
    ListGridModeToggle *modeToggle() const { return m_toggle; }
    ClientPaginationBar *paginationBar() const { return m_paging; }
    KVNamespaceEditorSheet *editorSheet() const;
    QMessageBox *deleteConfirmation() const;
    KVNamespaceKeysView *keysView() const;
    int currentPage() const;

    void openNamespace(const KVNamespace &ns);
    void showCreateSheet();
    void showRenameSheet(const KVNamespace &ns);
    void confirmDelete(const KVNamespace &ns);
    void popToNamespaces();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPage();
    QWidget *buildHeader();
    void buildContent();
    void refresh();
    void showContextMenu(const QPoint &at);
    std::optional<KVNamespace> namespaceAt(int row) const;

    std::optional<QString> m_token;
    std::optional<QString> m_accountId;
    std::shared_ptr<KVViewModel> m_viewModel;
    bool m_started = false;

    QString m_searchText;
    QString m_newNamespaceTitle;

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
    KVNamespacesListModel *m_model = nullptr;
    BadgeItemDelegate *m_rowDelegate = nullptr;
    BadgeItemDelegate *m_cardDelegate = nullptr;
    ClientPaginationBar *m_paging = nullptr;
    QPointer<KVNamespaceEditorSheet> m_sheet;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<KVNamespaceKeysView> m_keysView;
};
