#include "views/kv/KVNamespaceKeysView.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/KVViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/KitLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/components/ResourceSearchBar.h"
#include "views/components/SymbolView.h"
#include "views/components/NativeIconButton.h"
#include "views/kv/KVConfirmation.h"
#include "views/kv/KVKeyRow.h"
#include "views/kv/KVListModels.h"
#include "views/kv/KeyValueEditorSheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                            .arg(DesignSystem::color(C::separator).name(QColor::HexArgb)));
    return line;
}

} // namespace

KVNamespaceKeysView::KVNamespaceKeysView(std::shared_ptr<KVViewModel> viewModel, KVNamespace ns, QWidget *parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)), m_namespace(std::move(ns))
{
    setObjectName(QStringLiteral("KVNamespaceKeysView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(divider());
    column->addWidget(buildSearch());
    column->addWidget(divider());
    column->addWidget(buildContent(), 1);

    connect(m_viewModel.get(), &KVViewModel::keysChanged, this, &KVNamespaceKeysView::refresh);
    connect(m_viewModel.get(), &KVViewModel::isLoadingKeysChanged, this, &KVNamespaceKeysView::refresh);
    connect(m_viewModel.get(), &KVViewModel::keysErrorMessageChanged, this, &KVNamespaceKeysView::refresh);
    connect(m_viewModel.get(), &KVViewModel::selectedNamespaceChanged, this, [this] {
        if (const auto &selected = m_viewModel->selectedNamespace(); selected && selected->id == m_namespace.id) {
            m_namespace = *selected; // renamed meanwhile
            m_title->setText(m_namespace.title);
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
    const auto &preferences = UserPreferencesService::shared();
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("keysHeader"));
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, DesignSystem::color(C::controlBackground));
    header->setPalette(palette);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);

    m_back = new NativeIconButton(QStringLiteral("chevron.left"), preferences.getPrimaryColor(), header);
    m_back->setToolTip(QStringLiteral("Back to namespaces"));
    m_back->setObjectName(QStringLiteral("backButton"));
    connect(m_back, &QPushButton::clicked, this, &KVNamespaceKeysView::backRequested);
    row->addWidget(m_back);

    m_title = new KitLabel(m_namespace.title, header);
    m_title->setObjectName(QStringLiteral("namespaceTitle"));
    m_title->setPreferenceFont(20, QFont::DemiBold);
    m_title->setElided(true);
    row->addWidget(m_title, 1);

    m_selectedCount = new KitLabel(QString(), header);
    m_selectedCount->setObjectName(QStringLiteral("selectedCount"));
    m_selectedCount->setPreferenceFont(12);
    m_selectedCount->setRole(C::secondaryLabel);
    row->addWidget(m_selectedCount);

    m_deleteSelected = new QPushButton(QStringLiteral("Delete Selected"), header);
    m_deleteSelected->setObjectName(QStringLiteral("deleteSelectedButton"));
    m_deleteSelected->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 6px;"
                                                   " padding: 4px 10px; background: transparent; }")
                                        .arg(DesignSystem::color(C::red).name()));
    connect(m_deleteSelected, &QPushButton::clicked, this, &KVNamespaceKeysView::confirmBulkDelete);
    row->addWidget(m_deleteSelected);

    auto *add = new PrimaryButton(QStringLiteral("Add Key"), preferences.getPrimaryColor(), header);
    add->setObjectName(QStringLiteral("addKeyButton"));
    add->setSymbol(QStringLiteral("plus"));
    connect(add, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    m_addKey = add;
    row->addWidget(add);
    return header;
}

QWidget *KVNamespaceKeysView::buildSearch()
{
    auto *host = new QWidget;
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(16, 8, 16, 8);
    auto *bar = new ResourceSearchBar(QStringLiteral("Search keys or filter by prefix..."), host);
    bar->setObjectName(QStringLiteral("keysSearchBar"));
    m_search = bar->lineEdit();
    m_search->setObjectName(QStringLiteral("keysSearchField"));
    row->addWidget(bar);
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        refresh();
        checkLastRowInView(true);
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        const QString text = m_search->text();
        m_viewModel->loadKeys(text.isEmpty() ? std::nullopt : std::optional<QString>(text), true);
    });
    return host;
}

