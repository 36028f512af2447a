/*
 * Drives the Pages screens through the window's own controls against a fake Cloudflare server,
 * then checks the outcome by what the window shows, by the requests the fake received and by the
 * state it holds. The steps share one project and build on one another: the retry raises the
 * deployment count from three to four, and the domain that is removed is the one just added. The
 * window updates asynchronously, so waits stand between an action and the comparison of its
 * result.
 */
#include "journeys/Journey.h"

#include "support/FakeCloudflareServerPages.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

namespace {

// The row of a deployment in the project screen (rows carry their deployment's id).
QWidget *deploymentRow(QWidget *window, const QString &id)
{
    // A widget inside a hidden page is not visible either, so rows left on a screen that is not on
    // show are passed over.
    for (QWidget *row : window->findChildren<QWidget *>(QStringLiteral("deploymentRow")))
        if (row->isVisible() && row->property("deploymentId").toString() == id)
            return row;
    return nullptr;
}

int shownRows(QWidget *window, const QString &name)
{
    // Stays 0 while no such row exists yet, so the count can be polled from waitUntil before the
    // screen has filled.
    int n = 0;
    for (QWidget *row : window->findChildren<QWidget *>(name))
        n += row->isVisible() ? 1 : 0;
    return n;
}

} // namespace

