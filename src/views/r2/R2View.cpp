#include "views/r2/R2View.h"

#include "config/DesignSystem.h"
#include "models/Paging.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/R2ViewModel.h"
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
#include "views/components/BadgeItemDelegate.h"
#include "views/r2/R2BucketObjectsView.h"
#include "views/r2/R2BucketSheet.h"
#include "views/r2/R2Confirmation.h"
#include "views/r2/R2ListModels.h"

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

R2View::R2View(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent)
    : QWidget(parent), m_token(token), m_accountId(accountId), m_viewModel(std::make_shared<R2ViewModel>())
{
    setObjectName(QStringLiteral("R2View"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(buildPage());
    column->addWidget(m_stack);

    connect(m_viewModel.get(), &R2ViewModel::bucketsChanged, this, &R2View::refresh);
    connect(m_viewModel.get(), &R2ViewModel::isLoadingBucketsChanged, this, &R2View::refresh);
    connect(m_viewModel.get(), &R2ViewModel::bucketsErrorMessageChanged, this, &R2View::refresh);
    refresh();
}

R2View::~R2View()
{
    // Sheets and dialogs are window-modal children of the window, not of this screen.
    if (m_sheet)
        m_sheet->deleteLater();
}

void R2View::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    if (m_token && m_accountId)
        m_viewModel->loadBuckets(*m_token, *m_accountId);
}

void R2View::setAccount(const std::optional<QString> &token, const std::optional<QString> &accountId)
{
    if (token == m_token && accountId == m_accountId)
        return;
    m_token = token;
    m_accountId = accountId;
    popToBuckets();
    if (m_token && m_accountId) {
        m_started = true;
        m_viewModel->switchAccount(*m_token, *m_accountId);
    }
}

QWidget *R2View::buildPage()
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
    m_search = new ResourceSearchBar(QStringLiteral("Search buckets..."), m_searchHost);
    m_search->setObjectName(QStringLiteral("bucketsSearchBar"));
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

QWidget *R2View::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("r2Header"));
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, DesignSystem::color(C::controlBackground));
    header->setPalette(palette);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(12);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new KitLabel(QStringLiteral("R2 Storage"), header);
    title->setPreferenceFont(20, QFont::DemiBold);
    titles->addWidget(title);
    auto *subtitle = new KitLabel(QStringLiteral("Object storage buckets for this account"), header);
    subtitle->setPreferenceFont(12);
    subtitle->setRole(C::secondaryLabel);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    row->addStretch(1);

    auto *create = new ToolbarIconButton(QStringLiteral("plus"), QStringLiteral("Create bucket"),
                                         [this] { showCreateSheet(); }, header);
    create->setObjectName(QStringLiteral("createBucketButton"));
    m_create = create;
    row->addWidget(create);

    m_toggle = new ListGridModeToggle(ListGridMode::list, header);
    m_toggle->setObjectName(QStringLiteral("bucketsModeToggle"));
    connect(m_toggle, &ListGridModeToggle::modeChanged, this, [this](ListGridMode mode) {
        m_scaffold->setMode(mode);
    });
    row->addWidget(m_toggle);
    return header;
}

void R2View::buildContent()
{
    m_scaffold->setStatePage(ListScaffold::State::loading, ListStatePage::loading(new QWidget));

    auto *error = new ListStatePage;
    error->add(new SymbolView(QStringLiteral("exclamationmark.triangle"), 28, C::secondaryLabel));
    m_errorText = new KitLabel;
    m_errorText->setObjectName(QStringLiteral("bucketsErrorText"));
    m_errorText->setPreferenceFont(12);
    m_errorText->setRole(C::secondaryLabel);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWrapping(true);
    m_errorText->setContentsMargins(24, 0, 24, 0);
    error->add(m_errorText, {});
    m_scaffold->setStatePage(ListScaffold::State::error, error);

    auto *empty = new ListStatePage;
    auto *cylinder = new SymbolView(QStringLiteral("shippingbox"), 28, C::secondaryLabel);
    cylinder->setRole(C::secondaryLabel, 0.6);
    empty->add(cylinder);
    auto *emptyText = new KitLabel(QStringLiteral("No R2 buckets"));
    emptyText->setPreferenceFont(14);
    emptyText->setRole(C::secondaryLabel);
    empty->add(emptyText);
    auto *emptyCreate = new LinkButton(QStringLiteral("Create Bucket"));
    emptyCreate->setObjectName(QStringLiteral("emptyCreateBucketButton"));
    connect(emptyCreate, &QAbstractButton::clicked, this, &R2View::showCreateSheet);
    m_emptyCreate = emptyCreate;
    empty->add(emptyCreate);
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, empty);

    auto *noMatch = new ListStatePage;
    auto *glass = new SymbolView(QStringLiteral("magnifyingglass"), 24, C::secondaryLabel);
    glass->setRole(C::secondaryLabel, 0.6);
    noMatch->add(glass);
    m_noMatchText = new KitLabel;
    m_noMatchText->setObjectName(QStringLiteral("bucketsNoMatchText"));
    m_noMatchText->setPreferenceFont(14);
    m_noMatchText->setRole(C::secondaryLabel);
    m_noMatchText->setAlignment(Qt::AlignCenter);
    noMatch->add(m_noMatchText, {});
    m_scaffold->setStatePage(ListScaffold::State::nothingMatching, noMatch);

    m_model = new R2BucketsListModel(this);
    const BadgeItemDelegate::Look look{QStringLiteral("shippingbox"), R2BucketsListModel::NameRole,
                                       R2BucketsListModel::LocationRole, 12};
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
    m_list->setObjectName(QStringLiteral("bucketsList"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);
    connect(m_list, &QListView::customContextMenuRequested, this, &R2View::showContextMenu);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (const auto bucket = bucketAt(index.row()))
            openBucket(*bucket);
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) {
        if (const auto bucket = bucketAt(index.row()))
            openBucket(*bucket);
    });
    m_paging = m_scaffold->clientPaging();
    m_paging->setObjectName(QStringLiteral("bucketsPaging"));
    connect(m_scaffold, &ListScaffold::pagingChanged, this, &R2View::refresh);
}

