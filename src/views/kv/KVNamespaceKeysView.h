#pragma once

#include "models/KVNamespace.h"
#include "views/components/ItemListScreen.h"

#include <QPointer>

#include <memory>
#include <optional>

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
    // The editor of the key's value; without a key, of a new key.
    void openEditor(const std::optional<KVKey> &key);
    KeyValueEditorSheet *editorSheet() const;
    void confirmDelete(const KVKey &key) override;

    // Parts a user sees, for tests.
    enum class ContentState { loading, error, keys, empty };
    ContentState contentState() const { return ContentState(page()); }
    QListView *keysView() const { return listView(); }
    QPushButton *addKeyButton() const { return m_addKey; }
    const QSet<QString> &selectedKeys() const { return selection(); }

private:
    // Its parts, where its items come from, and what it says instead of rows.
    static Setup setup();

    KVNamespace m_namespace;
    QPushButton *m_addKey = nullptr;
    QPointer<KeyValueEditorSheet> m_editor;
};
