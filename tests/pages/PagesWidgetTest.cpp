// The Pages screens as a user sees them: the project list's states, search and paging, and the project
// screen's sections, actions, confirmations and sheets.
#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/RunSync.h"
#include "viewmodels/PagesViewModel.h"
#include "views/components/ClientPaginationBar.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/PrimaryButton.h"
#include "views/components/SecondaryButton.h"
#include "views/pages/PagesProjectDetailView.h"
#include "views/pages/PagesProjectsModel.h"
#include "views/pages/PagesSheets.h"
#include "views/pages/PagesText.h"
#include "views/pages/PagesView.h"
#include "views/zone/SegmentedPicker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

namespace {

using Fault = FakeCloudflareServer::Fault;

// Drives real widgets over a real view model and the fake server. Tests click and type where they
// can, then compare what the widgets show with what the server received.
class PagesScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        server.addAccount("Main", "acc1");
    }

    // Uses EXPECT because a function that returns a value cannot use ASSERT. The short wait at the
    // end lets events that follow the load run before a test reads or clicks rows. The caller owns
    // the view.
    std::unique_ptr<PagesView> shownPagesView(bool waitForLoad = true)
    {
        auto view = std::make_unique<PagesView>(QStringLiteral("tok"), QStringLiteral("acc1"));
        view->resize(900, 640);
        view->show();
        if (waitForLoad) {
            EXPECT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingProjects(); }));
        }
        QTest::qWait(10);
        return view;
    }

    // Opens the project (by clicking its row) and waits for its lists.
    PagesProjectDetailView *open(PagesView &view, const QString &name)
    {
        // Clicks the middle of the row whose display text is the name. A name that is not on the
        // current page clicks nothing, so the detail view stays null and is returned as null;
        // callers assert on it before use.
        QListView *list = view.projectsView();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data().toString() == name)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        }
        auto *detail = view.detailView();
        EXPECT_TRUE(detail);
        if (detail) {
            EXPECT_TRUE(waitUntil([&] {
                return !view.viewModel()->isLoadingDeployments() && !view.viewModel()->isLoadingDomains();
            }));
        }
        return detail;
    }

    // Reads the rows the model holds now, which are the matches on the current page and not the
    // whole list of projects.
    static QStringList names(QListView *list)
    {
        QStringList out;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            out << list->model()->index(row, 0).data().toString();
        return out;
    }

    // The server comes first because install() needs it.
    FakeCloudflareServer server;
    FakePagesRoutes *pages = FakePagesRoutes::install(server);
};

TEST_F(PagesScreens, withoutATokenOrAccountNothingLoadsAndTheEmptyTextShows)
{
    PagesView view(std::nullopt, QStringLiteral("acc1"));
    view.show();
    // Gives a wrongly started request time to reach the server before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(view.contentState(), PagesView::ContentState::empty);
    EXPECT_EQ(view.messageText(), QStringLiteral("No Pages projects"));
    EXPECT_FALSE(view.isSearchBarShown());
    // Without a token the page asks for an account: no count above it.
    EXPECT_EQ(view.subtitleText(), QStringLiteral("Pages projects for this account"));
}

TEST_F(PagesScreens, theSpinnerReplacesHeldProjectsWhileLoadingAndAFailureShowsItsText)
{
    pages->addProject("acc1", "site");
    auto view = shownPagesView();
    ASSERT_EQ(view->contentState(), PagesView::ContentState::projects);
    // The 200 ms delay keeps the load pending, so the loading state can be read right after the
    // call.
    server.injectFault("GET", "/accounts/acc1/pages/projects", Fault::delay(200));
    view->viewModel()->loadProjects("tok", "acc1");
    EXPECT_EQ(view->contentState(), PagesView::ContentState::loading);
    // The bar depends on held projects and not on the state of the content, so it stays while the
    // spinner covers the list.
    EXPECT_TRUE(view->isSearchBarShown());
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingProjects(); }));
    server.injectFault("GET", "/accounts/acc1/pages/projects", Fault::error(403, 10000, "Authentication error"));
    view->viewModel()->loadProjects("tok", "acc1");
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingProjects(); }));
    EXPECT_EQ(view->contentState(), PagesView::ContentState::error);
    EXPECT_EQ(view->messageText(), QStringLiteral("Authentication error"));
    EXPECT_TRUE(view->isSearchBarShown()); // projects are still held
}

