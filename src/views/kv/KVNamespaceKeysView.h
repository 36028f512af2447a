#pragma once

#include "models/KVNamespace.h"
#include "views/components/ItemListPage.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class KVKeyRow;
class KVKeysListModel;
class KVViewModel;
class KeyValueEditorSheet;
class QLineEdit;
class QListView;
class QMessageBox;
class QPushButton;

// One namespace's keys: a local filter as the user types, a prefix reload on Return, the next cursor
// page when the last row comes into view, selection with bulk delete, single delete, and the value
// editor. It shares the namespaces screen's view model and selects its namespace when it is made.
//
// Keyboard: Space toggles the current key's selection, Return opens it, Delete asks to delete it,
// Alt+Left or the back button returns to the namespaces.
class KVNamespaceKeysView : public QWidget
{
    Q_OBJECT
public:
    KVNamespaceKeysView(std::shared_ptr<KVViewModel> viewModel, KVNamespace ns, QWidget *parent = nullptr);
    ~KVNamespaceKeysView() override;

    const KVNamespace &kvNamespace() const { return m_namespace; }
    // Lists the keys again from the start, with the search text as the prefix (as Return does).
    void reload();

    // Parts a user sees, for tests.
    enum class ContentState { loading, error, keys, empty };
    ContentState contentState() const;
    QLineEdit *searchField() const { return m_search; }
    QListView *keysView() const { return m_page.list; }
    QPushButton *addKeyButton() const { return m_addKey; }
    QPushButton *deleteSelectedButton() const { return m_header.deleteSelected; }
    QPushButton *backButton() const { return m_header.back; }
    QString selectedCountText() const;
    QString messageText() const; // the error or the empty text shown
    KeyValueEditorSheet *editorSheet() const;
    QMessageBox *deleteConfirmation() const;
    QMessageBox *bulkDeleteConfirmation() const;
    const QSet<QString> &selectedKeys() const { return m_selectedKeys; }

    void openEditor(const std::optional<KVKey> &key);
    void confirmDelete(const KVKey &key);
    void confirmBulkDelete();

signals:
    void backRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildSearch();
    QWidget *buildContent();
    void refresh();
    void refreshSelection();
    void checkLastRowInView(bool force);
    void toggleSelection(const QString &name);
    std::optional<KVKey> keyAt(int row) const;

    std::shared_ptr<KVViewModel> m_viewModel;
    KVNamespace m_namespace;
    QSet<QString> m_selectedKeys;
    QList<KVKey> m_filteredKeys;
    QString m_lastRowAskedFor;

    ItemListPage::Header m_header;
    QPushButton *m_addKey = nullptr;
    QLineEdit *m_search = nullptr;
    ItemListPage::Content m_page;
    KVKeysListModel *m_model = nullptr;
    KVKeyRow *m_delegate = nullptr;
    QPointer<KeyValueEditorSheet> m_editor;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QMessageBox> m_bulkConfirmation;
};
