#include "views/pages/PagesView.h"

#include "config/DesignSystem.h"
#include "viewmodels/PagesViewModel.h"
#include "views/components/AccountStatePages.h"
#include "views/components/BadgeItemDelegate.h"
#include "views/components/ClientPaginationBar.h"
#include "views/components/KitLabel.h"
#include "views/components/ListGridModeToggle.h"
#include "views/components/ListScaffold.h"
#include "views/components/ListStatePage.h"
#include "views/components/ResourceSearchBar.h"
#include "views/components/SeparatorLine.h"
#include "views/components/SymbolView.h"
#include "views/pages/PagesProjectDetailView.h"
#include "views/pages/PagesProjectsModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

constexpr int gridSpacing = 12;
constexpr int gridMargin = 16;
constexpr int minimumCardWidth = 220;

} // namespace

PagesView::PagesView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent)
    : QWidget(parent), m_token(token), m_accountId(accountId), m_viewModel(std::make_shared<PagesViewModel>())
{
    setObjectName(QStringLiteral("PagesView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(buildPage());
    column->addWidget(m_stack);

    connect(m_viewModel.get(), &PagesViewModel::projectsChanged, this, &PagesView::refresh);
    connect(m_viewModel.get(), &PagesViewModel::isLoadingProjectsChanged, this, &PagesView::refresh);
    connect(m_viewModel.get(), &PagesViewModel::projectsErrorMessageChanged, this, &PagesView::refresh);
    refresh();
}

PagesView::~PagesView() = default;

void PagesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    if (m_token && m_accountId)
        m_viewModel->loadProjects(*m_token, *m_accountId);
}

void PagesView::setAccount(const std::optional<QString> &token, const std::optional<QString> &accountId)
{
    if (token == m_token && accountId == m_accountId)
        return;
    m_token = token;
    m_accountId = accountId;
    popToProjects();
    if (m_token && m_accountId) {
        m_started = true;
        m_viewModel->switchAccount(*m_token, *m_accountId);
    } else {
        refresh();
    }
}

void PagesView::reload()
{
    if (!m_token || !m_accountId)
        return;
    if (m_detail && m_stack->currentWidget() == m_detail) {
        m_viewModel->loadDeployments();
        m_viewModel->loadDomains();
        return;
    }
    m_started = true;
    m_viewModel->loadProjects(*m_token, *m_accountId);
}

QWidget *PagesView::buildPage()
{
    m_scaffold = new ListScaffold;
    m_scaffold->addBar(buildHeader());
    m_scaffold->addBar(separatorRule());

    m_searchHost = new QWidget;
    auto *searchColumn = new QVBoxLayout(m_searchHost);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(0);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 8, 16, 8);
    m_search = new ResourceSearchBar(QStringLiteral("Search projects..."), m_searchHost);
    m_search->setObjectName(QStringLiteral("projectsSearchBar"));
    connect(m_search, &ResourceSearchBar::textChanged, this, [this](const QString &text) {
        m_searchText = text; // the page stays where it is
        refresh();
    });
    searchRow->addWidget(m_search);
    searchColumn->addLayout(searchRow);
    searchColumn->addWidget(separatorRule());
    m_scaffold->addBar(m_searchHost);

    buildContent();
    return m_scaffold;
}

QWidget *PagesView::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("pagesHeader"));
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, DesignSystem::color(C::controlBackground));
    header->setPalette(palette);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new KitLabel(QStringLiteral("Pages Projects"), header);
    title->setPreferenceFont(20, QFont::DemiBold);
    titles->addWidget(title);
    m_subtitle = new KitLabel(QString(), header);
    m_subtitle->setObjectName(QStringLiteral("projectsSubtitle"));
    m_subtitle->setPreferenceFont(12);
    m_subtitle->setRole(C::secondaryLabel);
    titles->addWidget(m_subtitle);
    row->addLayout(titles);
    row->addStretch(1);

    m_toggle = new ListGridModeToggle(ListGridMode::list, header);
    m_toggle->setObjectName(QStringLiteral("projectsModeToggle"));
    connect(m_toggle, &ListGridModeToggle::modeChanged, this, [this](ListGridMode mode) { m_scaffold->setMode(mode); });
    row->addWidget(m_toggle);
    return header;
}

