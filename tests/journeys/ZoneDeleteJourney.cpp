/*
 * Deletes zones through the user interface while the fake server loses or spoils its answers, and
 * compares what the app tells the user with what the server really holds. Each test adds zones,
 * injects faults on the paths of particular zones, presses the delete controls and then checks the
 * texts shown, the rows in Sites and the request log. Whether a fault lets the deletion happen
 * first is what separates the cases: the failed DELETE alone cannot tell the app, so a later GET
 * has to. Faults for reads must be injected only once the pages are open, or the loading of those
 * pages would meet them.
 */
#include "journeys/Journey.h"

#include "views/sites/ZoneRowDelegate.h"

#include <QAbstractItemView>
#include <QCoreApplication>

// Zone deletions whose answers never came. The zone's read-back answers as the API does for a zone it no
// longer knows (HTTP 400, "Invalid zone identifier"): each made deletion is told as done, the zone's page
// leaves and Sites drops the zone; one the server did not make (yet) may or may not have been made, and stays
// listed. Pressed again, it is read first: gone, nothing is sent again.

namespace {

using Fault = FakeCloudflareServer::Fault;

// Gives clickRow the point to press inside a row's rectangle. It comes from the delegate's own
// geometry, so the press follows the box if the layout changes.
QPoint checkBox(const QRect &row)
{
    return ZoneRowDelegate::checkBoxRect(row).center();
}

} // namespace

// The server removes alpha and then drops the connection, so the DELETE looks failed to the app.
// The GET on the same zone, answered with 400, is what turns that into a success message.
TEST_F(Journey, AZoneDeletedFromItsDangerTabWhoseAnswerNeverCameIsToldAsDeleted)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString alpha = fake.addZone(QStringLiteral("alpha.example"), account).id;
    // A second zone that must survive: it lets the test tell a list without alpha from a list that
    // is merely empty.
    fake.addZone(QStringLiteral("beta.example"), account);
    fake.injectFault("DELETE", QStringLiteral("/zones/") + alpha, Fault::carriedOutThenDropped());

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitForRow(list, QStringLiteral("alpha.example"));
    settle();
    clickRow(list, QStringLiteral("alpha.example"));
    waitFor(QStringLiteral("ManageDomainView"));
    clickButton(QStringLiteral("Danger"));
    click(waitFor(QStringLiteral("deleteZoneButton")));
    answerDialog(QStringLiteral("Delete Zone"), QStringLiteral("Delete"));
    waitForText(QStringLiteral("Zone deleted successfully"));

    // The app has left the zone's page by now, so the list is looked up again instead of using the
    // earlier pointer.
    list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    // Alpha's absence alone would also hold for an empty or still loading list. The count of 1
    // requires beta to be there.
    waitUntil([&] { return !row(list, QStringLiteral("alpha.example")).isValid() && list->model()->rowCount() == 1; },
              QStringLiteral("the deleted zone to leave Sites"));
    EXPECT_FALSE(isTextShown(QStringLiteral("may or may not")));
    EXPECT_EQ(fake.zone(alpha), nullptr);
    // Exactly one DELETE: the lost answer must lead to a read, not to a second deletion.
    EXPECT_EQ(sent("DELETE", QStringLiteral("/zones/.*")).size(), 1);
    const auto readBack = sent("GET", QStringLiteral("/zones/") + alpha);
    // Fatal, because last() on an empty list is undefined.
    ASSERT_FALSE(readBack.isEmpty());
    EXPECT_EQ(readBack.last().status, 400);
}

