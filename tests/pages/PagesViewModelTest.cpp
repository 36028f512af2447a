// PagesViewModel against the fake: loads, the selected project's lists and the six changes.
#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/RunSync.h"
#include "viewmodels/PagesViewModel.h"

#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace {

using Fault = FakeCloudflareServer::Fault;

// Runs a real view model over HTTP against a fake server. GoogleTest builds a new fixture for each
// test, so projects, injected faults and request counts start afresh, while the static base URL
// and the shared status bar carry over and are set again in SetUp.
class PagesViewModelTest : public ::testing::Test
{
protected:
    // The status bar is one shared object, so a toast from an earlier test could be read as this
    // test's result. It is hidden with a zero exit time, and the event loop then gets 20 ms to
    // finish that before the test begins.
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        server.addAccount("Main", "acc1");
        server.addAccount("Other", "acc2");
        StatusBarService::shared().setExitDurationMs(0);
        StatusBarService::shared().hide();
        QTest::qWait(20);
    }

    // Returns once the loading flag is down, which happens after a failure as well as a success,
    // so tests also use it for loads that are meant to fail. A timeout ends just this helper, not
    // the test that called it.
    void loadProjects(const QString &account = "acc1")
    {
        vm->loadProjects("tok", account);
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingProjects(); }));
    }

    // ASSERT cannot be used in a function that returns a value, so a missing name is recorded with
    // ADD_FAILURE and a default project is returned.
    PagesProject projectNamed(const QString &name) const
    {
        for (const auto &p : vm->projects())
            if (p.name == name)
                return p;
        ADD_FAILURE() << "no project " << name.toStdString();
        return {};
    }

    // Selects the project and waits for both its lists.
    void open(const QString &name)
    {
        // The selection has to come first: both loads act on the selected project and do nothing
        // without one.
        vm->setSelectedProject(projectNamed(name));
        vm->loadDeployments();
        vm->loadDomains();
        ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingDeployments() && !vm->isLoadingDomains(); }));
    }

    // Runs a change and blocks until its completion reports. On a timeout the result is an empty
    // optional, which equals neither true nor false, so a caller's EXPECT_EQ fails as well.
    std::optional<bool> await(const std::function<void(PagesViewModel::Completion)> &start)
    {
        const std::optional<bool> result = awaitCompletion(start);
        if (!result)
            ADD_FAILURE() << "no answer in time";
        return result;
    }

    // The zero wait gives pending events a turn before the text is read. An empty string means
    // that no toast is showing.
    QString toastText()
    {
        QTest::qWait(0);
        return StatusBarService::shared().messageText();
    }

    // Keeps the list's order and its duplicates, so tests can check where a deployment was put and
    // how many copies there are.
    QStringList deploymentIds() const
    {
        QStringList ids;
        for (const auto &d : vm->deployments())
            ids << d.id;
        return ids;
    }

    // The order of these members matters: install() needs a constructed server. Members are
    // destroyed in reverse, so the fixture lets go of the view model before the server ends.
    FakeCloudflareServer server;
    FakePagesRoutes *pages = FakePagesRoutes::install(server);
    std::shared_ptr<PagesViewModel> vm = std::make_shared<PagesViewModel>();
};

TEST_F(PagesViewModelTest, projectsAreSortedIgnoringCaseAndEqualNamesKeepTheirOrder)
{
    // "Site" and "site" are equal when case is ignored, so they stay in the order they were added.
    // A case-sensitive sort would give Alpha, Site, beta, gamma, site instead.
    for (const char *name : {"beta", "Site", "Alpha", "gamma", "site"})
        pages->addProject("acc1", name);
    loadProjects();
    QStringList names;
    for (const auto &p : vm->projects())
        names << p.name;
    EXPECT_EQ(names, (QStringList{"Alpha", "beta", "gamma", "Site", "site"}));
    EXPECT_FALSE(vm->projectsErrorMessage());
}

