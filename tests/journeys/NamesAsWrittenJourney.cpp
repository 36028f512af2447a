/*
 * Puts names with one hidden character each into a fake Cloudflare account, then walks through the
 * app's sections and checks that each name appears with that character written out. namesLike
 * makes pairs: the raw form goes into the fake or the history, the shown form is what the tests
 * wait for, click on and expect in dialogs. In each list the rows are awaited first and the
 * visible texts are then scanned for leftover hidden characters. Delete confirmations are opened
 * and cancelled, and both tests end by checking that no DELETE request was sent.
 */
#include "journeys/Journey.h"

#include "models/HiddenCharacters.h"
#include "services/DNSHistoryService.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "views/kv/KVKeyRow.h"
#include "views/r2/R2ObjectRow.h"
#include "views/sites/ZoneRowDelegate.h"
#include "views/zone/DNSRowView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

namespace {

// A name with one hidden character, and the name as the app draws it.
struct Name
{
    // What the fake server or the history stores, with the character itself in it.
    QString raw;
    // What the tests look for on screen; it holds visible characters only.
    QString shown;
};

// Each hidden character between two visible parts, after `prefix` and before `suffix`.
QList<Name> namesLike(const QString &prefix, const QString &suffix)
{
    // Gives one name for each row of the table, in the table's order. With "zone" and ".test" the
    // first has the raw form "zone", U+202E, "evil.test" and the shown form
    // "zone<U+202E>evil.test". Visible text follows the character so that a direction override
    // would have something to reorder. Callers rely on the fixed order when they use first() or
    // pair two lists by index, and the second test also on there being four names.
    QList<Name> names;
    const QList<QPair<QChar, QString>> hidden{{QChar(0x202E), QStringLiteral("<U+202E>")},  // right-to-left override
                                              {QChar(0x200F), QStringLiteral("<U+200F>")},  // right-to-left mark
                                              {QChar(0x0007), QStringLiteral("<U+0007>")},  // bell
                                              {QChar(0x200D), QStringLiteral("<U+200D>")}}; // zero-width joiner
    for (const auto &[c, written] : hidden)
        names.append({prefix + c + QStringLiteral("evil") + suffix, prefix + written + QStringLiteral("evil") + suffix});
    return names;
}

} // namespace

