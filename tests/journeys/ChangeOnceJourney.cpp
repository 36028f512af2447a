#include "journeys/Journey.h"

#include "models/ZoneExport.h"
#include "services/DNSHistoryService.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "views/components/ModalFooterButtons.h"
#include "views/sites/ZoneRowDelegate.h"
#include "views/subdomains/SubdomainRowView.h"
#include "views/zone/DNSRowView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <stdexcept>

// One gesture is one change, and a change made takes no further press: a double- or triple-click on the
// button that starts a change sends it once, with a quick or a slow answer, also when it is refused at
// once; a press 1.3 s after a success sends nothing while the sheet or screen waits to close; a
// deliberate press after a refusal is a new try.

namespace {

using Fault = FakeCloudflareServer::Fault;

const QString account = QStringLiteral("acc-acme");
const QString recordPath = QStringLiteral("/zones/[^/]+/dns_records/[^/]+");
const QString recordsPath = QStringLiteral("/zones/[^/]+/dns_records");
const QString kvValuePath = QStringLiteral("/accounts/[^/]+/storage/kv/namespaces/[^/]+/values/[^/]+");

class ChangeJourney;

// A sheet that makes a change, reached from the main window; `open` leaves it filled in and answers the
// button that starts the change.
struct ChangeSheet
{
    const char *name;
    QString title;
    QByteArray method;
    QString path;
    int historyPerWrite;
    std::function<void(FakeCloudflareServer &)> arrange;
    std::function<QAbstractButton *(ChangeJourney &)> open;
    // Stays open, showing the change made, before it closes.
    bool waitsAfterSuccess = false;
};

void PrintTo(const ChangeSheet &c, std::ostream *out)
{
    *out << c.name;
}

enum class Answer { quick, slow, refused };

// The presses after the first, in milliseconds from it, all at the button's place.
struct Gesture
{
    const char *name;
    QList<int> later;
    Answer answer;
    int writes; // what the fake receives in all
};

const Gesture gestures[] = {
    {"DoubleClick120QuickAnswer", {120}, Answer::quick, 1},
    {"TripleClick120QuickAnswer", {120, 240}, Answer::quick, 1},
    {"SlowDoubleClick450QuickAnswer", {450}, Answer::quick, 1},
    {"SlowDoubleClick800QuickAnswer", {800}, Answer::quick, 1},
    {"DoubleClick120SlowAnswer", {120}, Answer::slow, 1},
    {"TripleClick120SlowAnswer", {120, 240}, Answer::slow, 1},
    {"SlowDoubleClick800SlowAnswer", {800}, Answer::slow, 1},
    // While the made change waits to close its sheet.
    {"AgainAfter1300QuickAnswer", {1300}, Answer::quick, 1},
    {"DoubleClick120Refused", {120}, Answer::refused, 1},
    {"TripleClick120Refused", {120, 240}, Answer::refused, 1},
    // Pressing again on purpose after a refusal tries again.
    {"AgainAfter1300Refused", {1300}, Answer::refused, 2},
};

// For the sheets that close once their change is made: a quick double-click, a triple-click on a slow answer
// and a double-click on a refusal.
const Gesture closingGestures[] = {gestures[0], gestures[5], gestures[8]};

void PrintTo(const Gesture &g, std::ostream *out)
{
    *out << g.name;
}

using Param = std::tuple<ChangeSheet, Gesture>;

// The window the user sees at a point of the screen: a sheet or dialog is in front of the main window.
QWindow *windowAt(QWidget *main, const QPoint &global)
{
    const auto at = [&](QWidget *top) { return top && top->isVisible() && top->frameGeometry().contains(global); };
    if (QWidget *modal = QApplication::activeModalWidget(); at(modal))
        return modal->windowHandle();
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(top) && at(top))
            return top->windowHandle();
    return at(main) ? main->windowHandle() : nullptr;
}