// Three zones are ticked and each meets a fault: alpha and beta are really deleted, gamma is not.
// The summary must therefore count 2 deleted and 1 unknown, and the server must be left with 3 - 2
// = 1 zone.
TEST_F(Journey, ABulkZoneDeletionWhoseAnswersNeverCameCountsWhatTheServerDid)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString alpha = fake.addZone(QStringLiteral("alpha.example"), account).id;
    const QString beta = fake.addZone(QStringLiteral("beta.example"), account).id;
    const QString gamma = fake.addZone(QStringLiteral("gamma.example"), account).id;
    // Two made with their answers lost; the third closed before the server acted.
    fake.injectFault("DELETE", QStringLiteral("/zones/") + alpha, Fault::carriedOutThenDropped());
    fake.injectFault("DELETE", QStringLiteral("/zones/") + beta, Fault::carriedOutThenDropped());
    fake.injectFault("DELETE", QStringLiteral("/zones/") + gamma, Fault::dropped());

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitForRow(list, QStringLiteral("alpha.example"));
    settle();
    // Pressing the box ticks the zone, whereas a press on the row itself opens the zone's page, as
    // in the test above.
    for (const QString &name : {QStringLiteral("alpha.example"), QStringLiteral("beta.example"), QStringLiteral("gamma.example")})
        clickRow(list, name, checkBox);
    waitForText(QStringLiteral("3 selected"));
    clickButton(QStringLiteral("Delete Zone"));
    waitForDialog(QStringLiteral("Delete 3 Zones?"));
    // The phrase to type contains the number of ticked zones, so three ticks give
    // "deleteall3zones". Ticking another number of zones changes this text and the dialog's title
    // and button.
    typeInto(QStringLiteral("confirmationField"), QStringLiteral("deleteall3zones"));
    clickButton(QStringLiteral("Delete 3 Zones"));

    waitForText(QStringLiteral("Deleted 2 zones. 1 may or may not have been deleted."));
    waitForText(QStringLiteral("gamma.example: The connection closed before the server answered. The change may or "
                               "may not have been made."));
    // Gamma has to stay listed while the other two go. Dropping all three rows would hide a zone
    // that still exists.
    waitUntil([&] {
        return !row(list, QStringLiteral("alpha.example")).isValid() && !row(list, QStringLiteral("beta.example")).isValid()
            && row(list, QStringLiteral("gamma.example")).isValid();
    }, QStringLiteral("Sites to drop the two deleted zones"));
    // One DELETE for each ticked zone, with none repeated after its connection was lost.
    EXPECT_EQ(sent("DELETE", QStringLiteral("/zones/.*")).size(), 3);
    EXPECT_EQ(fake.zones().size(), 1);
    // Gamma is left out because it still exists on the server, so reading it back does not give
    // the 400 of an unknown zone.
    for (const QString &gone : {alpha, beta}) {
        const auto readBack = sent("GET", QStringLiteral("/zones/") + gone);
        ASSERT_FALSE(readBack.isEmpty());
        EXPECT_EQ(readBack.last().status, 400); // "Invalid zone identifier"
    }
}

// The first press deletes alpha but every way to confirm it fails, so the app can only say that it
// does not know. The second press finds the zone gone and reports success without another DELETE.
TEST_F(Journey, AZoneDeletionRetriedAfterMayOrMayNotReadsFirstAndSendsNothingTwice)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString alpha = fake.addZone(QStringLiteral("alpha.example"), account).id;
    fake.addZone(QStringLiteral("beta.example"), account);

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitForRow(list, QStringLiteral("alpha.example"));
    settle();
    clickRow(list, QStringLiteral("alpha.example"));
    waitFor(QStringLiteral("ManageDomainView"));
    clickButton(QStringLiteral("Danger"));
    settle();
    // Made, answered by a gateway; the read-back fails both ways.
    fake.injectFault("DELETE", QStringLiteral("/zones/") + alpha, Fault::carriedOutThenGateway(502));
    // Both the zone itself and the zone listing fail, so neither read can show the app that alpha
    // is gone.
    fake.injectFault("GET", QStringLiteral("/zones/") + alpha, Fault::error(500, 10000, QStringLiteral("Internal error")));
    fake.injectFault("GET", QStringLiteral("/zones"), Fault::error(500, 10000, QStringLiteral("Internal error")));
    click(waitFor(QStringLiteral("deleteZoneButton")));
    answerDialog(QStringLiteral("Delete Zone"), QStringLiteral("Delete"));
    waitForText(QStringLiteral("The change may or may not have been made."));
    settle();
    // Alpha is already gone on the server while the app still calls the outcome unknown. This is
    // the state the second press has to cope with.
    EXPECT_EQ(fake.zone(alpha), nullptr);

    // The closed confirmation is gone, as the app's own event loop would have it by the next press.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The page must still offer the button after an unknown outcome, so that the user can press
    // again.
    click(waitFor(QStringLiteral("deleteZoneButton")));
    answerDialog(QStringLiteral("Delete Zone"), QStringLiteral("Delete"));
    waitForText(QStringLiteral("Zone deleted successfully"));
    list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitUntil([&] { return !row(list, QStringLiteral("alpha.example")).isValid(); },
              QStringLiteral("the deleted zone to leave Sites"));
    // Counts over both presses: the first sent one DELETE, so a total of 1 means the second sent
    // none.
    EXPECT_EQ(sent("DELETE", QStringLiteral("/zones/.*")).size(), 1) << "the deletion was sent again";
    // The 400 from reading a vanished zone serves as proof of the deletion and must not reach the
    // user as an error.
    EXPECT_FALSE(isTextShown(QStringLiteral("Invalid zone identifier")));
}
