#include "views/kv/KVNamespaceKeysView.h"

#include "services/UserPreferencesService.h"
#include "viewmodels/KVViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/ItemListPage.h"
#include "views/components/KitLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/components/SeparatorLine.h"
#include "views/kv/KVKeyRow.h"
#include "views/kv/KVListModels.h"
#include "views/kv/KeyValueEditorSheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

KVNamespaceKeysView::KVNamespaceKeysView(std::shared_ptr<KVViewModel> viewModel, KVNamespace ns, QWidget *parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)), m_namespace(std::move(ns))
{
    setObjectName(QStringLiteral("KVNamespaceKeysView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(separatorRule());
    column->addWidget(buildSearch());
    column->addWidget(separatorRule());
    column->addWidget(buildContent(), 1);

    connect(m_viewModel.get(), &KVViewModel::keysChanged, this, &KVNamespaceKeysView::refresh);
    connect(m_viewModel.get(), &KVViewModel::isLoadingKeysChanged, this, &KVNamespaceKeysView::refresh);
    connect(m_viewModel.get(), &KVViewModel::keysErrorMessageChanged, this, &KVNamespaceKeysView::refresh);
    connect(m_viewModel.get(), &KVViewModel::selectedNamespaceChanged, this, [this] {
        if (const auto &selected = m_viewModel->selectedNamespace(); selected && selected->id == m_namespace.id) {
            m_namespace = *selected; // renamed meanwhile
            m_header.title->setText(m_namespace.title);
        }
    });

    // Each visit starts with no selection and the first page of this namespace.
    m_selectedKeys.clear();
    m_viewModel->selectNamespace(m_namespace);
    refresh();
}

KVNamespaceKeysView::~KVNamespaceKeysView()
{
    if (m_editor)
        m_editor->deleteLater();
}

QWidget *KVNamespaceKeysView::buildHeader()
{
    m_header = ItemListPage::buildHeader(QStringLiteral("keysHeader"), QStringLiteral("Back to namespaces"),
                                         m_namespace.title, QStringLiteral("namespaceTitle"));
    connect(m_header.back, &QPushButton::clicked, this, &KVNamespaceKeysView::backRequested);
    connect(m_header.deleteSelected, &QPushButton::clicked, this, &KVNamespaceKeysView::confirmBulkDelete);

    auto *add = new PrimaryButton(QStringLiteral("Add Key"), UserPreferencesService::shared().getPrimaryColor(),
                                  m_header.widget);
    add->setObjectName(QStringLiteral("addKeyButton"));
    add->setSymbol(QStringLiteral("plus"));
    connect(add, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    m_addKey = add;
    m_header.row->addWidget(add);
    return m_header.widget;
}

QWidget *KVNamespaceKeysView::buildSearch()
{
    const auto search = ItemListPage::buildSearch(QStringLiteral("Search keys or filter by prefix..."),
                                                  QStringLiteral("keysSearchBar"), QStringLiteral("keysSearchField"));
    m_search = search.field;
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        refresh();
        checkLastRowInView(true);
    });
    connect(m_search, &QLineEdit::returnPressed, this, &KVNamespaceKeysView::reload);
    return search.host;
}

void KVNamespaceKeysView::reload()
{
    const QString text = m_search->text();
    m_viewModel->loadKeys(text.isEmpty() ? std::nullopt : std::optional<QString>(text), true);
}

QWidget *KVNamespaceKeysView::buildContent()
{
    m_page = ItemListPage::buildContent({QStringLiteral("keysContent"), QStringLiteral("keysErrorText"),
                                         QStringLiteral("keysList"), QStringLiteral("keysEmptyText"),
                                         QStringLiteral("key")});
    connect(m_page.tryAgain, &QAbstractButton::clicked, this, &KVNamespaceKeysView::reload);
    m_model = new KVKeysListModel(this);
    m_delegate = new KVKeyRow(this);
    m_page.list->setModel(m_model);
    m_page.list->setItemDelegate(m_delegate);
    m_page.list->installEventFilter(this);
    connect(m_delegate, &KVKeyRow::toggleSelectRequested, this,
            [this](const QModelIndex &index) { toggleSelection(index.data(KVKeysListModel::NameRole).toString()); });
    connect(m_delegate, &KVKeyRow::editRequested, this, [this](const QModelIndex &index) { openEditor(keyAt(index.row())); });
    connect(m_delegate, &KVKeyRow::deleteRequested, this, [this](const QModelIndex &index) {
        if (const auto key = keyAt(index.row()))
            confirmDelete(*key);
    });
    connect(m_page.list, &QListView::activated, this, [this](const QModelIndex &index) { openEditor(keyAt(index.row())); });
    connect(m_page.list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkLastRowInView(true); });
    return m_page.stack;
}

KVNamespaceKeysView::ContentState KVNamespaceKeysView::contentState() const
{
    return ContentState(m_page.stack->currentIndex());
}

KeyValueEditorSheet *KVNamespaceKeysView::editorSheet() const
{
    return m_editor;
}

QMessageBox *KVNamespaceKeysView::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

QMessageBox *KVNamespaceKeysView::bulkDeleteConfirmation() const
{
    return m_bulkConfirmation;
}

QString KVNamespaceKeysView::selectedCountText() const
{
    return m_header.selectedCount->isHidden() ? QString() : m_header.selectedCount->text();
}

QString KVNamespaceKeysView::messageText() const
{
    return ItemListPage::messageText(m_page);
}