class ChangeJourney : public Journey
{
public:
    // The roads below walk through these.
    using Journey::answerDialog;
    using Journey::answerFileDialog;
    using Journey::buttonInSheet;
    using Journey::click;
    using Journey::clickButton;
    using Journey::clickRow;
    using Journey::openAccountSection;
    using Journey::openSection;
    using Journey::openZoneTab;
    using Journey::typeInto;
    using Journey::waitFor;
    using Journey::waitForAccountSelected;
    using Journey::waitForButton;
    using Journey::waitForDialog;
    using Journey::waitForText;
    using Journey::waitUntil;

protected:
    // A click as the window system gives it: to the window under the pointer, stamped in milliseconds.
    void pressAt(const QPoint &global, int stamp) const
    {
        for (auto [type, buttons, at] : {std::tuple{QEvent::MouseButtonPress, Qt::MouseButtons(Qt::LeftButton), stamp},
                                         std::tuple{QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton), stamp + 40}}) {
            QWindow *handle = windowAt(window(), global);
            if (!handle)
                return; // nothing there: the press reaches nothing
            qt_handleMouseEvent(handle, handle->mapFromGlobal(global), global, buttons, Qt::LeftButton, type, {}, at);
            QCoreApplication::processEvents();
        }
    }

    bool answered(int since) const
    {
        for (const Request &request : sentSince(since))
            if (request.status == 0)
                return false;
        return true;
    }

    int writes(const QByteArray &method, const QString &path, int since) const
    {
        int count = 0;
        const QRegularExpression pattern(QStringLiteral("^%1$").arg(path));
        for (const Request &request : sentSince(since))
            count += request.method == method && pattern.match(request.path).hasMatch() ? 1 : 0;
        return count;
    }
};

class ChangeSheetJourney : public ChangeJourney, public ::testing::WithParamInterface<Param>
{
};

// Where the journeys' files go; removed with everything in it when the run ends.
const QTemporaryDir &filesDir()
{
    static const QTemporaryDir dir;
    return dir;
}

// A path no earlier run in this process has written: a test run again (--gtest_repeat) meets no file of its
// first run, so no save dialog asks to replace one.
QString filePath(const QString &name)
{
    static int runs = 0;
    return filesDir().filePath(QString::number(++runs) + QLatin1Char('-') + name);
}

// An export file of one zone with one record, as a user would import it.
QString importFile()
{
    return writeImportFile(filesDir(), QStringLiteral("shop.example"));
}

// Every sheet whose change the user starts with its primary button, the record form from both its screens.
std::vector<ChangeSheet> changeSheets()
{
    return {
        ChangeSheet{"EditRecordOnTheDNSTab", QStringLiteral("Edit DNS Record"), "PATCH", recordPath, 1,
                    [](FakeCloudflareServer &fake) {
                        fake.addRecord(fake.addZone(QStringLiteral("shop.example"), account).id, QStringLiteral("A"),
                                       QStringLiteral("www"), QStringLiteral("192.0.2.1"), 300);
                    },
                    [](ChangeJourney &j) {
                        j.openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
                        auto *records = j.waitFor<QAbstractItemView>(QStringLiteral("recordsView"));
                        j.clickRow(records, QStringLiteral("www.shop.example"),
                                   [](const QRect &r) { return DNSRowView::editButtonRect(r).center(); });
                        j.typeInto(QStringLiteral("contentField"), QStringLiteral("192.0.2.20"));
                        return j.buttonInSheet(QStringLiteral("Edit DNS Record"), QStringLiteral("Save"));
                    }, true},
        ChangeSheet{"AddRecordOnTheDNSTab", QStringLiteral("Add DNS Record"), "POST", recordsPath, 1,
                    [](FakeCloudflareServer &fake) { fake.addZone(QStringLiteral("shop.example"), account); },
                    [](ChangeJourney &j) {
                        j.openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
                        j.waitForText(QStringLiteral("No DNS records"));
                        j.clickButton(QStringLiteral("Add DNS Record"));
                        j.waitForDialog(QStringLiteral("Add DNS Record"));
                        j.typeInto(QStringLiteral("nameField"), QStringLiteral("api"));
                        j.typeInto(QStringLiteral("contentField"), QStringLiteral("192.0.2.10"));
                        return j.buttonInSheet(QStringLiteral("Add DNS Record"), QStringLiteral("Create"));
                    }, true},
        ChangeSheet{"EditRecordFromSubDomain", QStringLiteral("Edit DNS Record"), "PATCH", recordPath, 1,
                    [](FakeCloudflareServer &fake) {
                        fake.addRecord(fake.addZone(QStringLiteral("shop.example"), account).id, QStringLiteral("CNAME"),
                                       QStringLiteral("www"), QStringLiteral("shop.example"));
                    },
                    [](ChangeJourney &j) {
                        j.openAccountSection(account, QStringLiteral("Sub Domains"));
                        auto *list = j.waitFor<QAbstractItemView>(QStringLiteral("subdomainsList"));
                        j.clickRow(list, QStringLiteral("www.shop.example"),
                                   [](const QRect &r) { return SubdomainRowView::editButtonRect(r).center(); });
                        j.typeInto(QStringLiteral("contentField"), QStringLiteral("cdn.shop.example"));
                        return j.buttonInSheet(QStringLiteral("Edit DNS Record"), QStringLiteral("Save"));
                    }, true},
        // Closes at once on a success; a refusal came back before the second press of a double-click.
        ChangeSheet{"NewKVKey", QStringLiteral("New Key"), "PUT", kvValuePath, 0,
                    [](FakeCloudflareServer &fake) { fake.kv().addNamespace(account, QStringLiteral("sessions")); },
                    [](ChangeJourney &j) {
                        j.openAccountSection(account, QStringLiteral("Workers KV"));
                        auto *namespaces = j.waitFor<QAbstractItemView>(QStringLiteral("namespacesList"));
                        j.clickRow(namespaces, QStringLiteral("sessions"));
                        j.waitForText(QStringLiteral("No keys in this namespace"));
                        j.clickButton(QStringLiteral("Add Key"));
                        j.waitForDialog(QStringLiteral("New Key"));
                        j.typeInto(QStringLiteral("keyNameField"), QStringLiteral("greeting"));
                        j.click(j.waitFor(QStringLiteral("valueEditor")));
                        QTest::keyClicks(j.waitFor(QStringLiteral("valueEditor")), QStringLiteral("hello"));
                        return j.buttonInSheet(QStringLiteral("New Key"), QStringLiteral("Create"));
                    }},
        // The zone's create is the change; the sheet grows with the results of a refusal, its Import staying
        // under the pointer for a deliberate second try.
        ChangeSheet{"ImportZones", QStringLiteral("Import Zones"), "POST", QStringLiteral("/zones"), 0,
                    [](FakeCloudflareServer &) {},
                    [](ChangeJourney &j) {
                        const QString path = importFile();
                        j.openSection(QStringLiteral("Sites/Zones"));
                        j.waitForAccountSelected(account);
                        j.click(j.waitFor(QStringLiteral("importZones")));
                        j.waitForDialog(QStringLiteral("Import Zones"));
                        j.click(j.buttonInSheet(QStringLiteral("Import Zones"), QStringLiteral("Select File")));
                        j.answerFileDialog(path);
                        j.waitForText(QFileInfo(path).fileName());
                        return j.buttonInSheet(QStringLiteral("Import Zones"), QStringLiteral("Import"));
                    }, true},
    };
}

