// Rows stay under the pointer while bars come and rows arrive above them.
#include "models/AutomationLog.h"
#include "models/DNSHistoryEntry.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "services/AutomationLogService.h"
#include "services/DNSHistoryService.h"
#include "services/KeychainService.h"
#include "services/ZonesCacheService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "viewmodels/ZonesViewModel.h"
#include "views/history/HistoryView.h"
#include "views/sites/SitesView.h"

#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Opens the real Sites and History screens, notes which row lies at a point of the window, causes
// a change, and checks what lies at that point afterwards. Test entries get fixed times, counted
// in minutes from 10:00 UTC, so the number passed in decides which is newer, not the clock.
// History comes from shared services that outlive a test, so the fixture empties them before and
// after each one. Entries are recorded before a screen is built; the change under test comes only
// once the screen is shown and measured.
QDateTime at(int minute)
{
    return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC).addSecs(60 * minute);
}

DNSHistoryEntry change(int minute)
{
    // The minute is part of the host name, so the row's text tells which entry it is: change(29)
    // is host-29 at 10:29, change(100) is host-100 at 11:40.
    return DNSHistoryEntry::make(QStringLiteral("example.com"), QStringLiteral("zone-1"), DNSHistoryAction::edited,
                                 QStringLiteral("A"), QStringLiteral("host-%1.example.com").arg(minute), at(minute));
}

AutomationLog automationRun(int minute)
{
    AutomationLog log;
    log.id = QStringLiteral("run-%1").arg(minute);
    log.timestamp = at(minute);
    log.zoneName = QStringLiteral("example.com");
    log.recordName = QStringLiteral("home.example.com");
    log.ruleName = QStringLiteral("Home IP");
    return log;
}

void resetHistory()
{
    // The saved entries are removed before the reload, so that the reload finds none to bring
    // back.
    Defaults::shared().remove(DNSHistoryService::key);
    DNSHistoryService::shared().reload();
    AutomationLogService::shared().setLogsForTesting({});
}

// Where a row of the list lies in its window, and which row lies at a point of the window.
QRect rowInWindow(QListView *list, const QModelIndex &index)
{
    // visualRect is relative to the viewport and would stay the same if a bar pushed the whole
    // list down. Mapped to the window, that move shows as a different rectangle.
    const QRect rect = list->visualRect(index);
    return QRect(list->viewport()->mapTo(list->window(), rect.topLeft()), rect.size());
}

QModelIndex rowAt(QListView *list, QPoint windowPoint)
{
    // The mapping the other way round; the index is invalid when no row lies at the point.
    return list->indexAt(list->viewport()->mapFrom(list->window(), windowPoint));
}

// Gives each test its own fake server, a cached token and empty zone and history stores, so no
// test sees rows left by another.
class StableRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        KeychainService::setCachedTokenForTesting(QStringLiteral("test-token"));
        ZonesCacheService::shared().clearCache();
        resetHistory();
    }
    void TearDown() override
    {
        KeychainService::resetForTesting();
        resetHistory();
    }

    FakeCloudflareServer server;
};