TEST_F(PagesScreens, searchMatchesNamesIgnoringCaseKeepsTypedSpacesAndCountsEveryProject)
{
    // Added unsorted and in mixed case; the list shows them sorted with case ignored.
    for (const char *name : {"marketing-site", "docs", "Blog", "my site"})
        pages->addProject("acc1", name);
    auto view = shownPagesView();
    EXPECT_EQ(names(view->projectsView()), (QStringList{"Blog", "docs", "marketing-site", "my site"}));
    QTest::keyClicks(view->searchField(), QStringLiteral("SITE"));
    EXPECT_EQ(names(view->projectsView()), (QStringList{"marketing-site", "my site"}));
    // The search leaves two rows, but the subtitle still counts the four loaded projects.
    EXPECT_EQ(view->subtitleText(), QStringLiteral("4 Pages projects for this account"));
    // A search of nothing but blanks filters nothing, so the four projects are back.
    view->searchField()->setText(QStringLiteral(" \t "));
    EXPECT_EQ(view->projectsView()->model()->rowCount(), 4);
    // The leading space is part of the search: it fits "my site" but not "marketing-site", where a
    // hyphen comes before "site".
    view->searchField()->setText(QStringLiteral(" site"));
    EXPECT_EQ(names(view->projectsView()), (QStringList{"my site"}));
    // "Blog" has no space before it, so nothing matches, and the message quotes the search with
    // its space.
    view->searchField()->setText(QStringLiteral(" blog"));
    EXPECT_EQ(view->contentState(), PagesView::ContentState::noMatch);
    EXPECT_EQ(view->messageText(), QStringLiteral("No projects match \" blog\""));
}

TEST_F(PagesScreens, aSearchOnPageTwoLeavesAnEmptyPageUntilTheUserPagesBack)
{
    // Names run from project-00 to project-14. With ten rows to a page, page two holds the last
    // five.
    for (int i = 0; i < 15; ++i)
        pages->addProject("acc1", QStringLiteral("project-%1").arg(i, 2, 10, QLatin1Char('0')));
    auto view = shownPagesView();
    view->paginationBar()->setCurrentPage(2);
    ASSERT_TRUE(waitUntil([&] { return view->projectsView()->model()->rowCount() == 5; }));
    // Ten names match, project-00 to project-09, and they fit on page one. The bar stays on page
    // two, so no rows are shown, yet the state is projects and not noMatch because there are
    // matches.
    view->searchField()->setText(QStringLiteral("project-0"));
    EXPECT_EQ(view->contentState(), PagesView::ContentState::projects);
    EXPECT_EQ(view->projectsView()->model()->rowCount(), 0);
    EXPECT_EQ(view->paginationBar()->totalCount(), 10);
}

TEST_F(PagesScreens, rowsShowAStatusLineOnlyForProjectsWithALatestDeployment)
{
    // Sorted by name, "empty" is row 0 and "live" is row 1.
    pages->addProject("acc1", "empty");
    pages->addDeployment("acc1", "live", "production", "success");
    auto view = shownPagesView();
    auto *model = view->projectsView()->model();
    ASSERT_EQ(model->rowCount(), 2);
    // The role gives an invalid QVariant and not an empty string, so a row without a deployment
    // can be told from one with a blank status.
    EXPECT_FALSE(model->index(0, 0).data(PagesProjectsModel::StatusLineRole).isValid());
    EXPECT_EQ(model->index(1, 0).data(PagesProjectsModel::StatusLineRole).toString(), QStringLiteral("Success"));
}

