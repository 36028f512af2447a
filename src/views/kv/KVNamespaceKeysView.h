#pragma once

#include "models/KVNamespace.h"
#include "views/components/ItemListScreen.h"

#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

class KVKeyRow;
class KVKeysListModel;
class KVViewModel;
class KeyValueEditorSheet;

// One namespace's keys (see ItemListScreen), with the value editor: Return or the eye button opens a
// key, "Add Key" a new one. It shares the namespaces screen's view model and selects its namespace when
// it is made.
class KVNamespaceKeysView : public ItemListScreenOf<KVKey, KVViewModel, KVKeysListModel>
{
    Q_OBJECT
public:
    KVNamespaceKeysView(std::shared_ptr<KVViewModel> viewModel, KVNamespace ns, QWidget *parent = nullptr);
    ~KVNamespaceKeysView() override;

    const KVNamespace &kvNamespace() const { return m_namespace; }

    enum class ContentState { loading, error, keys, empty };
    ContentState contentState() const { return ContentState(page()); }
    QListView *keysView() const { return listView(); }
    QPushButton *addKeyButton() const { return m_addKey; }
    KeyValueEditorSheet *editorSheet() const;
    const QSet<QString> &selectedKeys() const { return selection(); }

    void openEditor(const std::optional<KVKey> &key);
    void confirmDelete(const KVKey &key);

private:
    void confirmDeleteRow(int row) override;

    KVNamespace m_namespace;
    QPushButton *m_addKey = nullptr;
    KVKeyRow *m_delegate = nullptr;
    QPointer<KeyValueEditorSheet> m_editor;
};