// The other sheets that make a change on the server; each closes as soon as its change is made.
std::vector<ChangeSheet> closingSheets()
{
    return {
        ChangeSheet{"NewR2Bucket", QStringLiteral("New R2 Bucket"), "POST", QStringLiteral("/accounts/[^/]+/r2/buckets"), 0,
                    [](FakeCloudflareServer &) {},
                    [](ChangeJourney &j) {
                        j.openAccountSection(account, QStringLiteral("R2 Storage"));
                        j.waitForText(QStringLiteral("No R2 buckets"));
                        j.clickButton(QStringLiteral("Create bucket"));
                        j.waitForDialog(QStringLiteral("New R2 Bucket"));
                        j.typeInto(QStringLiteral("bucketNameField"), QStringLiteral("reports"));
                        return j.buttonInSheet(QStringLiteral("New R2 Bucket"), QStringLiteral("Create"));
                    }},
        ChangeSheet{"NewKVNamespace", QStringLiteral("New KV Namespace"), "POST",
                    QStringLiteral("/accounts/[^/]+/storage/kv/namespaces"), 0, [](FakeCloudflareServer &) {},
                    [](ChangeJourney &j) {
                        j.openAccountSection(account, QStringLiteral("Workers KV"));
                        j.waitForText(QStringLiteral("No KV namespaces"));
                        j.clickButton(QStringLiteral("Create namespace"));
                        j.waitForDialog(QStringLiteral("New KV Namespace"));
                        j.typeInto(QStringLiteral("namespaceTitleField"), QStringLiteral("sessions"));
                        return j.buttonInSheet(QStringLiteral("New KV Namespace"), QStringLiteral("Create"));
                    }},
        // Adding a subdomain writes no History entry.
        ChangeSheet{"AddSubdomain", QStringLiteral("Add Subdomain"), "POST", recordsPath, 0,
                    [](FakeCloudflareServer &fake) { fake.addZone(QStringLiteral("shop.example"), account); },
                    [](ChangeJourney &j) {
                        j.openAccountSection(account, QStringLiteral("Sub Domains"));
                        j.waitForText(QStringLiteral("No subdomains yet")); // its zones read
                        j.clickButton(QStringLiteral("Add subdomain to selected zones"));
                        j.waitForDialog(QStringLiteral("Add Subdomain"));
                        j.typeInto(QStringLiteral("subdomainNameField"), QStringLiteral("api"));
                        j.clickRow(j.waitFor<QAbstractItemView>(QStringLiteral("zonePickList")),
                                   QStringLiteral("shop.example"));
                        j.waitForText(QStringLiteral("1 selected"));
                        return j.buttonInSheet(QStringLiteral("Add Subdomain"), QStringLiteral("Add Subdomain"));
                    }},
        ChangeSheet{"PagesCustomDomain", QStringLiteral("Add Custom Domain"), "POST",
                    QStringLiteral("/accounts/[^/]+/pages/projects/[^/]+/domains"), 0,
                    [](FakeCloudflareServer &fake) { FakePagesRoutes::install(fake)->addProject(account, QStringLiteral("docs")); },
                    [](ChangeJourney &j) {
                        j.openAccountSection(account, QStringLiteral("Pages"));
                        j.clickRow(j.waitFor<QAbstractItemView>(QStringLiteral("projectsList")), QStringLiteral("docs"));
                        j.waitForText(QStringLiteral("No custom domains attached to this project."));
                        j.clickButton(QStringLiteral("Add Domain"));
                        j.waitForDialog(QStringLiteral("Add Custom Domain"));
                        j.typeInto(QStringLiteral("domainNameField"), QStringLiteral("shop.example.com"));
                        return j.buttonInSheet(QStringLiteral("Add Custom Domain"), QStringLiteral("Add"));
                    }},
        ChangeSheet{"NewTunnel", QStringLiteral("New Tunnel"), "POST", QStringLiteral("/accounts/[^/]+/cfd_tunnel"), 0,
                    [](FakeCloudflareServer &fake) { FakeCloudflareServerTunnels::install(fake); },
                    [](ChangeJourney &j) {
                        j.openAccountSection(account, QStringLiteral("Zero Trust Tunnels"));
                        QWidget *create = j.waitFor(QStringLiteral("createTunnel"));
                        j.waitUntil([&] { return create->isEnabled(); }, QStringLiteral("New Tunnel to be usable"));
                        j.click(create);
                        j.waitForDialog(QStringLiteral("New Tunnel"));
                        j.typeInto(QStringLiteral("tunnelName"), QStringLiteral("edge-1"));
                        return j.buttonInSheet(QStringLiteral("New Tunnel"), QStringLiteral("Create"));
                    }},
        ChangeSheet{"TunnelRoute", QStringLiteral("Add Public Hostname Route"), "PUT",
                    QStringLiteral("/accounts/[^/]+/cfd_tunnel/[^/]+/configurations"), 0,
                    [](FakeCloudflareServer &fake) {
                        FakeCloudflareServerTunnels::install(fake)->addTunnel(account, QStringLiteral("office"),
                                                                             QStringLiteral("healthy"));
                    },
                    [](ChangeJourney &j) {
                        j.openAccountSection(account, QStringLiteral("Zero Trust Tunnels"));
                        j.clickRow(j.waitFor<QAbstractItemView>(QStringLiteral("tunnelsList")), QStringLiteral("office"));
                        QWidget *addRoute = j.waitFor(QStringLiteral("addRoute"));
                        j.waitUntil([&] { return addRoute->isEnabled(); }, QStringLiteral("Add Route to be usable"));
                        j.click(addRoute);
                        j.waitForDialog(QStringLiteral("Add Public Hostname Route"));
                        j.typeInto(QStringLiteral("routeHostnameField"), QStringLiteral("shop.acme.test"));
                        j.typeInto(QStringLiteral("routeServiceField"), QStringLiteral("http://localhost:9000"));
                        return j.buttonInSheet(QStringLiteral("Add Public Hostname Route"), QStringLiteral("Add"));
                    }},
    };
}

} // namespace