TEST_F(PagesViewModelTest, aFailedLoadKeepsTheProjectsShowsItsTextAndNoToastTheNextLoadClearsIt)
{
    pages->addProject("acc1", "kept");
    loadProjects();
    // Injected after a good load, so there is a held project that the failed load could wrongly
    // clear.
    server.injectFault("GET", "/accounts/acc1/pages/projects", Fault::error(403, 10000, "Authentication error"));
    loadProjects();
    EXPECT_EQ(vm->projectsErrorMessage(), QStringLiteral("Authentication error"));
    EXPECT_EQ(vm->projects().size(), 1);
    EXPECT_EQ(toastText(), QString());
    // Called directly because the helper would wait for the answer. The next two checks need the
    // state right after the call: the old error is already gone and the loading flag is up.
    vm->loadProjects("tok", "acc1");
    EXPECT_FALSE(vm->projectsErrorMessage());
    EXPECT_TRUE(vm->isLoadingProjects());
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingProjects(); }));
}

TEST_F(PagesViewModelTest, aProjectsAnswerOvertakenByAnotherAccountIsDropped)
{
    pages->addProject("acc1", "first-account");
    pages->addProject("acc2", "second-account");
    // Holds back the first account's answer by 300 ms so that it arrives after the second
    // account's.
    server.injectFault("GET", "/accounts/acc1/pages/projects", Fault::delay(300));
    vm->loadProjects("tok", "acc1");
    vm->switchAccount("tok", "acc2");
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingProjects(); }));
    // The loading flag drops with the second account's answer, while the first is still on its
    // way. Waiting 400 ms outlasts the 300 ms delay, so the late answer has had its chance to
    // overwrite the list.
    QTest::qWait(400);
    ASSERT_EQ(vm->projects().size(), 1);
    EXPECT_EQ(vm->projects().first().name, "second-account");
}

TEST_F(PagesViewModelTest, nothingIsLoadedOrChangedWithoutAClientOrAProject)
{
    pages->addDeployment("acc1", "site");
    // Nothing has given the view model a token or an account yet, so these two calls cover the
    // case without a client.
    vm->loadDeployments();
    vm->loadDomains();
    EXPECT_FALSE(vm->isLoadingDeployments());
    loadProjects();
    vm->loadDeployments(); // no project selected
    // From here there is a client but no selected project. A refused change still calls its
    // completion, with false, so callers are not left waiting.
    EXPECT_EQ(await([&](auto done) { vm->retryDeployment(PagesDeployment{"x", {}, {}, {}, {}}, done); }), false);
    EXPECT_EQ(await([&](auto done) { vm->saveEnvVar("A", "1", false, "production", done); }), false);
    EXPECT_FALSE(vm->isMutating());
    EXPECT_EQ(server.requestCount(), 1); // the projects only
    EXPECT_EQ(toastText(), QString());
}

TEST_F(PagesViewModelTest, switchingProjectEmptiesTheListsAtOnceAndDropsTheFirstProjectsLateAnswers)
{
    pages->addDeployment("acc1", "one");
    pages->addDomain("acc1", "one", "one.example.com");
    pages->addDeployment("acc1", "two");
    loadProjects();
    open("one");
    ASSERT_EQ(vm->deployments().size(), 1);
    ASSERT_EQ(vm->domains().size(), 1);

    // Both delays are set before the reload, so the first project's answers are still pending when
    // the selection changes.
    server.injectFault("GET", "/accounts/acc1/pages/projects/one/deployments", Fault::delay(300));
    server.injectFault("GET", "/accounts/acc1/pages/projects/one/domains", Fault::delay(300));
    vm->loadDeployments();
    vm->loadDomains();
    vm->setSelectedProject(projectNamed("two"));
    // No events run between the selection and these checks, so the lists must be emptied inside
    // setSelectedProject itself.
    EXPECT_TRUE(vm->deployments().isEmpty());
    EXPECT_TRUE(vm->domains().isEmpty());
    // The flag follows the selected project: it is down although a request for the first project
    // is still open.
    EXPECT_FALSE(vm->isLoadingDeployments());
    // The second project's domains fail: its list stays empty, never the first project's.
    server.injectFault("GET", "/accounts/acc1/pages/projects/two/domains", Fault::error(500, 1, "down"));
    vm->loadDeployments();
    vm->loadDomains();
    // 500 ms outlasts the 300 ms delays, so the first project's late answers arrive before the
    // lists are checked.
    QTest::qWait(500);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingDeployments() && !vm->isLoadingDomains(); }));
    ASSERT_EQ(vm->deployments().size(), 1);
    // Both projects have one deployment, so the size alone could not tell them apart; the id shows
    // whose it is.
    EXPECT_EQ(vm->deployments().first().id, pages->project("acc1", "two")->deployments.first().id);
    EXPECT_TRUE(vm->domains().isEmpty());
}