// Each case shows a screen at the window's default size with the pointer resting low on a row in the middle
// of the list, then changes something; the same row must stay exactly where it was.
TEST_F(StableRows, TheRowUnderThePointerStaysWhenBarsAndRowsArrive)
{
    struct Screen
    {
        QWidget *widget;
        QListView *list;
        // Runs after the factory has returned, so the lambdas given here hold what they need by
        // value or reach it through the shared services.
        std::function<void()> change;
    };
    struct Case
    {
        const char *what;
        // The factory puts the widget it creates into the list passed in, which owns it. The
        // pointers in the returned Screen are valid only as long as that list lives.
        std::function<Screen(std::vector<std::unique_ptr<QObject>> &)> make;
    };
    const Case cases[] = {
        {"Sites: selecting a zone brings the selection bar",
         [&](std::vector<std::unique_ptr<QObject>> &keep) {
             const QString account = server.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-1")).id;
             server.addZones(10, account, QStringLiteral("site"));
             auto zones = std::make_shared<ZonesViewModel>();
             auto selection = std::make_shared<ZoneSelectionModel>();
             zones->loadZones(QStringLiteral("test-token"), account, 1, std::nullopt, false);
             // EXPECT is used because an ASSERT returns without a value and cannot stand in a
             // lambda that returns a Screen. Waiting for the load to end keeps late zones from
             // moving the rows during the measurement.
             EXPECT_TRUE(waitUntil([&] { return zones->zones().size() == 10 && !zones->isLoading(); }));
             auto *sites = new SitesView(zones, selection, [] { return std::optional<QString>(QStringLiteral("test-token")); },
                                         [account] { return std::optional<QString>(account); }, ListGridMode::list, {});
             keep.emplace_back(sites);
             const QString first = zones->zones().first().id;
             return Screen{sites, sites->zonesView(), [selection, first] { selection->toggleZoneSelection(first); }};
         }},
        {"History: a DNS change arrives at the top while scrolled down",
         [&](std::vector<std::unique_ptr<QObject>> &keep) {
             for (int minute = 0; minute < 30; ++minute)
                 DNSHistoryService::shared().record(change(minute));
             auto *history = new HistoryView;
             keep.emplace_back(history);
             // 71 minutes newer than the last of the thirty, so it belongs above all of them.
             return Screen{history, history->listView(), [] { DNSHistoryService::shared().record(change(100)); }};
         }},
        {"History: an automation run arrives at the top while scrolled down",
         [&](std::vector<std::unique_ptr<QObject>> &keep) {
             for (int minute = 0; minute < 30; ++minute)
                 DNSHistoryService::shared().record(change(minute));
             auto *history = new HistoryView;
             keep.emplace_back(history);
             return Screen{history, history->listView(),
                           [] { AutomationLogService::shared().setLogsForTesting({automationRun(100)}); }};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so each screen is destroyed before the next case builds its
        // own.
        std::vector<std::unique_ptr<QObject>> keep;
        const Screen screen = c.make(keep);
        screen.widget->resize(1000, 700);
        screen.widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.widget));
        QListView *list = screen.list;
        ASSERT_GT(list->model()->rowCount(), 6);
        // History is scrolled part-way down; Sites starts at its top.
        if (QScrollBar *bar = list->verticalScrollBar(); qobject_cast<HistoryView *>(screen.widget)) {
            // Without this much room setValue(200) would be clamped to the maximum, and the list
            // would rest nearer its end than the case intends.
            ASSERT_GT(bar->maximum(), 200);
            bar->setValue(200);
        }
        // Lets pending layout and refreshes finish first, so that the position noted below is a
        // settled one.
        QTest::qWait(50);
        QApplication::processEvents();
        const QModelIndex middle = list->indexAt(QPoint(10, list->viewport()->height() / 2));
        ASSERT_TRUE(middle.isValid());
        const QRect before = rowInWindow(list, middle);
        // Close to the row's lower edge, so a shift up by as little as four pixels already puts
        // the next row under the pointer.
        const QPoint pointer(before.center().x(), before.bottom() - 3);
        // The text is kept because a plain QModelIndex does not follow its row: after an insertion
        // above, the same row number means another entry.
        const QString rowText = middle.data().toString();

        screen.change();
        QTest::qWait(50); // layouts and queued refreshes settle
        QApplication::processEvents();

        const QModelIndex under = rowAt(list, pointer);
        ASSERT_TRUE(under.isValid());
        EXPECT_EQ(under.data().toString(), rowText);
        // A row that moved down a little could still lie under the pointer, so its whole rectangle
        // has to match too.
        EXPECT_EQ(rowInWindow(list, under), before);
    }
}

// At the top of History a new entry shows as the first row, where the user is looking.
TEST_F(StableRows, AtTheTopOfHistoryTheNewEntryShowsFirst)
{
    for (int minute = 0; minute < 30; ++minute)
        DNSHistoryService::shared().record(change(minute));
    HistoryView history;
    history.resize(1000, 700);
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    QListView *list = history.listView();
    // The starting condition: this test covers the list resting at its very top, unlike the
    // scrolled History cases above.
    ASSERT_EQ(list->verticalScrollBar()->value(), 0);
    DNSHistoryService::shared().record(change(100));
    QApplication::processEvents();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    // Two pixels below the top edge lies the first visible row. Had the view held the old rows in
    // place, host-29 would still be there.
    EXPECT_EQ(list->indexAt(QPoint(10, 2)).data().toString(), QStringLiteral("host-100.example.com"));
}

} // namespace