// Projects have no row actions: the menu key, a right click, Delete and F2 on a row open nothing and send nothing.
TEST_F(PagesScreens, aProjectRowHasNoMenuAndItsKeysChangeNothing)
{
    pages->addProject("acc1", "site");
    auto view = shownPagesView();
    QListView *list = view->projectsView();
    list->setFocus();
    // The keys below act on the current row, so without one the test would pass without proving
    // anything.
    list->setCurrentIndex(list->model()->index(0, 0));
    const int before = server.requestCount();
    QTest::keyClick(list, Qt::Key_Menu);
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualRect(list->currentIndex()).center());
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::keyClick(list, Qt::Key_F2);
    // Time for an unwanted menu or request to turn up before the checks.
    QTest::qWait(50);
    EXPECT_TRUE(view->findChildren<QMenu *>().isEmpty());
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_EQ(names(list), QStringList{"site"});
    EXPECT_FALSE(view->detailView());
}

// A project's deployments and domains are laid out a page at a time: the paging bar pages them, and a section
// that fits one page still says how many it holds.
TEST_F(PagesScreens, deploymentsAndDomainsAreShownAPageAtATime)
{
    // Twelve of each make two pages, ten and then two. The zero-padded numbers keep the names d00
    // to d11 in the same order whether sorted or as added.
    for (int i = 0; i < 12; ++i) {
        pages->addDeployment("acc1", "site", "production", "success");
        pages->addDomain("acc1", "site", QStringLiteral("d%1.example.com").arg(i, 2, 10, QLatin1Char('0')), "active");
    }
    auto view = shownPagesView();
    auto *detail = open(*view, "site");
    ASSERT_TRUE(detail);
    // Counts the rows with this object name that are not hidden. isVisibleTo(detail) asks whether
    // a row would show if the detail view did, so the answer does not depend on the window itself.
    const auto shownRows = [&](const QString &objectName) {
        int count = 0;
        for (QWidget *row : detail->findChildren<QWidget *>(objectName))
            count += row->isVisibleTo(detail) ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return shownRows(QStringLiteral("deploymentRow")) == 10; }));
    ASSERT_TRUE(waitUntil([&] { return shownRows(QStringLiteral("domainRow")) == 10; }));
    EXPECT_EQ(detail->deploymentsPaging()->pageText(), QStringLiteral("Page 1 of 2"));
    EXPECT_EQ(detail->domainsPaging()->showingText(), QStringLiteral("Showing 10 of 12"));

    QTest::mouseClick(detail->domainsPaging()->nextButton(), Qt::LeftButton);
    // Twelve domains less the ten on page one leave two, d10 and d11.
    ASSERT_TRUE(waitUntil([&] { return shownRows(QStringLiteral("domainRow")) == 2; }));
    QStringList domains;
    for (QWidget *row : detail->findChildren<QWidget *>(QStringLiteral("domainRow")))
        if (row->isVisibleTo(detail))
            domains << row->property("domainName").toString();
    EXPECT_EQ(domains, (QStringList{"d10.example.com", "d11.example.com"}));
    EXPECT_EQ(shownRows(QStringLiteral("deploymentRow")), 10) << "the other section kept its page";
}

