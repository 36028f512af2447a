// A zone's name servers, however many a server lists, cost the rows in view and a count of the rest.
#include "models/FieldLimits.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/Clock.h"
#include "services/KeychainService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/AddZoneViewModel.h"
#include "views/components/ElidedName.h"
#include "views/components/RowWindow.h"
#include "views/sites/AddZoneView.h"
#include "views/zone/OverviewView.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Each name carries its own index, so servers(2, "a") gives "ns0.a.example.net" and
// "ns1.a.example.net". A test can then work out the expected name from a position alone, and lists
// built with different tags share no entry.
QStringList servers(int count, const QString &tag)
{
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("ns%1.%2.example.net").arg(i).arg(tag);
    return out;
}

// The texts the name-server rows in view show, top to bottom.
QStringList shownNames(const RowWindow *rows)
{
    // The name is taken from the label's wholeText property, so comparisons are made on that text.
    // A row must contain a NameLabel called nameServer, since the search result is dereferenced at
    // once.
    QStringList out;
    for (QWidget *row : rows->rows())
        out << row->findChild<NameLabel *>(QStringLiteral("nameServer"))->property("wholeText").toString();
    return out;
}

// The search goes through all descendants and returns null when nothing matches. The tests use
// that null to show that no count label was made.
QLabel *labelNamed(const QWidget *in, const QString &name)
{
    return in->findChild<QLabel *>(name);
}

} // namespace

TEST(NameServerLists, TheOverviewShowsAHundredThousandAsRowsInViewAndACount)
{
    ZoneDetail few;
    few.id = QStringLiteral("z1");
    few.name = QStringLiteral("example.com");
    few.nameServers = servers(2, QStringLiteral("a"));
    OverviewView small(few, std::nullopt, std::nullopt, AnalyticsTimeRange::last24h, {});
    small.resize(900, 1400);
    small.show();
    // Counted after show(), as is the large screen further down, so widgets made on showing are in
    // both numbers.
    const int baseline = int(small.findChildren<QWidget *>().size());
    auto *fewRows = small.findChild<RowWindow *>(QStringLiteral("nameServerRows"));
    ASSERT_TRUE(fewRows);
    EXPECT_EQ(shownNames(fewRows), few.nameServers);
    EXPECT_FALSE(fewRows->scrollBar()->isVisible());
    EXPECT_FALSE(labelNamed(&small, QStringLiteral("moreNameServers")));

    // The copy keeps the id and name. Only the two lists grow, and the second one, absent from the
    // small zone, gives the overview another list to show.
    ZoneDetail many = few;
    many.nameServers = servers(100'000, QStringLiteral("a"));
    many.originalNameServers = servers(100'000, QStringLiteral("b"));
    OverviewView big(many, std::nullopt, std::nullopt, AnalyticsTimeRange::last24h, {});
    big.resize(900, 1400);
    big.show();
    // Two lists of a hundred thousand cost about what two rows more than the small zone's do, twice over.
    EXPECT_LT(big.findChildren<QWidget *>().size(), baseline + 200);
    // The loop below pairs lists and count labels by position and takes index 0 for the current
    // name servers and index 1 for the original ones.
    const QList<RowWindow *> lists = big.findChildren<RowWindow *>(QStringLiteral("nameServerRows"));
    ASSERT_EQ(lists.size(), 2);
    const QList<QLabel *> more = big.findChildren<QLabel *>(QStringLiteral("moreNameServers"));
    ASSERT_EQ(more.size(), 2);
    for (int i = 0; i < 2; ++i) {
        RowWindow *rows = lists.at(i);
        // Ten is a ceiling on the row widgets built, while count() is the number of entries that
        // can be scrolled to. Keeping the two apart is what makes a long list cheap.
        EXPECT_LE(rows->rows().size(), 10);
        EXPECT_EQ(rows->count(), shownListEntries);
        EXPECT_TRUE(rows->scrollBar()->isVisible());
        EXPECT_EQ(more.at(i)->text(), QStringLiteral("and %1 more").arg(100'000 - shownListEntries));
        // The last entry kept is reached by scrolling.
        rows->scrollBar()->setValue(rows->scrollBar()->maximum());
        // Entries count from 0, so the last one kept has index shownListEntries - 1. The index
        // inside the name exposes a list that stops one too early or too late.
        EXPECT_EQ(shownNames(rows).last(), (i == 0 ? many.nameServers : many.originalNameServers)->at(shownListEntries - 1));
    }
}

TEST(NameServerLists, AddSiteShowsAHundredThousandAsRowsInViewAndCopiesTheOneInARow)
{
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    KeychainService::setCachedTokenForTesting(QStringLiteral("test-token"));
    const QStringList names = servers(100'000, QStringLiteral("c"));
    const QJsonObject zone{{"id", "0123456789abcdef0123456789abcdef"}, {"name", "brand-new.com"}, {"status", "pending"},
                           {"name_servers", QJsonArray::fromStringList(names)}};
    const QJsonObject answer{{"success", true}, {"errors", QJsonArray()}, {"messages", QJsonArray()}, {"result", zone}};
    // The raw answer stands in for the fake's own reply to the create request, which is how a list
    // of this length reaches the model.
    fake.injectFault("POST", "/zones", FakeCloudflareServer::Fault::raw(200, QJsonDocument(answer).toJson(QJsonDocument::Compact)));

    AddZoneViewModel::Timing timing;
    timing.pollInterval = 10s;
    auto model = std::make_shared<AddZoneViewModel>(timing, Clock::system());
    AddZoneView sheet(fake.addAccount(QStringLiteral("Main"), QStringLiteral("acc-main")).id, [] {}, model);
    sheet.show();
    const int before = int(sheet.findChildren<QWidget *>().size());
    sheet.setZoneName("brand-new.com");
    sheet.createZone();
    // Both conditions are awaited, because the rows are built in answer to the model's change and
    // the model may hold the zone first.
    ASSERT_TRUE(waitUntil([&] { return model->createdZone().has_value() && sheet.findChild<RowWindow *>(); }));
    EXPECT_LT(sheet.findChildren<QWidget *>().size(), before + 120);
    auto *rows = sheet.findChild<RowWindow *>(QStringLiteral("nameServerRows"));
    ASSERT_TRUE(rows);
    EXPECT_LE(rows->rows().size(), 10);
    EXPECT_EQ(shownNames(rows), names.mid(0, rows->rows().size()));
    ASSERT_TRUE(labelNamed(&sheet, QStringLiteral("moreNameServers")));
    // The answer's list is cut to its count as it is read; the screen counts what was left.
    const qsizetype kept = FieldLimits::zoneNameServerList.most;
    EXPECT_EQ(rows->count(), kept);
    EXPECT_EQ(labelNamed(&sheet, QStringLiteral("moreNameServers"))->text(),
              QStringLiteral("and %1 more").arg(100'000 - kept));

    // A row's copy button copies the name it shows, after scrolling too.
    rows->setFirstShown(int(kept) / 2);
    // With the first shown entry at kept / 2, the row at index 1 shows entry kept / 2 + 1. Using
    // the second row checks that the button adds its place in the view to the scroll position;
    // either one alone would copy a different name.
    rows->rows().at(1)->findChild<QToolButton *>(QStringLiteral("copyNameServer"))->click();
    EXPECT_EQ(QApplication::clipboard()->text(), names.at(kept / 2 + 1));
    sheet.close();
    // The token and the base URL are static and outlive this test and its local fake server, so
    // both are put back for whatever runs next.
    KeychainService::setCachedTokenForTesting(std::nullopt);
    CloudflareAPIClient::setBaseURL(QUrl());
}