// Names someone else chose, with control and text-direction characters in them, read as written in the
// lists and the delete confirmations: each such character written out, nothing reordered around it.
TEST_F(Journey, NamesFromOutsideAreShownAsWritten)
{
    // The data is complete before launch(), so the lists can be awaited without any reload.
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    // A zone with a plain name holds the records, so the DNS tab can be opened by that name while
    // the hidden characters are in the records.
    const QString zoneId = fake.addZone(QStringLiteral("names.test"), account).id;
    const QList<Name> zones = namesLike(QStringLiteral("zone"), QStringLiteral(".test"));
    for (const Name &zone : zones) {
        // The fault is tied to this zone's id, so the routes of names.test are not affected and
        // the note on the Worker's page has these four zones to name.
        const QString id = fake.addZone(zone.raw, account).id;
        // A Worker's routes cannot be read there: its page names the zone.
        fake.injectFault("GET", QStringLiteral("/zones/%1/workers/routes").arg(id),
                         FakeCloudflareServer::Fault::error(403, 10000, QStringLiteral("Authentication error")), 100);
    }
    const QList<Name> records = namesLike(QStringLiteral("rec"), QStringLiteral(".names.test"));
    for (const Name &record : records)
        fake.addRecord(zoneId, QStringLiteral("TXT"), record.raw, QStringLiteral("v=1"));
    // One namespace is enough to check a title; it takes the first name, U+202E, and the lookup
    // further down builds the same name again.
    const QString ns = fake.kv().addNamespace(account, namesLike(QStringLiteral("ns"), {}).first().raw).id;
    const QList<Name> keys = namesLike(QStringLiteral("key"), {});
    for (const Name &key : keys)
        fake.kv().put(ns, key.raw, "value");
    FakeWorkersStore workers;
    workers.install(fake);
    const QList<Name> scripts = namesLike(QStringLiteral("worker"), {});
    for (const Name &script : scripts)
        workers.addScript(account, script.raw);
    auto *tunnels = FakeCloudflareServerTunnels::install(fake);
    const QList<Name> tunnelNames = namesLike(QStringLiteral("tunnel"), {});
    for (const Name &tunnel : tunnelNames)
        tunnels->addTunnel(account, tunnel.raw, QStringLiteral("healthy"));
    // These hostnames go into one tunnel's configuration, one ingress rule each, followed by the
    // catch-all rule without a hostname.
    const QList<Name> hostnames = namesLike(QStringLiteral("app"), QStringLiteral(".names.test"));
    QJsonArray ingress;
    for (const Name &hostname : hostnames)
        ingress.append(QJsonObject{{"hostname", hostname.raw}, {"service", "http://localhost:3000"}});
    ingress.append(QJsonObject{{"service", "http_status:404"}});
    // The configuration belongs to the first tunnel in the fake. The test later opens
    // tunnelNames.first(), so the two must be the same tunnel.
    tunnels->setConfig(tunnels->tunnels().first().id, QJsonObject{{"ingress", ingress}});

    // Scans the texts a widget shows at this moment, so callers wait for the rows first: an empty
    // list would pass. The failure message goes through shownName, so that the hidden character
    // can be read in the test log.
    const auto expectNothingHiddenIn = [&](QWidget *widget, const char *where) {
        for (const QString &text : textsShownIn(widget))
            EXPECT_FALSE(hasHiddenCharacters(text)) << where << ": " << shownName(text).toStdString();
    };
    // Gives an empty string when no message box with this title appears, so the comparison that
    // follows fails with a readable difference instead of using a null pointer.
    const auto confirmationText = [&](const QString &title) {
        auto *box = qobject_cast<QMessageBox *>(waitForDialog(title));
        return box ? box->text() : QString();
    };

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    auto *sites = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    // Waiting for the shown form is already half of the check: a row with the raw character would
    // not match it. The scan afterwards covers the other texts in the list.
    for (const Name &zone : zones)
        waitForRow(sites, zone.shown);
    expectNothingHiddenIn(sites, "Sites");

    // The DNS tab: every record written out, and so is its delete confirmation.
    openZoneTab(account, QStringLiteral("names.test"), QStringLiteral("DNS"));
    auto *recordsView = waitFor<QAbstractItemView>(QStringLiteral("recordsView"));
    for (const Name &record : records)
        waitForRow(recordsView, record.shown);
    expectNothingHiddenIn(recordsView, "DNS");
    for (const Name &record : records) {
        // The row's delete button is hit by position: the function turns the row's rectangle into
        // the centre of the button, using the row's own geometry, so the click follows a change in
        // the layout.
        clickRow(recordsView, record.shown, [](const QRect &r) { return DNSRowView::deleteButtonRect(r).center(); });
        // The whole sentence is compared, so an extra or missing character anywhere in it fails.
        // This needs short names, because a confirmation puts zero-width breaks into long unbroken
        // runs, and those would count as a difference.
        EXPECT_EQ(confirmationText(QStringLiteral("Delete DNS Record")),
                  QStringLiteral("Are you sure you want to delete the DNS record \"%1\" (Type: TXT)? History keeps it, so it "
                                 "can be restored from there.")
                      .arg(record.shown));
        // Each confirmation has the same title, so the old one must be gone before the next row is
        // clicked; otherwise the next wait could find the old dialog.
        answerDialog(QStringLiteral("Delete DNS Record"), QStringLiteral("Cancel"));
        waitUntil([&] { return shownDialog(QStringLiteral("Delete DNS Record")) == nullptr; },
                  QStringLiteral("the confirmation to close"));
    }
    // Cancelling in the DNS tab must have sent nothing. It is checked here as well as at the end,
    // so that a failure points to this section.
    EXPECT_TRUE(sent("DELETE", QStringLiteral(".*")).isEmpty());

    // Workers KV: the namespace's title and its keys, and a key's delete confirmation.
    openSection(QStringLiteral("Workers KV"));
    auto *namespaces = waitFor<QAbstractItemView>(QStringLiteral("namespacesList"));
    // Must be built with the same prefix and suffix as the namespace added above, or the row is
    // never found.
    const Name title = namesLike(QStringLiteral("ns"), {}).first();
    waitForRow(namespaces, title.shown);
    expectNothingHiddenIn(namespaces, "KV namespaces");
    clickRow(namespaces, title.shown);
    auto *keysList = waitFor<QAbstractItemView>(QStringLiteral("keysList"));
    for (const Name &key : keys)
        waitForRow(keysList, key.shown);
    waitForText(title.shown); // the namespace's own page is titled with it
    expectNothingHiddenIn(keysList, "KV keys");
    for (const Name &key : keys) {
        // The same steps as for DNS records, with the geometry of the key rows.
        clickRow(keysList, key.shown, [](const QRect &r) { return KVKeyRow::deleteButtonRect(r).center(); });
        EXPECT_EQ(confirmationText(QStringLiteral("Delete Key")),
                  QStringLiteral("This permanently deletes the key \"%1\". This cannot be undone.").arg(key.shown));
        answerDialog(QStringLiteral("Delete Key"), QStringLiteral("Cancel"));
        waitUntil([&] { return shownDialog(QStringLiteral("Delete Key")) == nullptr; }, QStringLiteral("the confirmation to close"));
    }

    // Workers and tunnels.
    openSection(QStringLiteral("Workers"));
    auto *workersList = waitFor<QAbstractItemView>(QStringLiteral("workersList"));
    for (const Name &script : scripts)
        waitForRow(workersList, script.shown);
    expectNothingHiddenIn(workersList, "Workers");
    // One script's page is enough here, since the note about unreadable zones does not depend on
    // which script is open.
    clickRow(workersList, scripts.first().shown);
    auto *routesNote = waitFor<QLabel>(QStringLiteral("routesNote"));
    // The label can exist before it has anything to say, so finding it is not enough; its text is
    // read once it is visible.
    waitUntil([&] { return routesNote->isVisible(); }, QStringLiteral("the zones whose routes could not be read"));
    // The note is one text with several names in it, so each zone is looked for inside it rather
    // than compared with the whole.
    for (const Name &zone : zones)
        EXPECT_TRUE(routesNote->text().contains(zone.shown)) << routesNote->text().toStdString();
    expectNothingHiddenIn(routesNote, "the Worker's routes note");
    openSection(QStringLiteral("Zero Trust Tunnels"));
    auto *tunnelsList = waitFor<QAbstractItemView>(QStringLiteral("tunnelsList"));
    for (const Name &tunnel : tunnelNames)
        waitForRow(tunnelsList, tunnel.shown);
    expectNothingHiddenIn(tunnelsList, "Tunnels");
    // A tunnel's routes, and their remove buttons, name their hostnames.
    clickRow(tunnelsList, tunnelNames.first().shown);
    QWidget *config = waitFor(QStringLiteral("tunnelConfig"));
    // The hostname has to appear twice, as text on the page and in the name of its remove button,
    // which is what a screen reader or a test finds the button by.
    for (const Name &hostname : hostnames) {
        waitForText(hostname.shown);
        waitForButton(QStringLiteral("Remove route ") + hostname.shown);
    }
    expectNothingHiddenIn(config, "the tunnel's routes");
    // Covers the whole journey, including the key confirmations cancelled after the check in the
    // DNS part.
    EXPECT_TRUE(sent("DELETE", QStringLiteral(".*")).isEmpty());
}