TEST_F(PagesViewModelTest, aFailedListLoadToastsItsTextAndKeepsTheList)
{
    pages->addDeployment("acc1", "site");
    loadProjects();
    open("site");
    // A failure can also come as an answer with success set to false; the toast then shows the
    // text from its error list.
    server.injectFault("GET", "/accounts/acc1/pages/projects/site/deployments", Fault::successFalse({{1, "Project is locked"}}));
    vm->loadDeployments();
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingDeployments(); }));
    EXPECT_EQ(vm->deployments().size(), 1);
    EXPECT_EQ(toastText(), QStringLiteral("Project is locked"));
}

TEST_F(PagesViewModelTest, retryPutsTheNewDeploymentFirstRollbackReloadsDeleteRemovesEveryCopy)
{
    // Adding a deployment also creates its project, so open("site") finds one. The list comes back
    // in the order of adding: first, then second.
    const QString first = pages->addDeployment("acc1", "site", "production", "success").id;
    const QString second = pages->addDeployment("acc1", "site", "production", "success").id;
    loadProjects();
    open("site");
    ASSERT_EQ(deploymentIds(), (QStringList{first, second}));

    // Index 1 is second. Its retry answer goes to the front, so the list becomes retried, first,
    // second.
    EXPECT_EQ(await([&](auto done) { vm->retryDeployment(vm->deployments()[1], done); }), true);
    EXPECT_EQ(toastText(), QStringLiteral("Deployment retried"));
    ASSERT_EQ(vm->deployments().size(), 3);
    const QString retried = vm->deployments().first().id;
    EXPECT_EQ(deploymentIds().mid(1), (QStringList{first, second}));
    EXPECT_FALSE(vm->isMutating());

    // Counted before the rollback, so that exactly one more list request can be recognised as the
    // follow-up reload.
    const int lists = int(server.requests("GET", ".*/site/deployments").size());
    // After the retry, index 2 is second, which is the id the fake must have recorded as the
    // rollback target.
    EXPECT_EQ(await([&](auto done) { vm->rollbackDeployment(vm->deployments()[2], done); }), true);
    EXPECT_EQ(toastText(), QStringLiteral("Rolled back to this deployment"));
    // The follow-up reload runs: it may have ended already, so its request and its end are waited for.
    ASSERT_TRUE(waitUntil(
        [&] { return server.requests("GET", ".*/site/deployments").size() == lists + 1 && !vm->isLoadingDeployments(); }));
    EXPECT_EQ(pages->project("acc1", "site")->rolledBackTo, second);

    // A listed deployment twice (a retry answer repeated): delete removes both copies and nothing else.
    server.injectFault("POST", QRegularExpression(".*/retry"),
                       Fault::raw(200, QJsonDocument(QJsonObject{{"success", true},
                                                                 {"errors", QJsonArray()},
                                                                 {"result", QJsonObject{{"id", first}}}})
                                           .toJson()));
    // The canned answer repeats first's id, and a retry answer goes to the front: first, retried,
    // first, second. Deleting first must then leave retried, second.
    ASSERT_EQ(await([&](auto done) { vm->retryDeployment(vm->deployments()[0], done); }), true);
    ASSERT_EQ(deploymentIds().count(first), 2);
    // This deployment has nothing but its id filled in, so the copies have to be found by id and
    // not by comparing whole deployments.
    EXPECT_EQ(await([&](auto done) { vm->deleteDeployment(PagesDeployment{first, {}, {}, {}, {}}, done); }), true);
    EXPECT_EQ(deploymentIds(), (QStringList{retried, second}));
    EXPECT_EQ(toastText(), QStringLiteral("Deployment deleted"));
}

