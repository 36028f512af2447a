/*
 * Shows an account's Pages projects by passing the view model's list through the shared list
 * section into a row model. The project, loading and error signals all lead to refresh(), which
 * works out the page, rewrites the subtitle and replaces the rows only when they differ. Opening a
 * project pushes a detail screen built on the same view model, so the list and the detail work
 * from one source.
 */
#include "views/pages/PagesView.h"

#include "viewmodels/DisplayFormat.h"
#include "viewmodels/PagesViewModel.h"
#include "views/components/AccountStatePages.h"
#include "views/components/ListScaffold.h"
#include "views/pages/PagesProjectDetailView.h"
#include "views/pages/PagesProjectsModel.h"

#include <QListView>

namespace {

AccountListSection::Setup pagesSetup()
{
    return {
        .screenName = QStringLiteral("PagesView"),
        .headerName = QStringLiteral("pagesHeader"),
        .title = QStringLiteral("Pages Projects"),
        .subtitleName = QStringLiteral("projectsSubtitle"),
        .toggleName = QStringLiteral("projectsModeToggle"),
        .searchPlaceholder = QStringLiteral("Search projects..."),
        .searchName = QStringLiteral("projectsSearchBar"),
        .errorName = QStringLiteral("projectsErrorText"),
        .symbol = QStringLiteral("doc.text.image"),
        .emptyText = QStringLiteral("No Pages projects"),
        .noMatchName = QStringLiteral("projectsNoMatchText"),
        .noMatchText = QStringLiteral("No projects match \"%1\""),
        .listName = QStringLiteral("projectsList"),
        .pagingName = QStringLiteral("projectsPaging"),
        .resourcesName = QStringLiteral("Pages projects"),
        .statePagesName = QStringLiteral("projects"),
        // The name over the latest deployment's status line, when the project has one.
        .titleRole = PagesProjectsModel::NameRole,
        .subtitleRole = PagesProjectsModel::StatusLineRole,
        .gridSubtitleSize = 12,
        .rowHeight = 46,
        .subtitleElide = Qt::ElideRight,
        .subtitleOptional = true,
    };
}

} // namespace

// The base class is constructed first and receives the row model; m_model is then read back from
// it. The static cast relies on listModel() returning the very model passed here.
PagesView::PagesView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent)
    : AccountListSection(pagesSetup(), new PagesProjectsModel, token, accountId, parent),
      m_viewModel(std::make_shared<PagesViewModel>()), m_model(static_cast<PagesProjectsModel *>(listModel()))
{
    connect(m_viewModel.get(), &PagesViewModel::projectsChanged, this, &PagesView::refresh);
    connect(m_viewModel.get(), &PagesViewModel::isLoadingProjectsChanged, this, &PagesView::refresh);
    connect(m_viewModel.get(), &PagesViewModel::projectsErrorMessageChanged, this, &PagesView::refresh);
    // The signals report later changes only, so the starting state is drawn by hand.
    refresh();
}

PagesView::~PagesView() = default;

void PagesView::load(const QString &token, const QString &accountId)
{
    m_viewModel->loadProjects(token, accountId);
}

void PagesView::switchAccount(const QString &token, const QString &accountId)
{
    m_viewModel->switchAccount(token, accountId);
}

// Neither call names a project: the view model itself has to know which one is open.
void PagesView::reloadDetail()
{
    m_viewModel->loadDeployments();
    m_viewModel->loadDomains();
}

// The cast relies on openProject() pushing a PagesProjectDetailView; any other pushed type would
// make it invalid. With no detail pushed, a null pointer stays null.
PagesProjectDetailView *PagesView::detailView() const
{
    return static_cast<PagesProjectDetailView *>(pushedDetail());
}

QList<PagesProject> PagesView::filteredProjects() const
{
    return PagesViewModel::filterProjects(m_viewModel->projects(), searchText());
}

// The conversion goes by number, so inserting or reordering a value in either enum would compile
// and report the wrong state.
PagesView::ContentState PagesView::contentState() const
{
    // The scaffold's cascade in the same order.
    return ContentState(int(scaffold()->state()));
}

QString PagesView::messageText() const
{
    if (contentState() == ContentState::empty)
        return QStringLiteral("No Pages projects");
    return AccountListSection::messageText();
}

void PagesView::refresh()
{
    // Static, so the reference below can bind to it. With no account chosen, projects the view
    // model still holds are treated as none.
    static const QList<PagesProject> none;
    const auto &all = hasAccount() ? m_viewModel->projects() : none;
    showFrame(!all.isEmpty(), m_viewModel->projectsErrorMessage());
    const QList<PagesProject> shown =
        scaffold()->clientPage(all, searchText(), [](const PagesProject &p) { return p.name; },
                               m_viewModel->isLoadingProjects(), m_viewModel->projectsErrorMessage().has_value());
    // The count comes from the whole list, not from the rows shown: with 12 projects and 3
    // matching the search, the subtitle still counts 12. When the state does not agree with a
    // count, a text without a number is used.
    setSubtitle(pageAgreesWithCount(scaffold()->state(), hasAccount()) ? QStringLiteral("%1 for this account").arg(DisplayFormat::count(all.size(), QStringLiteral("Pages project"), QStringLiteral("Pages projects")))
                        : QStringLiteral("Pages projects for this account"));
    // Loading and error changes also end up here, often with the same rows, and those need no
    // replacement.
    if (shown != m_model->projects())
        replaceRows(PagesProjectsModel::NameRole, [&] { m_model->setProjects(shown); });
}

// The row indexes the model's own list, which search and paging can make shorter than the view
// model's. It must be a valid row, since nothing checks it here.
void PagesView::openRow(int row)
{
    openProject(m_model->projects()[row]);
}

void PagesView::openProject(const PagesProject &project)
{
    // One detail at a time: a second request, such as from a double click, is ignored while one is
    // open.
    if (pushedDetail())
        return;
    auto *detail = new PagesProjectDetailView(m_viewModel, project, this);
    connect(detail, &PagesProjectDetailView::backRequested, this, &PagesView::popToProjects);
    pushDetail(detail, detail);
}