std::optional<KVKey> KVNamespaceKeysView::keyAt(int row) const
{
    if (row < 0 || row >= m_filteredKeys.size())
        return std::nullopt;
    return m_filteredKeys[row];
}

void KVNamespaceKeysView::refresh()
{
    const auto &keys = m_viewModel->keys();
    const QList<KVKey> filtered = KVViewModel::filterKeys(keys, m_search->text());
    if (filtered != m_filteredKeys || m_model->rowCount() != filtered.size()) {
        const QString current = m_page.list->currentIndex().data(KVKeysListModel::NameRole).toString();
        m_filteredKeys = filtered;
        m_model->setKeys(m_filteredKeys);
        for (int row = 0; row < m_filteredKeys.size(); ++row) {
            if (m_filteredKeys[row].name == current) {
                m_page.list->setCurrentIndex(m_model->index(row));
                break;
            }
        }
    }
    ContentState state;
    if (m_viewModel->isLoadingKeys() && keys.isEmpty()) {
        state = ContentState::loading;
    } else if (const auto &error = m_viewModel->keysErrorMessage()) {
        state = ContentState::error;
        m_page.errorText->setText(*error);
    } else if (!m_filteredKeys.isEmpty()) {
        state = ContentState::keys;
    } else {
        state = ContentState::empty;
        m_page.emptyText->setText(m_search->text().isEmpty()
                                 ? QStringLiteral("No keys in this namespace")
                                 : QStringLiteral("No keys match \"%1\"").arg(m_search->text()));
    }
    m_page.stack->setCurrentIndex(int(state));
    m_page.moreSpinner->setVisible(state == ContentState::keys && m_viewModel->isLoadingKeys());
    refreshSelection();
    if (state == ContentState::keys)
        checkLastRowInView(false);
}

void KVNamespaceKeysView::refreshSelection()
{
    // What a bulk delete would send: the selected keys that are loaded.
    const qsizetype count = m_viewModel->loadedKeys(m_selectedKeys).size();
    ItemListPage::showSelectionCount(m_header, count);
    m_model->setSelection(m_selectedKeys);
}

void KVNamespaceKeysView::checkLastRowInView(bool force)
{
    if (m_filteredKeys.isEmpty() || m_page.stack->currentIndex() != int(ContentState::keys))
        return;
    const QString lastName = m_filteredKeys.last().name;
    // A page whose keys the filter hides brings no new last row: nothing more is asked for until the
    // filter or the scrolling changes.
    if (!force && lastName == m_lastRowAskedFor)
        return;
    if (!ItemListPage::isLastRowVisible(m_page.list, int(m_filteredKeys.size())))
        return;
    m_lastRowAskedFor = lastName;
    m_viewModel->loadMoreKeysIfNeeded();
}

void KVNamespaceKeysView::toggleSelection(const QString &name)
{
    if (!m_selectedKeys.remove(name))
        m_selectedKeys.insert(name);
    refreshSelection();
}

void KVNamespaceKeysView::openEditor(const std::optional<KVKey> &key)
{
    if (m_editor)
        return;
    QPointer<KVNamespaceKeysView> self(this);
    auto *sheet = new KeyValueEditorSheet(m_viewModel, key, [self] {
        if (!self || !self->m_editor)
            return;
        self->m_editor->deleteLater();
        self->m_editor = nullptr;
        self->m_page.list->setFocus();
    }, this);
    m_editor = sheet;
    sheet->open();
}

void KVNamespaceKeysView::confirmDelete(const KVKey &key)
{
    if (m_deleteConfirmation)
        return;
    auto *dialog = destructiveConfirmation(
        this, QStringLiteral("Delete Key"),
        QStringLiteral("This permanently deletes the key \"%1\". This cannot be undone.").arg(key.name),
        QStringLiteral("Delete \"%1\"").arg(key.name),
        [this, key] { m_viewModel->deleteKey(key, [](bool) {}); }, [] {});
    dialog->setObjectName(QStringLiteral("deleteKeyConfirmation"));
    m_deleteConfirmation = dialog;
    dialog->open();
}

void KVNamespaceKeysView::confirmBulkDelete()
{
    if (m_bulkConfirmation)
        return;
    const QList<KVKey> keys = m_viewModel->loadedKeys(m_selectedKeys);
    if (keys.isEmpty())
        return;
    const qsizetype n = keys.size();
    QPointer<KVNamespaceKeysView> self(this);
    auto *dialog = destructiveConfirmation(
        this, QStringLiteral("Delete Selected Keys"),
        QStringLiteral("This permanently deletes %1 key(s). This cannot be undone.").arg(n),
        QStringLiteral("Delete %1 key(s)").arg(n),
        [this, self, keys] {
            m_viewModel->bulkDeleteKeys(keys, [self](bool) {
                if (!self)
                    return;
                self->m_selectedKeys.clear();
                self->refreshSelection();
            });
        },
        [] {});
    dialog->setObjectName(QStringLiteral("bulkDeleteConfirmation"));
    m_bulkConfirmation = dialog;
    dialog->open();
}

bool KVNamespaceKeysView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page.list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const auto current = keyAt(m_page.list->currentIndex().row());
        if (key->key() == Qt::Key_Space && current) {
            toggleSelection(current->name);
            return true;
        }
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && current) {
            confirmDelete(*current);
            return true;
        }
        if (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier) {
            emit backRequested();
            return true;
        }
    }
    if (watched == m_page.list && event->type() == QEvent::Resize)
        checkLastRowInView(true);
    return QWidget::eventFilter(watched, event);
}
