#include "views/kv/KVView.h"

#include "config/DesignSystem.h"
#include "models/Paging.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/KVViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/ClientPaginationBar.h"
#include "views/components/KitLabel.h"
#include "views/components/LinkButton.h"
#include "views/components/ListGridModeToggle.h"
#include "views/components/ListScaffold.h"
#include "views/components/ListStatePage.h"
#include "views/components/ResourceSearchBar.h"
#include "views/components/SymbolView.h"
#include "views/components/ToolbarIconButton.h"
#include "views/kv/KVConfirmation.h"
#include "views/kv/KVListModels.h"
#include "views/components/BadgeItemDelegate.h"
#include "views/kv/KVNamespaceEditorSheet.h"
#include "views/kv/KVNamespaceKeysView.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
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

constexpr int gridSpacing = 12;
constexpr int gridMargin = 16;
constexpr int minimumCardWidth = 220;

} // namespace

KVView::KVView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent)
    : QWidget(parent), m_token(token), m_accountId(accountId), m_viewModel(std::make_shared<KVViewModel>())
{
    setObjectName(QStringLiteral("KVView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(buildPage());
    column->addWidget(m_stack);

    connect(m_viewModel.get(), &KVViewModel::namespacesChanged, this, &KVView::refresh);
    connect(m_viewModel.get(), &KVViewModel::isLoadingNamespacesChanged, this, &KVView::refresh);
    connect(m_viewModel.get(), &KVViewModel::namespacesErrorMessageChanged, this, &KVView::refresh);
    refresh();
}

KVView::~KVView()
{
    // Sheets and dialogs are window-modal children of the window, not of this screen.
    if (m_sheet)
        m_sheet->deleteLater();
}

void KVView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    if (m_token && m_accountId)
        m_viewModel->loadNamespaces(*m_token, *m_accountId);
}

void KVView::setAccount(const std::optional<QString> &token, const std::optional<QString> &accountId)
{
    if (token == m_token && accountId == m_accountId)
        return;
    m_token = token;
    m_accountId = accountId;
    popToNamespaces();
    if (m_token && m_accountId) {
        m_started = true;
        m_viewModel->switchAccount(*m_token, *m_accountId);
    }
}

QWidget *KVView::buildPage()
{
    m_scaffold = new ListScaffold;
    m_scaffold->addBar(buildHeader());
    m_scaffold->addBar(divider());

    m_searchHost = new QWidget;
    auto *searchColumn = new QVBoxLayout(m_searchHost);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(0);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 8, 16, 8);
    m_search = new ResourceSearchBar(QStringLiteral("Search namespaces..."), m_searchHost);
    m_search->setObjectName(QStringLiteral("namespacesSearchBar"));
    connect(m_search, &ResourceSearchBar::textChanged, this, [this](const QString &text) {
        m_searchText = text; // the page stays where it is
        refresh();
    });
    searchRow->addWidget(m_search);
    searchColumn->addLayout(searchRow);
    searchColumn->addWidget(divider());
    m_scaffold->addBar(m_searchHost);

    buildContent();
    return m_scaffold;
}

QWidget *KVView::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("kvHeader"));
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, DesignSystem::color(C::controlBackground));
    header->setPalette(palette);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(12);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new KitLabel(QStringLiteral("Workers KV"), header);
    title->setPreferenceFont(20, QFont::DemiBold);
    titles->addWidget(title);
    auto *subtitle = new KitLabel(QStringLiteral("Key-value namespaces for this account"), header);
    subtitle->setPreferenceFont(12);
    subtitle->setRole(C::secondaryLabel);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    row->addStretch(1);

    auto *create = new ToolbarIconButton(QStringLiteral("plus"), QStringLiteral("Create namespace"),
                                         [this] { showCreateSheet(); }, header);
    create->setObjectName(QStringLiteral("createNamespaceButton"));
    m_create = create;
    row->addWidget(create);

    m_toggle = new ListGridModeToggle(ListGridMode::list, header);
    m_toggle->setObjectName(QStringLiteral("namespacesModeToggle"));
    connect(m_toggle, &ListGridModeToggle::modeChanged, this, [this](ListGridMode mode) {
        m_scaffold->setMode(mode);
    });
    row->addWidget(m_toggle);
    return header;
}