TEST_F(PagesScreens, retryStartsAtOnceWhileRollbackAndDeleteOnlyAskFirst)
{
    const QString id = pages->addDeployment("acc1", "site", "production", "success").id;
    auto view = shownPagesView();
    auto *detail = open(*view, "site");
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->deploymentsState(), PagesProjectDetailView::SectionState::rows);

    // The menu is built for the deployment with this id and handed to the test, which deletes it
    // below.
    QMenu *menu = detail->deploymentMenu(id);
    ASSERT_TRUE(menu);
    QStringList items;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_EQ(items, (QStringList{"Retry", "Rollback to This", "Delete"}));
    delete menu;

    // Nothing has been confirmed yet, so this count must still hold after the rollback dialog is
    // cancelled and after the delete dialog is dismissed.
    const int before = server.requestCount();
    detail->confirmRollback(view->viewModel()->deployments().first());
    ASSERT_TRUE(detail->confirmation());
    EXPECT_EQ(detail->confirmation()->windowTitle(), QStringLiteral("Rollback to This Deployment"));
    const PagesDeployment shown = view->viewModel()->deployments().first();
    EXPECT_EQ(detail->confirmation()->text(),
              QStringLiteral("Production traffic will be routed to this deployment instead of the current one.\n\n")
                  + PagesText::deploymentName(shown));
    EXPECT_TRUE(detail->confirmation()->text().contains(id.left(8))) << "names the deployment by its short id";
    // The dialog's buttons are found by object name, so the test does not depend on their labels.
    detail->confirmation()->findChild<QAbstractButton *>(QStringLiteral("cancelButton"))->click();
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), before);

    detail->confirmDeleteDeployment(view->viewModel()->deployments().first());
    ASSERT_TRUE(detail->confirmation());
    EXPECT_EQ(detail->confirmation()->text(), QStringLiteral("This permanently deletes this deployment. This cannot be undone.\n\n")
                                                  + PagesText::deploymentName(shown));
    // Escape must count as a refusal, just like the cancel button.
    QTest::keyClick(detail->confirmation(), Qt::Key_Escape);
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), before);

    // No dialog comes between: the request goes out at once and the new deployment joins the list,
    // making two.
    detail->retry(view->viewModel()->deployments().first());
    ASSERT_TRUE(waitUntil([&] { return view->viewModel()->deployments().size() == 2; }));
    EXPECT_FALSE(detail->confirmation());

    // The retried deployment is now first, so deleting it must leave the original id behind.
    detail->confirmDeleteDeployment(view->viewModel()->deployments().first());
    detail->confirmation()->findChild<QAbstractButton *>(QStringLiteral("confirmButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return view->viewModel()->deployments().size() == 1; }));
    EXPECT_EQ(view->viewModel()->deployments().first().id, id);
}

TEST_F(PagesScreens, theAddDomainSheetSendsTheNameAsTypedAndOnlyByItsButton)
{
    pages->addProject("acc1", "site");
    auto view = shownPagesView();
    auto *detail = open(*view, "site");
    ASSERT_TRUE(detail);
    // The project has no domains, so the section starts in its empty state and must change to rows
    // once one is added.
    EXPECT_EQ(detail->domainsState(), PagesProjectDetailView::SectionState::empty);
    detail->showAddDomainSheet();
    auto *sheet = detail->addDomainSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Add Custom Domain"));
    auto *add = sheet->footer()->primaryButton();
    EXPECT_FALSE(add->isEnabled());
    // Spaces and a tab are not a name, so Add stays disabled even though the field is not empty.
    QTest::keyClicks(sheet->nameField(), QStringLiteral(" \t "));
    EXPECT_FALSE(add->isEnabled());
    // Blanks around a real name are allowed. They are not trimmed either: the request checked
    // below carries both spaces.
    sheet->nameField()->setText(QStringLiteral(" shop.example.com "));
    EXPECT_TRUE(add->isEnabled());
    sheet->nameField()->setFocus();
    QTest::keyClick(sheet->nameField(), Qt::Key_Return); // presses Add
    ASSERT_TRUE(waitUntil([&] { return !detail->addDomainSheet(); })); // closed at once, before the answer
    ASSERT_TRUE(waitUntil([&] { return view->viewModel()->domains().size() == 1; }));
    // Read from the request and not from the list, because the list shows the name the server
    // answered with.
    EXPECT_EQ(server.requests("POST", ".*/domains").first().json().value("name").toString(),
              QStringLiteral(" shop.example.com "));
    EXPECT_EQ(detail->domainsState(), PagesProjectDetailView::SectionState::rows);

    detail->showAddDomainSheet();
    EXPECT_EQ(detail->addDomainSheet()->nameField()->text(), QString()); // every opening starts empty
    detail->addDomainSheet()->reject();
}

TEST_F(PagesScreens, theVariableSheetsRulesAndMaskAndItsProductionDefault)
{
    pages->addProject("acc1", "site");
    auto view = shownPagesView();
    auto *detail = open(*view, "site");
    ASSERT_TRUE(detail);
    detail->showEnvVarSheet();
    auto *sheet = detail->envVarSheet();
    ASSERT_TRUE(sheet);
    auto *save = sheet->footer()->primaryButton();
    // Production is chosen before the user picks anything.
    EXPECT_EQ(sheet->environment(), QStringLiteral("production"));
    // The cases change one field at a time: a blank name with a value, then a name with an empty
    // value, then a name with a single space as value. Blanks do not count as a name but do count
    // as a value.
    sheet->nameField()->setText(QStringLiteral("  "));
    sheet->valueField()->setText(QStringLiteral("v"));
    EXPECT_FALSE(save->isEnabled()); // blank name
    sheet->nameField()->setText(QStringLiteral("KEY"));
    sheet->valueField()->setText(QString());
    EXPECT_FALSE(save->isEnabled()); // empty value
    sheet->valueField()->setText(QStringLiteral(" "));
    EXPECT_TRUE(save->isEnabled()); // a single space is a value
    EXPECT_EQ(sheet->valueField()->echoMode(), QLineEdit::Normal);
    // The toggle changes how the value is displayed and must leave the typed text alone.
    sheet->secretToggle()->setChecked(true);
    EXPECT_EQ(sheet->valueField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(sheet->valueField()->text(), QStringLiteral(" "));
    // Index 0 is production, the default, and index 1 is preview.
    sheet->environmentPicker()->pick(1);
    EXPECT_EQ(sheet->environment(), QStringLiteral("preview"));
    QTest::mouseClick(save, Qt::LeftButton);
    // Waits on the fake's stored variables, since the sheet shows nothing that tells when the save
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return !pages->project("acc1", "site")->envVars.isEmpty(); }));
    EXPECT_EQ(pages->project("acc1", "site")->envVars.value("preview").value("KEY"),
              (QJsonObject{{"type", "secret_text"}, {"value", " "}}));

    ASSERT_TRUE(waitUntil([&] { return !detail->envVarSheet(); }));
    // Opened again after a save with preview and secret chosen, so leftovers from that sheet would
    // show up in the checks below.
    detail->showEnvVarSheet();
    ASSERT_TRUE(detail->envVarSheet());
    EXPECT_EQ(detail->envVarSheet()->environment(), QStringLiteral("production"));
    EXPECT_FALSE(detail->envVarSheet()->secretToggle()->isChecked());
    EXPECT_EQ(detail->envVarSheet()->nameField()->text(), QString());
    detail->envVarSheet()->reject();
}