// The same names in R2 object keys, Pages projects and their domains, the zones a bulk run lists before it
// changes anything, and History rows: written out in the lists, the confirmations and the row's detail.
TEST_F(Journey, NamesFromOutsideAreShownAsWrittenInStorageProjectsBulkRunsAndHistory)
{
    const QList<Name> zones = namesLike(QStringLiteral("zone"), QStringLiteral(".test"));
    const QList<Name> records = namesLike(QStringLiteral("rec"), QStringLiteral(".zone.test"));
    // Zones and records are paired by index, which works because both lists come from the same
    // table: entry 0 has U+202E in its zone and in its record.
    for (qsizetype i = 0; i < records.size(); ++i) {
        auto entry = DNSHistoryEntry::make(zones[i].raw, QStringLiteral("zone-%1").arg(i), DNSHistoryAction::deleted,
                                           QStringLiteral("TXT"), records[i].raw);
        // A deleted record has its content as the old value, which gives the opened row's detail
        // something to show.
        entry.oldValue = QStringLiteral("v=1");
        entry.recordId = QStringLiteral("rec-%1").arg(i);
        // The history comes from the app's own shared service and not from the fake server, so the
        // entries are recorded there, before the launch.
        DNSHistoryService::shared().record(entry);
    }
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    for (const Name &zone : zones)
        fake.addZone(zone.raw, account);
    fake.r2().addBucket(account, QStringLiteral("names"));
    // The keys contain a slash, and the list is expected to show them whole:
    // "docs/file<U+202E>evil.txt", not just the part after the slash.
    const QList<Name> keys = namesLike(QStringLiteral("docs/file"), QStringLiteral(".txt"));
    for (const Name &key : keys)
        fake.r2().put(account, QStringLiteral("names"), key.raw, "x");
    FakePagesRoutes *pages = FakePagesRoutes::install(fake);
    const QList<Name> projects = namesLike(QStringLiteral("site"), {});
    // The projects are put into the fake through their deployments. That also gives the first
    // project the deployment row whose menu is used below.
    for (const Name &project : projects)
        pages->addDeployment(account, project.raw);
    const QList<Name> domains = namesLike(QStringLiteral("shop"), QStringLiteral(".example.com"));
    // The domains all belong to the first project, the one whose page is opened.
    for (const Name &domain : domains)
        pages->addDomain(account, projects.first().raw, domain.raw);

    // The app's own line breaks (between a message's paragraphs) and the break opportunities a confirmation
    // puts into a long unbroken run (after the name was written out) are not a name's.
    const auto expectNothingHiddenIn = [&](QWidget *widget, const char *where) {
        // In a lambda, ASSERT leaves the lambda and not the test. It keeps a null widget, as from
        // a dialog that did not open, from being scanned, while the test goes on.
        ASSERT_TRUE(widget) << where;
        // Each text is taken as a copy because remove() changes it in place. A line break or
        // U+200B inside a name would therefore go unnoticed here, which is acceptable because
        // namesLike uses neither.
        for (QString text : textsShownIn(widget))
            EXPECT_FALSE(hasHiddenCharacters(text.remove(QLatin1Char('\n')).remove(QChar(0x200B))))
                << where << ": " << shownName(text).toStdString();
    };
    // Null when the dialog is missing or is not a message box, so callers assert the result before
    // they read its text.
    const auto confirmation = [&](const QString &title) { return qobject_cast<QMessageBox *>(waitForDialog(title)); };
    // Waits until the dialog is gone, so that the next one with the same title is surely a new
    // one.
    const auto cancel = [&](const QString &title) {
        answerDialog(title, QStringLiteral("Cancel"));
        waitUntil([&] { return shownDialog(title) == nullptr; }, QStringLiteral("the confirmation to close"));
    };
    // Sorted, like the lists read from the sheets, so that the order of rows does not matter. For
    // the zones the table starts with U+202E, while the sorted order is 0007, 200D, 200F, 202E.
    const auto shownNames = [](const QList<Name> &names) {
        QStringList shown;
        for (const Name &name : names)
            shown << name.shown;
        shown.sort();
        return shown;
    };

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    auto *sites = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    for (const Name &zone : zones)
        waitForRow(sites, zone.shown);
    settle();

    // The bulk runs list the zones they will change before anything is sent.
    for (const Name &zone : zones)
        clickRow(sites, zone.shown, [](const QRect &r) { return ZoneRowDelegate::checkBoxRect(r).center(); });
    // The 4 is the number of rows in the namesLike table and comes back in the title of the delete
    // sheet; a further hidden character there means changing both.
    waitForText(QStringLiteral("4 selected"));
    clickButton(QStringLiteral("Delete Zone"));
    QWidget *bulkDelete = waitForDialog(QStringLiteral("Delete 4 Zones?"));
    auto *toDelete = waitFor<QAbstractItemView>(QStringLiteral("zonesToDelete"));
    QStringList listed = textsShownIn(toDelete);
    listed.sort();
    // Equal lists mean that each selected zone is listed once and that nothing else is, which a
    // search for single names would not show.
    EXPECT_EQ(listed, shownNames(zones));
    expectNothingHiddenIn(bulkDelete, "the bulk delete confirmation");
    clickButton(QStringLiteral("Cancel"));
    waitUntil([&] { return shownDialog(QStringLiteral("Delete 4 Zones?")) == nullptr; }, QStringLiteral("the sheet to close"));
    // The zones are not ticked again: cancelling the delete sheet must leave the selection as it
    // was, and the list below confirms it.
    clickButton(QStringLiteral("Add DNS"));
    QWidget *bulkAdd = waitForDialog(QStringLiteral("Add Bulk DNS"));
    listed = textsShownIn(waitFor<QAbstractItemView>(QStringLiteral("selectedZoneNames")));
    listed.sort();
    EXPECT_EQ(listed, shownNames(zones));
    expectNothingHiddenIn(bulkAdd, "the bulk add sheet");
    clickButton(QStringLiteral("Cancel"));
    waitUntil([&] { return shownDialog(QStringLiteral("Add Bulk DNS")) == nullptr; }, QStringLiteral("the sheet to close"));

    // R2: the bucket's object keys and each one's delete confirmation.
    openSection(QStringLiteral("R2 Storage"));
    clickRow(waitFor<QAbstractItemView>(QStringLiteral("bucketsList")), QStringLiteral("names"));
    auto *objects = waitFor<QAbstractItemView>(QStringLiteral("objectsList"));
    for (const Name &key : keys)
        waitForRow(objects, key.shown);
    expectNothingHiddenIn(objects, "R2 objects");
    for (const Name &key : keys) {
        clickRow(objects, key.shown, [](const QRect &r) { return R2ObjectRow::deleteButtonRect(r).center(); });
        QMessageBox *box = confirmation(QStringLiteral("Delete Object"));
        // The next line reads from the box, so the test has to stop here if there is none.
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QStringLiteral("This permanently deletes \"%1\". This cannot be undone.").arg(key.shown));
        expectNothingHiddenIn(box, "the object's delete confirmation");
        cancel(QStringLiteral("Delete Object"));
    }

    // Pages: the projects, a project's own page, its domains' and its deployment's confirmations.
    openSection(QStringLiteral("Pages"));
    auto *projectsList = waitFor<QAbstractItemView>(QStringLiteral("projectsList"));
    for (const Name &project : projects)
        waitForRow(projectsList, project.shown);
    expectNothingHiddenIn(projectsList, "Pages projects");
    clickRow(projectsList, projects.first().shown);
    QWidget *detail = waitFor(QStringLiteral("PagesProjectDetailView"));
    // Domains and deployments may arrive after the page itself, so both are awaited before the
    // page is scanned.
    for (const Name &domain : domains)
        waitForText(domain.shown);
    waitFor(QStringLiteral("deploymentRow"));
    expectNothingHiddenIn(detail, "the project's page");
    for (const Name &domain : domains) {
        // The button is found by the written-out name, so this also checks that its label holds no
        // raw character.
        clickButton(QStringLiteral("Remove ") + domain.shown);
        QMessageBox *box = confirmation(QStringLiteral("Remove Domain"));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QStringLiteral("\"%1\" will stop pointing to this Pages project.").arg(domain.shown));
        expectNothingHiddenIn(box, "the domain's remove confirmation");
        cancel(QStringLiteral("Remove Domain"));
    }
    click(waitFor(QStringLiteral("deploymentRow"))->findChild<QAbstractButton *>(QStringLiteral("deploymentMenuButton")));
    QMenu *menu = nullptr;
    // The menu opens through the event loop, so the active popup is polled until it is a menu; the
    // condition stores the pointer for use below.
    waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; },
              QStringLiteral("the deployment's menu"));
    QAction *remove = nullptr;
    // Found by its text, so the position of the entry in the menu does not matter.
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Delete"))
            remove = action;
    ASSERT_TRUE(remove);
    // A real click on the entry's rectangle, so the menu closes and triggers the action as it does
    // for a user.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
    QMessageBox *box = confirmation(QStringLiteral("Delete Deployment"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().contains(projects.first().shown)) << box->text().toStdString(); // in its address
    expectNothingHiddenIn(box, "the deployment's delete confirmation");
    cancel(QStringLiteral("Delete Deployment"));

    // History: each row and an opened row's detail.
    openSection(QStringLiteral("History"));
    auto *history = waitFor<QAbstractItemView>(QStringLiteral("historyList"));
    for (const Name &record : records)
        waitForRow(history, record.shown);
    settle();
    clickRow(history, records.first().shown);
    // An opened row gets a widget of its own in the view, so a non-null index widget is the sign
    // that it is open. The row is looked up again at each try, because a model index must not be
    // kept while the model may change.
    waitUntil([&] { return history->indexWidget(row(history, records.first().shown)) != nullptr; },
              QStringLiteral("the row to open"));
    settle();
    expectNothingHiddenIn(history, "History"); // the rows and the opened row's detail
    // Nothing in the bulk, object, domain or deployment dialogs may have led to a deletion, since
    // each was cancelled.
    EXPECT_TRUE(sent("DELETE", QStringLiteral(".*")).isEmpty());
}