TEST_F(PagesViewModelTest, aFailedChangeToastsTheMessageAloneAndChangesNothing)
{
    pages->addDeployment("acc1", "site", "preview", "failure");
    loadProjects();
    open("site");
    // A copy of the whole list, so the later comparison also notices a changed field or order.
    const auto before = vm->deployments();
    EXPECT_EQ(await([&](auto done) { vm->rollbackDeployment(before.first(), done); }), false);
    EXPECT_EQ(toastText(), QStringLiteral("Rollback is only possible to a successful production deployment."));
    EXPECT_EQ(vm->deployments(), before);
    EXPECT_FALSE(vm->isMutating());
}

TEST_F(PagesViewModelTest, domainsAreAddedAsReturnedAndRemovedByName)
{
    pages->addDomain("acc1", "site", "a.com");
    loadProjects();
    open("site");
    // The leading space and the capitals show three things: the toast quotes the name as typed,
    // while the list takes the name and status from the answer, here "shop.example.com" and
    // "initializing".
    EXPECT_EQ(await([&](auto done) { vm->addDomain(" Shop.Example.com", done); }), true);
    EXPECT_EQ(toastText(), QStringLiteral("Domain \" Shop.Example.com\" added"));
    ASSERT_EQ(vm->domains().size(), 2);
    EXPECT_EQ(vm->domains().last(), (PagesDomain{"shop.example.com", "initializing"}));

    // The first domain is still a.com, because an added one goes to the end.
    EXPECT_EQ(await([&](auto done) { vm->deleteDomain(vm->domains().first(), done); }), true);
    EXPECT_EQ(toastText(), QStringLiteral("Domain removed"));
    ASSERT_EQ(vm->domains().size(), 1);
    EXPECT_EQ(vm->domains().first().name, "shop.example.com");
}

TEST_F(PagesViewModelTest, aChangeFinishingAfterAnotherProjectWasOpenedLeavesItsListsAlone)
{
    pages->addDomain("acc1", "one", "one.com");
    pages->addProject("acc1", "two");
    loadProjects();
    open("one");
    server.injectFault("POST", "/accounts/acc1/pages/projects/one/domains", Fault::delay(300));
    std::optional<bool> result;
    // Called without await(), which would block until the answer and leave no time to switch
    // projects. The lambda writes to a local, so the test must wait for the result before it
    // returns.
    vm->addDomain("late.com", [&](bool ok) { result = ok; });
    open("two");
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // The change itself succeeded, so the completion reports true even though its project is no
    // longer the open one; just the list update is left out.
    EXPECT_TRUE(*result);
    EXPECT_TRUE(vm->domains().isEmpty());
    // The server holds one.com and late.com, which proves that the addition really happened.
    EXPECT_EQ(pages->project("acc1", "one")->domains.size(), 2);
}

TEST_F(PagesViewModelTest, savingAVariableWritesOneVariableOfOneEnvironment)
{
    pages->addDeployment("acc1", "site");
    loadProjects();
    open("site");
    const auto deployments = vm->deployments();
    // A single space is a valid value and must reach the server unchanged. The secret flag selects
    // the type: true gives secret_text, false gives plain_text.
    EXPECT_EQ(await([&](auto done) { vm->saveEnvVar("TOKEN", " ", true, "preview", done); }), true);
    EXPECT_EQ(toastText(), QStringLiteral("Environment variable saved"));
    EXPECT_EQ(await([&](auto done) { vm->saveEnvVar("MODE", "fast", false, "production", done); }), true);
    const auto *p = pages->project("acc1", "site");
    EXPECT_EQ(p->envVars.value("preview").value("TOKEN"), (QJsonObject{{"type", "secret_text"}, {"value", " "}}));
    EXPECT_EQ(p->envVars.value("production").value("MODE"), (QJsonObject{{"type", "plain_text"}, {"value", "fast"}}));
    // The last PATCH is the one for MODE, since the TOKEN save had already completed. Its body
    // names neither preview nor TOKEN, so a save does not send variables it was not asked to
    // change.
    EXPECT_EQ(server.requests("PATCH", ".*").last().json(),
              (QJsonObject{{"deployment_configs",
                            QJsonObject{{"production", QJsonObject{{"env_vars", QJsonObject{{"MODE", QJsonObject{
                                                                                                 {"type", "plain_text"},
                                                                                                 {"value", "fast"}}}}}}}}}}));
    EXPECT_EQ(vm->deployments(), deployments);
}

} // namespace
