/*
 * Lists an account's KV namespaces and leads from them to creating, renaming, deleting and opening
 * one. The view model holds the data: its signals call refresh(), which puts the matching
 * namespaces into the list model, and user actions go back to the view model as requests. Row
 * numbers refer to the list model's current rows, so an action that finishes later carries a copy
 * of the namespace instead of a row. Sheets, confirmations and the pushed keys screen are each
 * limited to one at a time by a check before they are made.
 */
#include "views/kv/KVView.h"

#include "models/HiddenCharacters.h"
#include "viewmodels/KVViewModel.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/ListScaffold.h"
#include "views/kv/KVListModels.h"
#include "views/kv/KVNamespaceEditorSheet.h"
#include "views/kv/KVNamespaceKeysView.h"

#include <QListView>
#include <QMenu>
#include <QMessageBox>

namespace {

// The two roles tell the section which model data to draw: the title, with the namespace id below
// it. "%1" in noMatchText is a placeholder, not text to show.
AccountListSection::Setup kvSetup()
{
    return {
        .screenName = QStringLiteral("KVView"),
        .headerName = QStringLiteral("kvHeader"),
        .title = QStringLiteral("Workers KV"),
        .subtitle = QStringLiteral("Key-value namespaces for this account"),
        .createTip = QStringLiteral("Create namespace"),
        .createName = QStringLiteral("createNamespaceButton"),
        .toggleName = QStringLiteral("namespacesModeToggle"),
        .searchPlaceholder = QStringLiteral("Search namespaces..."),
        .searchName = QStringLiteral("namespacesSearchBar"),
        .errorName = QStringLiteral("namespacesErrorText"),
        .symbol = QStringLiteral("cylinder.split.1x2"),
        .emptyText = QStringLiteral("No KV namespaces"),
        .emptyCreateText = QStringLiteral("Create Namespace"),
        .emptyCreateName = QStringLiteral("emptyCreateNamespaceButton"),
        .noMatchName = QStringLiteral("namespacesNoMatchText"),
        .noMatchText = QStringLiteral("No namespaces match \"%1\""),
        .listName = QStringLiteral("namespacesList"),
        .pagingName = QStringLiteral("namespacesPaging"),
        .resourcesName = QStringLiteral("KV namespaces"),
        .titleRole = KVNamespacesListModel::TitleRole,
        .subtitleRole = KVNamespacesListModel::IdRole,
        .gridSubtitleSize = 10,
    };
}

} // namespace

// The base constructor cannot reach this class's refresh(), since virtual calls there stop at the
// base and m_viewModel does not exist yet. The first refresh is therefore made here, once both
// members are set.
KVView::KVView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent)
    : AccountListSection(kvSetup(), new KVNamespacesListModel, token, accountId, parent),
      m_viewModel(std::make_shared<KVViewModel>()), m_model(static_cast<KVNamespacesListModel *>(listModel()))
{
    connect(m_viewModel.get(), &KVViewModel::namespacesChanged, this, &KVView::refresh);
    connect(m_viewModel.get(), &KVViewModel::isLoadingNamespacesChanged, this, &KVView::refresh);
    connect(m_viewModel.get(), &KVViewModel::namespacesErrorMessageChanged, this, &KVView::refresh);
    refresh();
}

KVView::~KVView() = default;

// The result is not handled here: it shows when the view model's signals run refresh().
void KVView::load(const QString &token, const QString &accountId)
{
    m_viewModel->loadNamespaces(token, accountId);
}

void KVView::switchAccount(const QString &token, const QString &accountId)
{
    m_viewModel->switchAccount(token, accountId);
}

// The cast relies on both sheets opened here coming from namespaceEditorSheet(). With no sheet
// open, null stays null.
KVNamespaceEditorSheet *KVView::editorSheet() const
{
    return static_cast<KVNamespaceEditorSheet *>(sheet());
}

KVNamespaceKeysView *KVView::keysView() const
{
    return static_cast<KVNamespaceKeysView *>(pushedDetail());
}

// Searches all namespaces in the view model, so the result can hold more than the rows that
// refresh() put into the list.
QList<KVNamespace> KVView::filteredNamespaces() const
{
    return KVViewModel::filterNamespaces(m_viewModel->namespaces(), searchText());
}

// The cast goes by number, from loading as 0 to namespaces as 4. A state added to one enum alone
// would turn up here under another state's name.
KVView::ContentState KVView::contentState() const
{
    // The scaffold's cascade in the same order.
    return ContentState(int(scaffold()->state()));
}

// The row must be one the list model holds now; it is not checked here. The copy stays valid when
// the rows are replaced.
KVNamespace KVView::namespaceAt(int row) const
{
    return m_model->namespaces()[row];
}