TEST_F(PagesScreens, asecondProjectShowsItsSpinnersNotTheFirstProjectsRows)
{
    pages->addDeployment("acc1", "one");
    pages->addDomain("acc1", "one", "one.com");
    pages->addDeployment("acc1", "two");
    auto view = shownPagesView();
    ASSERT_TRUE(open(*view, "one"));
    // The first project's rows were loaded and shown, so they could still appear under the second
    // project if they were kept.
    view->popToProjects();
    // The 300 ms delays keep both lists of the second project loading long enough to read the
    // loading states.
    server.injectFault("GET", "/accounts/acc1/pages/projects/two/deployments", Fault::delay(300));
    server.injectFault("GET", "/accounts/acc1/pages/projects/two/domains", Fault::delay(300));
    QListView *list = view->projectsView();
    // Clicks the row directly because open() would wait for the lists and miss the spinners.
    // Sorted by name, row 1 is "two".
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    auto *detail = view->detailView();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->project().name, QStringLiteral("two"));
    EXPECT_EQ(detail->deploymentsState(), PagesProjectDetailView::SectionState::loading);
    EXPECT_EQ(detail->domainsState(), PagesProjectDetailView::SectionState::loading);
    EXPECT_TRUE(view->viewModel()->domains().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingDomains(); }));
    // The second project has no domains, so its section ends up empty and not with one.com.
    EXPECT_EQ(detail->domainsState(), PagesProjectDetailView::SectionState::empty);
}

TEST_F(PagesScreens, anotherAccountPopsBackToTheProjectsAndLoadsThem)
{
    server.addAccount("Other", "acc2");
    pages->addProject("acc1", "first");
    pages->addProject("acc2", "second");
    auto view = shownPagesView();
    // A project must be open first, or there would be nothing to pop.
    ASSERT_TRUE(open(*view, "first"));
    // The detail view and the selection are checked with no wait in between, so both must be gone
    // when setAccount returns; the new account's projects arrive later.
    view->setAccount(QStringLiteral("tok"), QStringLiteral("acc2"));
    EXPECT_FALSE(view->detailView());
    EXPECT_FALSE(view->viewModel()->selectedProject());
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isLoadingProjects(); }));
    EXPECT_EQ(names(view->projectsView()), QStringList{"second"});
}

} // namespace