QWidget *KVNamespaceKeysView::buildContent()
{
    m_content = new QStackedWidget;
    m_content->setObjectName(QStringLiteral("keysContent"));

    const auto centred = [](QWidget *page) {
        auto *column = new QVBoxLayout(page);
        column->setSpacing(12);
        column->addStretch(1);
        return column;
    };

    auto *loading = new QWidget;
    auto *loadingColumn = centred(loading);
    loadingColumn->addWidget(new ActivityIndicator(24, loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_content->addWidget(loading);

    auto *error = new QWidget;
    auto *errorColumn = centred(error);
    m_errorText = new KitLabel(QString(), error);
    m_errorText->setObjectName(QStringLiteral("keysErrorText"));
    m_errorText->setRole(C::secondaryLabel);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWrapping(true);
    errorColumn->addWidget(m_errorText);
    errorColumn->addStretch(1);
    m_content->addWidget(error);

    auto *listPage = new QWidget;
    auto *listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_model = new KVKeysListModel(this);
    m_delegate = new KVKeyRow(this);
    m_list = new QListView(listPage);
    m_list->setObjectName(QStringLiteral("keysList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->installEventFilter(this);
    connect(m_delegate, &KVKeyRow::toggleSelectRequested, this,
            [this](const QModelIndex &index) { toggleSelection(index.data(KVKeysListModel::NameRole).toString()); });
    connect(m_delegate, &KVKeyRow::editRequested, this, [this](const QModelIndex &index) { openEditor(keyAt(index.row())); });
    connect(m_delegate, &KVKeyRow::deleteRequested, this, [this](const QModelIndex &index) {
        if (const auto key = keyAt(index.row()))
            confirmDelete(*key);
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) { openEditor(keyAt(index.row())); });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkLastRowInView(true); });
    listColumn->addWidget(m_list, 1);
    m_moreSpinner = new ActivityIndicator(14, listPage);
    m_moreSpinner->setObjectName(QStringLiteral("morePagesSpinner"));
    listColumn->addWidget(m_moreSpinner, 0, Qt::AlignHCenter);
    m_content->addWidget(listPage);

    auto *empty = new QWidget;
    auto *emptyColumn = centred(empty);
    emptyColumn->addWidget(new SymbolView(QStringLiteral("key"), 28, DesignSystem::color(C::secondaryLabel, 0.6), empty), 0,
                           Qt::AlignHCenter);
    m_emptyText = new KitLabel(QString(), empty);
    m_emptyText->setObjectName(QStringLiteral("keysEmptyText"));
    m_emptyText->setPreferenceFont(14);
    m_emptyText->setRole(C::secondaryLabel);
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(1);
    m_content->addWidget(empty);
    return m_content;
}

KVNamespaceKeysView::ContentState KVNamespaceKeysView::contentState() const
{
    return ContentState(m_content->currentIndex());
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
    return m_selectedCount->isHidden() ? QString() : m_selectedCount->text();
}

QString KVNamespaceKeysView::messageText() const
{
    switch (contentState()) {
    case ContentState::error: return m_errorText->text();
    case ContentState::empty: return m_emptyText->text();
    default: return {};
    }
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
        const QString current = m_list->currentIndex().data(KVKeysListModel::NameRole).toString();
        m_filteredKeys = filtered;
        m_model->setKeys(m_filteredKeys);
        for (int row = 0; row < m_filteredKeys.size(); ++row) {
            if (m_filteredKeys[row].name == current) {
                m_list->setCurrentIndex(m_model->index(row));
                break;
            }
        }
    }
    ContentState state;
    if (m_viewModel->isLoadingKeys() && keys.isEmpty()) {
        state = ContentState::loading;
    } else if (const auto &error = m_viewModel->keysErrorMessage()) {
        state = ContentState::error;
        m_errorText->setText(*error);
    } else if (!m_filteredKeys.isEmpty()) {
        state = ContentState::keys;
    } else {
        state = ContentState::empty;
        m_emptyText->setText(m_search->text().isEmpty()
                                 ? QStringLiteral("No keys in this namespace")
                                 : QStringLiteral("No keys match \"%1\"").arg(m_search->text()));
    }
    m_content->setCurrentIndex(int(state));
    m_moreSpinner->setVisible(state == ContentState::keys && m_viewModel->isLoadingKeys());
    refreshSelection();
    if (state == ContentState::keys)
        checkLastRowInView(false);
}

void KVNamespaceKeysView::refreshSelection()
{
    // What a bulk delete would send: the selected keys that are loaded.
    const qsizetype count = m_viewModel->loadedKeys(m_selectedKeys).size();
    m_selectedCount->setText(QStringLiteral("%1 selected").arg(count));
    m_selectedCount->setVisible(count > 0);
    m_deleteSelected->setVisible(count > 0);
    m_model->setSelection(m_selectedKeys);
}

void KVNamespaceKeysView::checkLastRowInView(bool force)
{
    if (m_filteredKeys.isEmpty() || m_content->currentIndex() != int(ContentState::keys))
        return;
    const QString lastName = m_filteredKeys.last().name;
    // A page whose keys the filter hides brings no new last row: nothing more is asked for until the
    // filter or the scrolling changes.
    if (!force && lastName == m_lastRowAskedFor)
        return;
    const QRect rect = m_list->visualRect(m_model->index(int(m_filteredKeys.size()) - 1));
    if (!rect.isValid() || !m_list->viewport()->rect().intersects(rect))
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
        self->m_list->setFocus();
    }, this);
    m_editor = sheet;
    sheet->open();
}

void KVNamespaceKeysView::confirmDelete(const KVKey &key)
{
    if (m_deleteConfirmation)
        return;
    auto *dialog = kvConfirmation(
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
    auto *dialog = kvConfirmation(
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
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const auto current = keyAt(m_list->currentIndex().row());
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
    if (watched == m_list && event->type() == QEvent::Resize)
        checkLastRowInView(true);
    return QWidget::eventFilter(watched, event);
}
