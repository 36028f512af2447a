#pragma once

#include "models/KVNamespace.h"
#include "views/components/AccountListSection.h"

#include <memory>

class KVNamespaceEditorSheet;
class KVNamespaceKeysView;
class KVNamespacesListModel;
class KVViewModel;

// The Workers KV screen of the main window: the account's namespaces with search, client paging, list
// or grid, create and rename sheets and a delete confirmation; opening a namespace pushes its keys
// screen, which shares this screen's view model.
class KVView : public AccountListSection
{
    Q_OBJECT
public:
    KVView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent = nullptr);
    ~KVView() override;

    std::shared_ptr<KVViewModel> viewModel() const { return m_viewModel; }
    QList<KVNamespace> filteredNamespaces() const;

    // Parts a user sees, for tests.
    enum class ContentState { loading, error, empty, noMatch, namespaces };
    ContentState contentState() const;
    QListView *namespacesView() const { return listView(); }
    KVNamespaceEditorSheet *editorSheet() const;
    KVNamespaceKeysView *keysView() const;

    void openNamespace(const KVNamespace &ns);
    void showCreateSheet() override;
    void showRenameSheet(const KVNamespace &ns);
    void confirmDelete(const KVNamespace &ns);
    void popToNamespaces() { popToList(); }

private:
    void load(const QString &token, const QString &accountId) override;
    void switchAccount(const QString &token, const QString &accountId) override;
    void refresh() override;
    void openRow(int row) override;
    void addRowActions(QMenu *menu, int row) override;
    void deleteRow(int row) override;
    bool renameRow(int row) override;
    void reloadDetail() override;
    KVNamespace namespaceAt(int row) const;

    std::shared_ptr<KVViewModel> m_viewModel;
    KVNamespacesListModel *m_model;
    QString m_newNamespaceTitle;
};