R2BucketSheet *R2View::createSheet() const
{
    return m_sheet;
}

QMessageBox *R2View::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

R2BucketObjectsView *R2View::objectsView() const
{
    return m_objectsView;
}

QList<R2Bucket> R2View::filteredBuckets() const
{
    return R2ViewModel::filterBuckets(m_viewModel->buckets(), m_searchText);
}

R2View::ContentState R2View::contentState() const
{
    // The scaffold's cascade in the same order.
    return ContentState(int(m_scaffold->state()));
}

QString R2View::messageText() const
{
    switch (contentState()) {
    case ContentState::error: return m_errorText->text();
    case ContentState::empty: return QStringLiteral("No R2 buckets");
    case ContentState::noMatch: return m_noMatchText->text();
    default: return {};
    }
}

QLineEdit *R2View::searchField() const
{
    return m_search->lineEdit();
}

bool R2View::isSearchBarShown() const
{
    return !m_searchHost->isHidden();
}

std::optional<R2Bucket> R2View::bucketAt(int row) const
{
    const auto &shown = m_model->buckets();
    if (row < 0 || row >= shown.size())
        return std::nullopt;
    return shown[row];
}

void R2View::refresh()
{
    const auto &all = m_viewModel->buckets();
    m_searchHost->setVisible(!all.isEmpty());
    if (const auto &error = m_viewModel->bucketsErrorMessage())
        m_errorText->setText(*error);
    m_noMatchText->setText(QStringLiteral("No buckets match \"%1\"").arg(m_searchText));
    const QList<R2Bucket> shown =
        m_scaffold->clientPage(all, m_searchText, [](const R2Bucket &b) { return b.name; },
                               m_viewModel->isLoadingBuckets(), m_viewModel->bucketsErrorMessage().has_value());
    if (shown != m_model->buckets()) {
        const QString current = m_list->currentIndex().data(R2BucketsListModel::NameRole).toString();
        m_model->setBuckets(shown);
        for (int row = 0; row < shown.size(); ++row) {
            if (shown[row].name == current)
                m_list->setCurrentIndex(m_model->index(row));
        }
    }
}

void R2View::openBucket(const R2Bucket &bucket)
{
    if (m_objectsView)
        return;
    auto *objects = new R2BucketObjectsView(m_viewModel, bucket, m_stack);
    connect(objects, &R2BucketObjectsView::backRequested, this, &R2View::popToBuckets);
    m_objectsView = objects;
    m_stack->addWidget(objects);
    m_stack->setCurrentWidget(objects);
    objects->objectsView()->setFocus();
}

void R2View::popToBuckets()
{
    if (m_objectsView) {
        m_stack->removeWidget(m_objectsView);
        m_objectsView->deleteLater();
        m_objectsView = nullptr;
    }
    m_stack->setCurrentIndex(0);
    m_list->setFocus();
}

void R2View::closeSheet()
{
    if (auto sheet = m_sheet) {
        m_sheet = nullptr;
        sheet->accept();
        sheet->deleteLater();
    }
}

void R2View::showCreateSheet()
{
    if (m_sheet)
        return;
    QPointer<R2View> self(this);
    // The name typed before a failed attempt shows again; the sheet stays up while the request runs.
    auto *sheet = new R2BucketSheet(
        m_viewModel, m_newBucketName,
        [self](const QString &name) {
            if (!self)
                return;
            self->m_viewModel->createBucket(name, std::nullopt, [self](bool success) {
                if (!self)
                    return;
                if (success)
                    self->m_newBucketName.clear();
                self->closeSheet();
            });
        },
        [self] {
            if (!self)
                return;
            self->m_newBucketName.clear();
            self->closeSheet();
        },
        this);
    connect(sheet, &R2BucketSheet::textEdited, this, [this](const QString &text) { m_newBucketName = text; });
    m_sheet = sheet;
    sheet->open();
}

void R2View::confirmDelete(const R2Bucket &bucket)
{
    if (m_deleteConfirmation)
        return;
    auto *dialog = r2Confirmation(
        this, QStringLiteral("Delete Bucket"),
        QStringLiteral("The bucket \"%1\" must be empty before it can be deleted. This cannot be undone.").arg(bucket.name),
        QStringLiteral("Delete \"%1\"").arg(bucket.name),
        [this, bucket] { m_viewModel->deleteBucket(bucket, [](bool) {}); }, [] {});
    dialog->setObjectName(QStringLiteral("deleteBucketConfirmation"));
    m_deleteConfirmation = dialog;
    dialog->open();
}

void R2View::showContextMenu(const QPoint &at)
{
    const auto bucket = bucketAt(m_list->indexAt(at).row());
    if (!bucket)
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Delete"), this, [this, bucket = *bucket] { confirmDelete(bucket); });
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

bool R2View::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const auto current = bucketAt(m_list->currentIndex().row());
        if (current && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
            confirmDelete(*current);
            return true;
        }
        if (current && key->key() == Qt::Key_Menu) {
            showContextMenu(m_list->visualRect(m_list->currentIndex()).center());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