void PagesView::buildContent()
{
    m_scaffold->setStatePage(ListScaffold::State::loading, ListStatePage::loading(new QWidget));

    auto *error = new ListStatePage;
    error->add(new SymbolView(QStringLiteral("exclamationmark.triangle"), 28, C::secondaryLabel));
    m_errorText = new KitLabel;
    m_errorText->setObjectName(QStringLiteral("projectsErrorText"));
    m_errorText->setPreferenceFont(12);
    m_errorText->setRole(C::secondaryLabel);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWrapping(true);
    m_errorText->setContentsMargins(24, 0, 24, 0);
    error->add(m_errorText, {});
    error->add(tryAgainButton(QStringLiteral("projectsTryAgain"), [this] { reload(); }));
    m_scaffold->setStatePage(ListScaffold::State::error, error);
    m_noAccountPage = noAccountPage(QStringLiteral("Pages projects"), QStringLiteral("projectsNoAccount"),
                                    [this] { emit accountPickerRequested(); });

    auto *empty = new ListStatePage;
    auto *document = new SymbolView(QStringLiteral("doc.text.image"), 28, C::secondaryLabel);
    document->setRole(C::secondaryLabel, 0.6);
    empty->add(document);
    auto *emptyText = new KitLabel(QStringLiteral("No Pages projects"));
    emptyText->setPreferenceFont(14);
    emptyText->setRole(C::secondaryLabel);
    empty->add(emptyText);
    m_emptyPage = empty;
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, empty);

    auto *noMatch = new ListStatePage;
    auto *glass = new SymbolView(QStringLiteral("magnifyingglass"), 24, C::secondaryLabel);
    glass->setRole(C::secondaryLabel, 0.6);
    noMatch->add(glass);
    m_noMatchText = new KitLabel;
    m_noMatchText->setObjectName(QStringLiteral("projectsNoMatchText"));
    m_noMatchText->setPreferenceFont(14);
    m_noMatchText->setRole(C::secondaryLabel);
    m_noMatchText->setAlignment(Qt::AlignCenter);
    noMatch->add(m_noMatchText, {});
    m_scaffold->setStatePage(ListScaffold::State::nothingMatching, noMatch);

    m_model = new PagesProjectsModel(this);
    // The name over the latest deployment's status line, when the project has one.
    BadgeItemDelegate::Look look{QStringLiteral("doc.text.image"), PagesProjectsModel::NameRole,
                                 PagesProjectsModel::StatusLineRole, 12};
    look.rowHeight = 46;
    look.subtitleElide = Qt::ElideRight;
    look.subtitleOptional = true;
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
    m_list->setObjectName(QStringLiteral("projectsList"));
    const auto open = [this](const QModelIndex &index) {
        const auto &shown = m_model->projects();
        if (index.row() >= 0 && index.row() < shown.size())
            openProject(shown[index.row()]);
    };
    connect(m_list, &QListView::clicked, this, open);
    connect(m_list, &QListView::activated, this, open);
    m_paging = m_scaffold->clientPaging();
    m_paging->setObjectName(QStringLiteral("projectsPaging"));
    connect(m_scaffold, &ListScaffold::pagingChanged, this, &PagesView::refresh);
}

PagesProjectDetailView *PagesView::detailView() const
{
    return m_detail;
}

QList<PagesProject> PagesView::filteredProjects() const
{
    return PagesViewModel::filterProjects(m_viewModel->projects(), m_searchText);
}

PagesView::ContentState PagesView::contentState() const
{
    // The scaffold's cascade in the same order.
    return ContentState(int(m_scaffold->state()));
}

QString PagesView::messageText() const
{
    switch (contentState()) {
    case ContentState::error: return m_errorText->text();
    case ContentState::empty: return QStringLiteral("No Pages projects");
    case ContentState::noMatch: return m_noMatchText->text();
    default: return {};
    }
}

QString PagesView::subtitleText() const
{
    return m_subtitle->text();
}

QLineEdit *PagesView::searchField() const
{
    return m_search->lineEdit();
}

bool PagesView::isSearchBarShown() const
{
    return !m_searchHost->isHidden();
}

void PagesView::refresh()
{
    static const QList<PagesProject> none;
    const bool hasAccount = m_token && m_accountId;
    const auto &all = hasAccount ? m_viewModel->projects() : none;
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, hasAccount ? m_emptyPage : m_noAccountPage);
    m_subtitle->setText(QStringLiteral("%1 Pages project(s) for this account").arg(all.size()));
    m_searchHost->setVisible(!all.isEmpty());
    if (const auto &error = m_viewModel->projectsErrorMessage())
        m_errorText->setText(*error);
    m_noMatchText->setText(QStringLiteral("No projects match \"%1\"").arg(m_searchText));
    const QList<PagesProject> shown =
        m_scaffold->clientPage(all, m_searchText, [](const PagesProject &p) { return p.name; },
                               m_viewModel->isLoadingProjects(), m_viewModel->projectsErrorMessage().has_value());
    if (shown != m_model->projects()) {
        const QString current = m_list->currentIndex().data(PagesProjectsModel::NameRole).toString();
        m_model->setProjects(shown);
        for (int row = 0; row < shown.size(); ++row) {
            if (shown[row].name == current)
                m_list->setCurrentIndex(m_model->index(row));
        }
    }
}

void PagesView::openProject(const PagesProject &project)
{
    if (m_detail)
        return;
    auto *detail = new PagesProjectDetailView(m_viewModel, project, m_stack);
    connect(detail, &PagesProjectDetailView::backRequested, this, &PagesView::popToProjects);
    m_detail = detail;
    m_stack->addWidget(detail);
    m_stack->setCurrentWidget(detail);
    detail->setFocus();
}

void PagesView::popToProjects()
{
    if (m_detail) {
        m_stack->removeWidget(m_detail);
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    m_stack->setCurrentIndex(0);
    m_list->setFocus();
}