void KVView::buildContent()
{
    m_scaffold->setStatePage(ListScaffold::State::loading, ListStatePage::loading(new QWidget));

    auto *error = new ListStatePage;
    error->add(new SymbolView(QStringLiteral("exclamationmark.triangle"), 28, C::secondaryLabel));
    m_errorText = new KitLabel;
    m_errorText->setObjectName(QStringLiteral("namespacesErrorText"));
    m_errorText->setPreferenceFont(12);
    m_errorText->setRole(C::secondaryLabel);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWrapping(true);
    m_errorText->setContentsMargins(24, 0, 24, 0);
    error->add(m_errorText, {});
    m_scaffold->setStatePage(ListScaffold::State::error, error);

    auto *empty = new ListStatePage;
    auto *cylinder = new SymbolView(QStringLiteral("cylinder.split.1x2"), 28, C::secondaryLabel);
    cylinder->setRole(C::secondaryLabel, 0.6);
    empty->add(cylinder);
    auto *emptyText = new KitLabel(QStringLiteral("No KV namespaces"));
    emptyText->setPreferenceFont(14);
    emptyText->setRole(C::secondaryLabel);
    empty->add(emptyText);
    auto *emptyCreate = new LinkButton(QStringLiteral("Create Namespace"));
    emptyCreate->setObjectName(QStringLiteral("emptyCreateNamespaceButton"));
    connect(emptyCreate, &QAbstractButton::clicked, this, &KVView::showCreateSheet);
    m_emptyCreate = emptyCreate;
    empty->add(emptyCreate);
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, empty);

    auto *noMatch = new ListStatePage;
    auto *glass = new SymbolView(QStringLiteral("magnifyingglass"), 24, C::secondaryLabel);
    glass->setRole(C::secondaryLabel, 0.6);
    noMatch->add(glass);
    m_noMatchText = new KitLabel;
    m_noMatchText->setObjectName(QStringLiteral("namespacesNoMatchText"));
    m_noMatchText->setPreferenceFont(14);
    m_noMatchText->setRole(C::secondaryLabel);
    m_noMatchText->setAlignment(Qt::AlignCenter);
    noMatch->add(m_noMatchText, {});
    m_scaffold->setStatePage(ListScaffold::State::nothingMatching, noMatch);

    m_model = new KVNamespacesListModel(this);
    const BadgeItemDelegate::Look look{QStringLiteral("cylinder.split.1x2"), KVNamespacesListModel::TitleRole,
                                       KVNamespacesListModel::IdRole, 10};
    m_rowDelegate = new BadgeItemDelegate(look, this);
    m_cardDelegate = new BadgeItemDelegate(look, this);
    m_cardDelegate->setGrid(true);
    m_scaffold->setModel(m_model);
    // Adaptive columns: as many as fit at 220 or more, sharing the width, 12 apart.
    m_scaffold->setDelegates(m_rowDelegate, m_cardDelegate, [this](int width) {
        const int usable = std::max(minimumCardWidth + gridSpacing, width - 2 * gridMargin + gridSpacing);
        const int columns = std::max(1, usable / (minimumCardWidth + gridSpacing));
        const int cell = usable / columns;
        m_cardDelegate->setCardWidth(cell - gridSpacing);
        return QSize(cell, BadgeItemDelegate::cardHeight + gridSpacing);
    });
    m_list = m_scaffold->listView();
    m_list->setObjectName(QStringLiteral("namespacesList"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);
    connect(m_list, &QListView::customContextMenuRequested, this, &KVView::showContextMenu);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (const auto ns = namespaceAt(index.row()))
            openNamespace(*ns);
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) {
        if (const auto ns = namespaceAt(index.row()))
            openNamespace(*ns);
    });
    m_paging = m_scaffold->clientPaging();
    m_paging->setObjectName(QStringLiteral("namespacesPaging"));
    connect(m_scaffold, &ListScaffold::pagingChanged, this, &KVView::refresh);
}

KVNamespaceEditorSheet *KVView::editorSheet() const
{
    return m_sheet;
}

QMessageBox *KVView::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

KVNamespaceKeysView *KVView::keysView() const
{
    return m_keysView;
}

QList<KVNamespace> KVView::filteredNamespaces() const
{
    return KVViewModel::filterNamespaces(m_viewModel->namespaces(), m_searchText);
}

KVView::ContentState KVView::contentState() const
{
    // The scaffold's cascade in the same order.
    return ContentState(int(m_scaffold->state()));
}

int KVView::currentPage() const
{
    return m_paging->currentPage();
}

QString KVView::messageText() const
{
    switch (contentState()) {
    case ContentState::error: return m_errorText->text();
    case ContentState::empty: return QStringLiteral("No KV namespaces");
    case ContentState::noMatch: return m_noMatchText->text();
    default: return {};
    }
}

QLineEdit *KVView::searchField() const
{
    return m_search->lineEdit();
}

bool KVView::isSearchBarShown() const
{
    return !m_searchHost->isHidden();
}

std::optional<KVNamespace> KVView::namespaceAt(int row) const
{
    const auto &shown = m_model->namespaces();
    if (row < 0 || row >= shown.size())
        return std::nullopt;
    return shown[row];
}

