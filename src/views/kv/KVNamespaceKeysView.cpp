/*
 * Shows the keys of one namespace and lets the user open, add and delete them. The list itself is
 * run by the ItemListScreenOf base; this code hands it the view model's members, the wording and
 * the row class, and adds the value editor. The view model is shared with the namespaces screen,
 * so the constructor selects this namespace in it before the first refresh. One editor can be open
 * at a time: m_editor holds it until the sheet's dismiss callback clears it.
 */
#include "views/kv/KVNamespaceKeysView.h"

#include "models/HiddenCharacters.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/KVViewModel.h"
#include "views/components/KitLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/kv/KVKeyRow.h"
#include "views/kv/KVListModels.h"
#include "views/kv/KeyValueEditorSheet.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>

// The braces fill the fields by position, and many neighbours are plain strings, so two entries
// put in the wrong order would still compile.
KVNamespaceKeysView::Setup KVNamespaceKeysView::setup()
{
    return {{QStringLiteral("KVNamespaceKeysView"), QStringLiteral("keys"), QStringLiteral("namespaceTitle"),
             QStringLiteral("Back to namespaces"), QStringLiteral("Search keys or filter by prefix...")},
            {&KVViewModel::keys, &KVViewModel::isLoadingKeys, &KVViewModel::keysErrorMessage,
             {&KVViewModel::keysChanged, &KVViewModel::isLoadingKeysChanged, &KVViewModel::keysErrorMessageChanged},
             &KVViewModel::loadKeys, &KVViewModel::loadMoreKeysIfNeeded, &KVViewModel::bulkDeleteKeys, &KVKey::name,
             &KVKeysListModel::setKeys},
            {QStringLiteral("key"), QStringLiteral("No keys in this namespace"), QStringLiteral("No keys match \"%1\""),
             QStringLiteral("Delete Selected Keys"),
             QStringLiteral("This permanently deletes %1. This cannot be undone."), QStringLiteral("Delete %1"),
             QStringLiteral("key"), QStringLiteral("keys")}};
}

// The base is initialized before m_namespace, so ns.title is read before ns is moved from.
KVNamespaceKeysView::KVNamespaceKeysView(std::shared_ptr<KVViewModel> viewModel, KVNamespace ns, QWidget *parent)
    : ItemListScreenOf(std::move(viewModel), setup(), ns.title, parent), m_namespace(std::move(ns))
{
    auto *add = new PrimaryButton(QStringLiteral("Add Key"), UserPreferencesService::shared().getPrimaryColor(),
                                  header().widget);
    add->setObjectName(QStringLiteral("addKeyButton"));
    add->setSymbol(QStringLiteral("plus"));
    connect(add, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    m_addKey = add;
    assembleColumn({add});

    auto *rows = new KVKeyRow(this);
    useRows(rows);
    // The eye button and Return (or a double click) open the key.
    const auto edit = [this](const QModelIndex &index) { openEditor(itemAt(index.row())); };
    connect(rows, &KVKeyRow::editRequested, this, edit);
    connect(keysView(), &QListView::activated, this, edit);
    connect(m_viewModel.get(), &KVViewModel::selectedNamespaceChanged, this, [this] {
        // The signal also comes when another namespace or none is selected. The match goes by id
        // because the title is the very thing a rename changes.
        if (const auto &selected = m_viewModel->selectedNamespace(); selected && selected->id == m_namespace.id) {
            m_namespace = *selected; // renamed meanwhile
            header().title->setText(shownName(m_namespace.title));
        }
    });

    // Each visit starts with no selection and the first page of this namespace.
    m_viewModel->selectNamespace(m_namespace);
    refresh();
}

KVNamespaceKeysView::~KVNamespaceKeysView()
{
    if (m_editor)
        m_editor->deleteLater();
}

KeyValueEditorSheet *KVNamespaceKeysView::editorSheet() const
{
    return m_editor;
}

// A second request while an editor is open is ignored, so text being typed there is not lost.
void KVNamespaceKeysView::openEditor(const std::optional<KVKey> &key)
{
    if (m_editor)
        return;
    QPointer<KVNamespaceKeysView> self(this);
    auto *sheet = new KeyValueEditorSheet(m_viewModel, key, [self] {
        if (!self || !self->m_editor)
            return;
        // The callback runs inside the sheet's own dismiss(), so the sheet must outlive this call:
        // hence deleteLater. Clearing m_editor by hand lets openEditor work again at once, before
        // the deletion happens.
        self->m_editor->deleteLater();
        self->m_editor = nullptr;
        self->keysView()->setFocus();
    }, this);
    m_editor = sheet;
    sheet->open();
}

// The key is captured by value, so the dialog deletes the key it named even if the rows change
// meanwhile. shownName is for the texts; the view model gets the key as it is.
void KVNamespaceKeysView::confirmDelete(const KVKey &key)
{
    openDeleteConfirmation(QStringLiteral("Delete Key"),
                           QStringLiteral("This permanently deletes the key \"%1\". This cannot be undone.").arg(shownName(key.name)),
                           QStringLiteral("Delete \"%1\"").arg(shownName(key.name)), QStringLiteral("deleteKeyConfirmation"),
                           [this, key] { m_viewModel->deleteKey(key, [](bool) {}); }, {shownName(key.name)});
}