void KVView::refresh()
{
    static const QList<KVNamespace> none;
    // Without an account the list counts as empty, whatever the view model still holds.
    const auto &all = hasAccount() ? m_viewModel->namespaces() : none;
    showFrame(!all.isEmpty(), m_viewModel->namespacesErrorMessage());
    const QList<KVNamespace> shown =
        scaffold()->clientPage(all, searchText(), [](const KVNamespace &ns) { return ns.title; },
                               m_viewModel->isLoadingNamespaces(), m_viewModel->namespacesErrorMessage().has_value());
    // Loading and error signals also lead here, often with the same namespaces, and then the rows
    // are left alone.
    if (shown != m_model->namespaces())
        replaceRows(KVNamespacesListModel::IdRole, [&] { m_model->setNamespaces(shown); });
}

void KVView::reloadDetail()
{
    if (auto *keys = qobject_cast<KVNamespaceKeysView *>(pushedDetail()))
        keys->reload();
}

void KVView::openRow(int row)
{
    openNamespace(namespaceAt(row));
}

// The check must come before the keys screen is made: its constructor selects its namespace in the
// shared view model, which would change the data under a screen already open.
void KVView::openNamespace(const KVNamespace &ns)
{
    if (pushedDetail())
        return;
    auto *keys = new KVNamespaceKeysView(m_viewModel, ns, this);
    connect(keys, &KVNamespaceKeysView::backRequested, this, &KVView::popToNamespaces);
    pushDetail(keys, keys->keysView());
}

// m_newNamespaceTitle is the draft. It follows the typing and is cleared by a success or a cancel;
// a failure closes the sheet too but keeps the draft for the next opening.
void KVView::showCreateSheet()
{
    if (sheet() || !hasAccount())
        return;
    QPointer<KVView> self(this);
    // The title typed before a failed attempt shows again.
    auto *created = namespaceEditorSheet(
        m_viewModel, QStringLiteral("New KV Namespace"), m_newNamespaceTitle, QStringLiteral("Create"),
        [self](const QString &title) {
            if (!self)
                return;
            // The answer can come after this screen is gone, so the inner callback tests self
            // again.
            self->m_viewModel->createNamespace(title, [self](bool success) {
                if (!self)
                    return;
                if (success)
                    self->m_newNamespaceTitle.clear();
                self->closeSheet();
            });
        },
        [self] {
            if (!self)
                return;
            self->m_newNamespaceTitle.clear();
            self->closeSheet();
        },
        this);
    connect(created, &KVNamespaceEditorSheet::textEdited, this, [this](const QString &text) { m_newNamespaceTitle = text; });
    openSheet(created);
}

void KVView::showRenameSheet(const KVNamespace &ns)
{
    if (sheet())
        return;
    QPointer<KVView> self(this);
    // Shared by Cancel and the finished request, so the sheet closes whether or not the rename
    // worked. Unlike the create sheet, no draft is kept: the next opening starts from the
    // namespace's title.
    const auto close = [self] {
        if (self)
            self->closeSheet();
    };
    openSheet(namespaceEditorSheet(
        m_viewModel, QStringLiteral("Rename Namespace"), ns.title, QStringLiteral("Rename"),
        [self, ns, close](const QString &title) {
            if (self)
                self->m_viewModel->renameNamespace(ns, title, [close](bool) { close(); });
        },
        close, this));
}

void KVView::confirmDelete(const KVNamespace &ns)
{
    if (deleteConfirmation())
        return;
    auto *dialog = destructiveConfirmation(
        this, QStringLiteral("Delete Namespace"),
        QStringLiteral("This permanently deletes the namespace \"%1\" and all keys inside it. This cannot be undone.")
            .arg(shownName(ns.title)),
        QStringLiteral("Delete \"%1\"").arg(shownName(ns.title)), [this, ns] { m_viewModel->deleteNamespace(ns, [](bool) {}); },
        [] {}, {shownName(ns.title)});
    dialog->setObjectName(QStringLiteral("deleteNamespaceConfirmation"));
    openConfirmation(dialog);
}

void KVView::addRowActions(QMenu *menu, int row)
{
    // The copy is taken when the menu is built, so the actions keep their namespace even if a
    // refresh moves the rows while the menu is open.
    const KVNamespace ns = namespaceAt(row);
    menu->addAction(QStringLiteral("Rename"), this, [this, ns] { showRenameSheet(ns); });
    menu->addAction(QStringLiteral("Delete"), this, [this, ns] { confirmDelete(ns); });
}

void KVView::deleteRow(int row)
{
    confirmDelete(namespaceAt(row));
}

bool KVView::renameRow(int row)
{
    showRenameSheet(namespaceAt(row));
    return true;
}