TEST_P(ChangeSheetJourney, AGestureMakesOneChangeAndAMadeChangeTakesNoFurtherPress)
{
    const auto &[c, g] = GetParam();
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    c.arrange(fake);
    launch();
    const QPointer<QAbstractButton> button = c.open(*this);
    settle();
    const QPointer<QDialog> sheet = waitForDialog(c.title);
    const QPoint at = button->mapToGlobal(button->rect().center());
    const int top = button->mapToGlobal(QPoint()).y();
    const auto footerBusy = [&] {
        auto *footer = button ? qobject_cast<ModalFooterButtons *>(button->parentWidget()) : nullptr;
        // Sheets show a running change by a spinner or by holding the primary back; a file's import by its
        // progress.
        if (auto *progress = sheet ? sheet->findChild<QWidget *>(QStringLiteral("transferProgress")) : nullptr)
            return progress->isVisible();
        return footer && footer->isVisible() && (footer->isLoading() || footer->isPrimaryDisabled());
    };

    const QRegularExpression path(QStringLiteral("^%1$").arg(c.path));
    if (g.answer == Answer::slow)
        fake.injectFault(c.method, path, Fault::delay(700), -1);
    else if (g.answer == Answer::refused)
        fake.injectFault(c.method, path, Fault::error(400, 1004, QStringLiteral("Refused for the test")), -1);
    const qsizetype entriesBefore = DNSHistoryService::shared().entries().size();
    const int start = mark();
    const int stamp = QTest::lastMouseTimestamp + 10'000;
    pressAt(at, stamp);
    // A quick answer is in, and shown, before the next press; a slow one comes after all of them.
    if (g.answer != Answer::slow) {
        waitUntil([&] { return writes(c.method, c.path, start) == 1 && answered(start) && !footerBusy(); },
                  QStringLiteral("the answer to reach the sheet"));
        if (g.answer == Answer::quick && c.waitsAfterSuccess) {
            ASSERT_TRUE(sheet && sheet->isVisible()) << "the sheet closed before its follow-up ended";
        }
    } else {
        // Some sheets close at the press and the screen waits for the answer.
        waitUntil([&] { return footerBusy() || !sheet || !sheet->isVisible(); },
                  QStringLiteral("the sheet to wait for its answer"));
    }
    for (int later : g.later) {
        // The time between presses: what the app has in hand (a note drawn, the sheet's new size) is done.
        QCoreApplication::processEvents();
        // What the answer brought (a failure told on the sheet) moves nothing under the pointer.
        if (button && button->isVisible()) {
            EXPECT_EQ(button->mapToGlobal(QPoint()).y(), top) << "the button moved under the pointer";
            EXPECT_TRUE(button->rect().contains(button->mapFromGlobal(at))) << "the pointer left the button";
        }
        pressAt(at, stamp + later);
    }
    QTest::lastMouseTimestamp = stamp + g.later.last() + 10'000;
    if (g.answer == Answer::refused)
        waitUntil([&] { return writes(c.method, c.path, start) == g.writes && !footerBusy(); }, QStringLiteral("the tries"));
    else
        waitUntil([&] { return !sheet || !sheet->isVisible(); }, QStringLiteral("the sheet to close"));
    settle();
    fake.clearFaults();

    EXPECT_EQ(writes(c.method, c.path, start), g.writes);
    const qsizetype entries = DNSHistoryService::shared().entries().size() - entriesBefore;
    EXPECT_EQ(entries, g.answer == Answer::refused ? 0 : c.historyPerWrite);
    EXPECT_FALSE(isTextShown(QStringLiteral("already exists"))) << "a second create was refused as a duplicate";
}

