// Sites shows the page asked for, a failed read as failed (also once its error box is closed), and a
// selection the list does not show as such.

#include "networking/CloudflareAPIClient.h"
#include "services/KeychainService.h"
#include "services/ZonesCacheService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "viewmodels/ZonesViewModel.h"
#include "views/sites/SitesView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using Fault = FakeCloudflareServer::Fault;

// The tests drive the two shared models and read the result from the view, which holds the same
// models. No test talks to the view's widgets directly.
class SitesPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        KeychainService::setCachedTokenForTesting(QStringLiteral("token"));
        ZonesCacheService::shared().clearCache();
        // The view is built here and not in a member initializer, so that it first runs with the
        // base URL and token already in place.
        view = std::make_unique<SitesView>(zones, selection, [] { return std::optional<QString>(QStringLiteral("token")); },
                                           [] { return std::optional<QString>(); }, ListGridMode::list, QString());
        view->resize(900, 700);
        view->show();
    }
    void TearDown() override
    {
        // The view goes before the token and URL are reset, so no live screen is left to work with
        // the changed settings.
        view.reset();
        KeychainService::resetForTesting();
        CloudflareAPIClient::setBaseURL(QUrl());
    }
    // Waits only for the read to end, whether it succeeded or failed, so each test has to check
    // the outcome itself.
    void load(int page = 1)
    {
        zones->loadZones(QStringLiteral("token"), std::nullopt, page, std::nullopt, false);
        ASSERT_TRUE(waitUntil([&] { return !zones->isLoading(); }, std::chrono::seconds(30)));
    }

    // Declared first and therefore destroyed last: the server outlives the models and the view
    // that send requests to it.
    FakeCloudflareServer server;
    std::shared_ptr<ZonesViewModel> zones = std::make_shared<ZonesViewModel>();
    std::shared_ptr<ZoneSelectionModel> selection = std::make_shared<ZoneSelectionModel>();
    std::unique_ptr<SitesView> view;
};

TEST_F(SitesPages, AnAnswerHoldingMoreZonesThanAskedForShowsOnePage)
{
    QJsonArray result;
    // Each id is the index as 32 hex digits padded with zeros, so 255 ends in "00ff" and no two
    // zones share an id.
    for (int i = 0; i < 10000; ++i)
        result.append(QJsonObject{{"id", QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'))},
                                  {"name", QStringLiteral("zone%1.example").arg(i)},
                                  {"status", "active"}});
    // The body contradicts itself: it states 10 per page but carries 10,000 zones.
    const QJsonObject body{{"success", true}, {"errors", QJsonArray()}, {"messages", QJsonArray()}, {"result", result},
                           {"result_info", QJsonObject{{"page", 1}, {"per_page", 10}, {"count", 10000},
                                                       {"total_count", 10000}, {"total_pages", 1000}}}};
    server.injectFault("GET", QStringLiteral("/zones"), Fault::raw(200, QJsonDocument(body).toJson(QJsonDocument::Compact)), 1);
    // The counts expected below rest on this default page size.
    ASSERT_EQ(zones->perPage(), 10);
    load();
    EXPECT_EQ(zones->zones().size(), 10);
    EXPECT_EQ(zones->zones().first().name, QStringLiteral("zone0.example"));
    // The 10 is what the model kept, while the 10000 comes from the server's total_count.
    EXPECT_EQ(view->infoCountText(), QStringLiteral("Showing 10 of 10000 sites"));
}

TEST_F(SitesPages, AFailedReadStaysShownAsFailedOnceItsErrorBoxIsClosed)
{
    const QString account = server.addAccount("Acme", "acc").id;
    // At ten per page, 12 zones give a full first page and two zones on the second.
    server.addZones(12, account, "site");
    load();
    ASSERT_EQ(view->contentState(), SitesView::ContentState::zones);

    // The next page could not be read: the zones of the page before are not shown as that page.
    server.injectFault("GET", QStringLiteral("/zones"), Fault::error(400, 1000, "Invalid request headers"), 1);
    load(2);
    EXPECT_EQ(view->contentState(), SitesView::ContentState::error);
    EXPECT_TRUE(zones->zones().isEmpty());
    // The main screen clears the error message when its box is closed; the read stays failed.
    zones->setErrorMessage(std::nullopt);
    EXPECT_EQ(view->contentState(), SitesView::ContentState::error) << "a failed read drawn as an account without zones";
    EXPECT_TRUE(view->errorText().contains(QStringLiteral("Invalid request headers"))) << view->errorText().toStdString();

    // The fault was injected for one read only, so asking for the same page again succeeds and
    // ends the failed state.
    load(2);
    EXPECT_EQ(view->contentState(), SitesView::ContentState::zones);
    EXPECT_EQ(zones->zones().size(), 2);
}

TEST_F(SitesPages, ASelectionTheListDoesNotShowIsSaid)
{
    const QString account = server.addAccount("Acme", "acc").id;
    server.addZones(12, account, "site");
    load();
    // Selects the ten zones of page 1, the only ones loaded so far.
    selection->toggleSelectAll(zones->zones());
    EXPECT_EQ(view->selectedCountText(), QStringLiteral("10 selected"));
    load(2);
    // Page 2 holds none of the ten selected zones, so all ten count as not shown.
    EXPECT_EQ(view->selectedCountText(), QStringLiteral("10 selected, 10 not shown"));
    selection->toggleZoneSelection(zones->zones().first().id);
    // The zone added here is on the visible page: the selection grows to 11 while the hidden part
    // stays at 10.
    EXPECT_EQ(view->selectedCountText(), QStringLiteral("11 selected, 10 not shown"));
    load(1);
    // Back on page 1 the ten are visible again, and only the zone picked on page 2 is hidden.
    EXPECT_EQ(view->selectedCountText(), QStringLiteral("11 selected, 1 not shown"));
}

} // namespace