void KVView::refresh()
{
    const auto &all = m_viewModel->namespaces();
    m_searchHost->setVisible(!all.isEmpty());
    if (const auto &error = m_viewModel->namespacesErrorMessage())
        m_errorText->setText(*error);
    m_noMatchText->setText(QStringLiteral("No namespaces match \"%1\"").arg(m_searchText));
    const QList<KVNamespace> shown =
        m_scaffold->clientPage(all, m_searchText, [](const KVNamespace &ns) { return ns.title; },
                               m_viewModel->isLoadingNamespaces(), m_viewModel->namespacesErrorMessage().has_value());
    if (shown != m_model->namespaces()) {
        const QString current = m_list->currentIndex().data(KVNamespacesListModel::IdRole).toString();
        m_model->setNamespaces(shown);
        for (int row = 0; row < shown.size(); ++row) {
            if (shown[row].id == current)
                m_list->setCurrentIndex(m_model->index(row));
        }
    }
}

void KVView::openNamespace(const KVNamespace &ns)
{
    if (m_keysView)
        return;
    auto *keys = new KVNamespaceKeysView(m_viewModel, ns, m_stack);
    connect(keys, &KVNamespaceKeysView::backRequested, this, &KVView::popToNamespaces);
    m_keysView = keys;
    m_stack->addWidget(keys);
    m_stack->setCurrentWidget(keys);
    keys->keysView()->setFocus();
}

void KVView::popToNamespaces()
{
    if (m_keysView) {
        m_stack->removeWidget(m_keysView);
        m_keysView->deleteLater();
        m_keysView = nullptr;
    }
    m_stack->setCurrentIndex(0);
    m_list->setFocus();
}

void KVView::showCreateSheet()
{
    if (m_sheet)
        return;
    QPointer<KVView> self(this);
    // The title typed before a failed attempt shows again.
    auto *sheet = namespaceEditorSheet(
        m_viewModel, QStringLiteral("New KV Namespace"), m_newNamespaceTitle, QStringLiteral("Create"),
        [self](const QString &title) {
            if (!self)
                return;
            self->m_viewModel->createNamespace(title, [self](bool success) {
                if (!self)
                    return;
                if (success)
                    self->m_newNamespaceTitle.clear();
                if (auto sheet = self->m_sheet) {
                    self->m_sheet = nullptr;
                    sheet->accept();
                    sheet->deleteLater();
                }
            });
        },
        [self] {
            if (!self)
                return;
            self->m_newNamespaceTitle.clear();
            if (auto sheet = self->m_sheet) {
                self->m_sheet = nullptr;
                sheet->accept();
                sheet->deleteLater();
            }
        },
        this);
    connect(sheet, &KVNamespaceEditorSheet::textEdited, this, [this](const QString &text) { m_newNamespaceTitle = text; });
    m_sheet = sheet;
    sheet->open();
}

void KVView::showRenameSheet(const KVNamespace &ns)
{
    if (m_sheet)
        return;
    QPointer<KVView> self(this);
    const auto close = [self] {
        if (!self)
            return;
        if (auto sheet = self->m_sheet) {
            self->m_sheet = nullptr;
            sheet->accept();
            sheet->deleteLater();
        }
    };
    auto *sheet = namespaceEditorSheet(
        m_viewModel, QStringLiteral("Rename Namespace"), ns.title, QStringLiteral("Rename"),
        [self, ns, close](const QString &title) {
            if (self)
                self->m_viewModel->renameNamespace(ns, title, [close](bool) { close(); });
        },
        close, this);
    m_sheet = sheet;
    sheet->open();
}

void KVView::confirmDelete(const KVNamespace &ns)
{
    if (m_deleteConfirmation)
        return;
    auto *dialog = kvConfirmation(
        this, QStringLiteral("Delete Namespace"),
        QStringLiteral("This permanently deletes the namespace \"%1\" and all keys inside it. This cannot be undone.")
            .arg(ns.title),
        QStringLiteral("Delete \"%1\"").arg(ns.title), [this, ns] { m_viewModel->deleteNamespace(ns, [](bool) {}); },
        [] {});
    dialog->setObjectName(QStringLiteral("deleteNamespaceConfirmation"));
    m_deleteConfirmation = dialog;
    dialog->open();
}

void KVView::showContextMenu(const QPoint &at)
{
    const auto ns = namespaceAt(m_list->indexAt(at).row());
    if (!ns)
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Rename"), this, [this, ns = *ns] { showRenameSheet(ns); });
    menu->addAction(QStringLiteral("Delete"), this, [this, ns = *ns] { confirmDelete(ns); });
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

bool KVView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const auto current = namespaceAt(m_list->currentIndex().row());
            if (current && key->key() == Qt::Key_F2) {
                showRenameSheet(*current);
                return true;
            }
            if (current && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
                confirmDelete(*current);
                return true;
            }
            if (current && key->key() == Qt::Key_Menu) {
                showContextMenu(m_list->visualRect(m_list->currentIndex()).center());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