const auto paramName = [](const ::testing::TestParamInfo<Param> &info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
};

INSTANTIATE_TEST_SUITE_P(Sheets, ChangeSheetJourney,
                         ::testing::Combine(::testing::ValuesIn(changeSheets()), ::testing::ValuesIn(gestures)), paramName);
INSTANTIATE_TEST_SUITE_P(ClosingSheets, ChangeSheetJourney,
                         ::testing::Combine(::testing::ValuesIn(closingSheets()), ::testing::ValuesIn(closingGestures)),
                         paramName);

namespace {

// A change made on a screen or sheet that waits before it moves on; `act` makes it and answers the
// control a user might press again while it waits.
struct FollowUp
{
    const char *name;
    QByteArray method;
    QString path;
    int writes;
    QString successText;
    std::function<void(FakeCloudflareServer &)> arrange;
    std::function<QWidget *(ChangeJourney &)> act;
};

void PrintTo(const FollowUp &c, std::ostream *out)
{
    *out << c.name;
}

class FollowUpJourney : public ChangeJourney, public ::testing::WithParamInterface<FollowUp>
{
};

} // namespace

// While it waits, what showed the change takes no press: no second confirmation, no second run.
TEST_P(FollowUpJourney, WhatWaitsAfterASuccessTakesNoPress)
{
    const FollowUp &c = GetParam();
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    c.arrange(fake);
    launch();
    const int start = mark();
    const QPointer<QWidget> control = c.act(*this);
    waitForText(c.successText);
    ASSERT_TRUE(control && control->isVisible()) << "nothing waits after the change";
    const QPoint at = control->mapToGlobal(control->rect().center());
    const int stamp = QTest::lastMouseTimestamp + 1300;
    pressAt(at, stamp);
    QTest::lastMouseTimestamp = stamp + 10'000;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(top);
        if (dialog && dialog->isVisible() && (!control || dialog != control->window()))
            ADD_FAILURE() << "the press opened \"" << dialog->windowTitle().toStdString() << "\"";
    }
    waitUntil([&] { return !control || !control->isVisible(); }, QStringLiteral("the screen to move on"));
    settle();
    EXPECT_EQ(writes(c.method, c.path, start), c.writes);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FollowUpJourney,
    ::testing::Values(
        FollowUp{"DangerTab", "DELETE", QStringLiteral("/zones/[^/]+"), 1, QStringLiteral("Zone deleted successfully"),
                 [](FakeCloudflareServer &fake) {
                     fake.addZone(QStringLiteral("alpha.example"), account);
                     fake.addZone(QStringLiteral("beta.example"), account);
                 },
                 [](ChangeJourney &j) -> QWidget * {
                     j.openZoneTab(account, QStringLiteral("alpha.example"), QStringLiteral("Danger"));
                     QWidget *deleteButton = j.waitFor(QStringLiteral("deleteZoneButton"));
                     j.click(deleteButton);
                     j.answerDialog(QStringLiteral("Delete Zone"), QStringLiteral("Delete"));
                     return deleteButton;
                 }},
        FollowUp{"BulkAdd", "POST", recordsPath, 2,
                 QStringLiteral("Successfully created DNS records in 2 zones"),
                 [](FakeCloudflareServer &fake) { fake.addZones(2, account, QStringLiteral("shop")); },
                 [](ChangeJourney &j) -> QWidget * {
                     j.openSection(QStringLiteral("Sites/Zones"));
                     j.waitForAccountSelected(account);
                     auto *list = j.waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
                     for (int r = 0; r < 2; ++r)
                         j.clickRow(list, list->model()->index(r, 0).data().toString(),
                                    [](const QRect &row) { return ZoneRowDelegate::checkBoxRect(row).center(); });
                     j.waitForText(QStringLiteral("2 selected"));
                     j.clickButton(QStringLiteral("Add DNS"));
                     j.waitForDialog(QStringLiteral("Add Bulk DNS"));
                     j.typeInto(QStringLiteral("nameField"), QStringLiteral("mail"));
                     j.typeInto(QStringLiteral("contentField"), QStringLiteral("192.0.2.25"));
                     QAbstractButton *create = j.waitForButton(QStringLiteral("Create DNS Records"));
                     j.click(create);
                     return create;
                 }},
        // Writes a file rather than a change on the server: one reading of the records, one save dialog.
        FollowUp{"ExportZones", "GET", recordsPath, 1, QStringLiteral("Zones exported to"),
                 [](FakeCloudflareServer &fake) {
                     fake.addRecord(fake.addZone(QStringLiteral("shop.example"), account).id, QStringLiteral("A"),
                                    QStringLiteral("www"), QStringLiteral("192.0.2.1"), 300);
                 },
                 [](ChangeJourney &j) -> QWidget * {
                     j.openSection(QStringLiteral("Sites/Zones"));
                     j.waitForAccountSelected(account);
                     auto *list = j.waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
                     j.clickRow(list, QStringLiteral("shop.example"),
                                [](const QRect &row) { return ZoneRowDelegate::checkBoxRect(row).center(); });
                     j.waitForText(QStringLiteral("1 selected"));
                     j.clickButton(QStringLiteral("Export"));
                     j.waitForDialog(QStringLiteral("Export Zones"));
                     QAbstractButton *save = j.waitForButton(QStringLiteral("Export to File"));
                     j.click(save);
                     j.answerFileDialog(filePath(QStringLiteral("export.json")));
                     return save;
                 }}),
    [](const ::testing::TestParamInfo<FollowUp> &info) { return std::string(info.param.name); });