// Pages: open a project, retry a deployment, roll back to another, add and remove a custom domain and
// set a secret environment variable, all from the main window's controls.
TEST_F(Journey, PagesProjectDeploymentsDomainsAndVariables)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    FakePagesRoutes *pages = FakePagesRoutes::install(fake);
    const QString project = QStringLiteral("marketing-site");
    // The project is not added by a call of its own: adding a deployment brings it into being, and
    // with "docs" it makes the two projects expected below.
    pages->addDeployment(account, project, QStringLiteral("production"), QStringLiteral("success"));
    const QString failed = pages->addDeployment(account, project, QStringLiteral("preview"), QStringLiteral("failure")).id;
    const QString older = pages->addDeployment(account, project, QStringLiteral("production"), QStringLiteral("success")).id;
    pages->addProject(account, QStringLiteral("docs"));

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    // The Pages screen is made with the account selected at that moment.
    waitForAccountSelected(account);
    openSection(QStringLiteral("Pages"));
    waitForText(QStringLiteral("2 Pages projects for this account"));
    auto *projects = waitFor<QAbstractItemView>(QStringLiteral("projectsList"));
    clickRow(projects, project);
    waitFor(QStringLiteral("PagesProjectDetailView"));
    waitUntil([&] { return shownRows(window(), QStringLiteral("deploymentRow")) == 3; },
              QStringLiteral("the project's three deployments"));
    // Exactly one read of each list: opening the project must not load them twice.
    EXPECT_EQ(sent("GET", QStringLiteral("/accounts/acc-acme/pages/projects/marketing-site/deployments")).size(), 1);
    EXPECT_EQ(sent("GET", QStringLiteral("/accounts/acc-acme/pages/projects/marketing-site/domains")).size(), 1);

    // Retry the failed preview: its row's menu, then "Retry" (no confirmation).
    const auto chooseFromMenu = [&](const QString &deploymentId, const QString &item) {
        // Looked up at each call, since the list gains a row between the two uses. ASSERT inside a
        // lambda leaves the lambda, not the test, so after a missing row the steps that follow the
        // call still run.
        QWidget *row = deploymentRow(window(), deploymentId);
        ASSERT_TRUE(row) << deploymentId.toStdString();
        click(row->findChild<QAbstractButton *>(QStringLiteral("deploymentMenuButton")));
        QMenu *menu = nullptr;
        // No popup is active until the menu has opened, and the cast gives null for a popup that
        // is not a menu. The assignment in the condition keeps the menu that the last poll found.
        waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; },
                  QStringLiteral("the deployment's menu"));
        QStringList items;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                items << action->text();
            if (action->text() == item)
                chosen = action;
        }
        EXPECT_EQ(items, (QStringList{"Retry", "Rollback to This", "Delete"}));
        ASSERT_TRUE(chosen);
        // actionGeometry is in the menu's own coordinates, so its centre is where a user's click
        // on that entry lands.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    };
    chooseFromMenu(failed, QStringLiteral("Retry"));
    waitUntil([&] { return shownRows(window(), QStringLiteral("deploymentRow")) == 4; },
              QStringLiteral("the retried deployment at the top"));
    // ASSERT rather than EXPECT, as the next check calls first(), which needs a list that is not
    // empty.
    ASSERT_EQ(sent("POST", QStringLiteral(".*/deployments/.*/retry")).size(), 1);
    EXPECT_EQ(sent("POST", QStringLiteral(".*/deployments/.*/retry")).first().path,
              QByteArray("/accounts/acc-acme/pages/projects/marketing-site/deployments/") + failed.toLatin1() + "/retry");
    EXPECT_EQ(pages->project(account, project)->deployments.size(), 4);
    waitForText(QStringLiteral("Deployment retried"));

    // Roll back to the older production deployment, after its confirmation; the list is read again.
    const int listsBefore = int(sent("GET", QStringLiteral(".*/marketing-site/deployments")).size());
    chooseFromMenu(older, QStringLiteral("Rollback to This"));
    answerDialog(QStringLiteral("Rollback to This Deployment"), QStringLiteral("Rollback"));
    waitUntil([&] { return pages->project(account, project)->rolledBackTo == older; }, QStringLiteral("the rollback"));
    waitUntil([&] { return sent("GET", QStringLiteral(".*/marketing-site/deployments")).size() > listsBefore; },
              QStringLiteral("the deployments to be read again"));
    waitForText(QStringLiteral("Rolled back to this deployment"));

    // Add a custom domain with the sheet.
    waitForText(QStringLiteral("No custom domains attached to this project."));
    clickButton(QStringLiteral("Add Domain"));
    waitForDialog(QStringLiteral("Add Custom Domain"));
    typeInto(QStringLiteral("domainNameField"), QStringLiteral("shop.example.com"));
    clickButton(QStringLiteral("Add"));
    waitUntil([&] { return shownRows(window(), QStringLiteral("domainRow")) == 1; }, QStringLiteral("the new domain"));
    waitForText(QStringLiteral("shop.example.com"));
    ASSERT_EQ(pages->project(account, project)->domains.size(), 1);
    // The whole body is compared, so an extra field fails as well as a wrong name.
    EXPECT_EQ(sent("POST", QStringLiteral(".*/marketing-site/domains")).last().json(),
              (QJsonObject{{"name", "shop.example.com"}}));

    // Remove it with its trash button, after the confirmation.
    clickButton(QStringLiteral("Remove shop.example.com"));
    answerDialog(QStringLiteral("Remove Domain"), QStringLiteral("Remove \"shop.example.com\""));
    waitForText(QStringLiteral("No custom domains attached to this project."));
    EXPECT_TRUE(pages->project(account, project)->domains.isEmpty());
    EXPECT_EQ(sent("DELETE", QStringLiteral(".*/marketing-site/domains/shop.example.com")).size(), 1);

    // Set a secret production variable.
    clickButton(QStringLiteral("Add Variable"));
    waitForDialog(QStringLiteral("Add Environment Variable"));
    typeInto(QStringLiteral("envVarNameField"), QStringLiteral("API_KEY"));
    auto *secret = waitFor<QCheckBox>(QStringLiteral("envVarSecretToggle"));
    click(secret, QPoint(8, secret->height() / 2)); // on its box: the row is wider than box and text
    // The type stored with the variable is checked below and depends on this box, so a click that
    // missed it ends the test here.
    ASSERT_TRUE(secret->isChecked());
    typeInto(QStringLiteral("envVarValueField"), QStringLiteral("s3cr3t"));
    clickButton(QStringLiteral("Save"));
    // value() gives an empty object while production has no variables, so this can be polled
    // before anything is written.
    waitUntil([&] { return pages->project(account, project)->envVars.value("production").contains("API_KEY"); },
              QStringLiteral("the variable to be written"));
    EXPECT_EQ(QJsonDocument(pages->project(account, project)->envVars.value("production").value("API_KEY")).toJson(),
              QJsonDocument(QJsonObject{{"type", "secret_text"}, {"value", "s3cr3t"}}).toJson());
    waitForText(QStringLiteral("Environment variable saved"));

    // Back to the list.
    clickButton(QStringLiteral("Back to projects"));
    waitFor<QAbstractItemView>(QStringLiteral("projectsList"));
    for (const Request &request : fake.requests())
        EXPECT_EQ(bearer(request), token);
}
