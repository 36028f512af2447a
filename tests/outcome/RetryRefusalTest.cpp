// The three retries that read the zone first (a DNS edit, a DNS delete, a Sub Domain delete), pressed again while
// History holds their earlier try and the zone cannot be read: nothing is sent, and each says the same sentence.
#include <gtest/gtest.h>

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "services/DNSHistoryService.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "viewmodels/DNSEditViewModel.h"
#include "viewmodels/DNSViewModel.h"
#include "viewmodels/SubDomainsViewModel.h"

#include <QJsonObject>

#include <memory>
#include <optional>

namespace {

using Fault = FakeCloudflareServer::Fault;

class RetryRefusal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
        StatusBarService::shared().setExitDurationMs(0);
        StatusBarService::shared().hide();
    }
    void TearDown() override
    {
        fake.clearFaults();
        StatusBarService::shared().hide();
        Defaults::shared().remove(DNSHistoryService::key);
        DNSHistoryService::shared().reload();
    }

    FakeCloudflareServer fake;
};

} // namespace

TEST_F(RetryRefusal, TheThreeRetriesSayTheSameSentenceInOneColour)
{
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-1")).id;
    const auto &zoneData = fake.addZone(QStringLiteral("shop.example"), account);
    const Zone zone{zoneData.id, zoneData.name, zoneData.status};
    const auto added = fake.addRecord(zone.id, QStringLiteral("CNAME"), QStringLiteral("www"), zone.name);

    // The Sub Domain screen lists the record while the zone still reads.
    auto subdomains = std::make_shared<SubDomainsViewModel>();
    subdomains->loadZones(QStringLiteral("token"), account);
    ASSERT_TRUE(waitUntil([&] { return !subdomains->isLoading(); }));
    subdomains->loadSubdomains(QStringLiteral("token"));
    ASSERT_TRUE(waitUntil([&] { return !subdomains->isLoadingSubdomains(); }));
    ASSERT_EQ(subdomains->subdomainEntries().size(), 1);
    const SubdomainEntry entry = subdomains->subdomainEntries().first();
    const DNSRecord record = entry.record;

    // History holds an earlier edit and an earlier delete of it, each unconfirmed.
    const QJsonObject sent{{"content", "origin.example"}};
    DNSHistoryService::shared().record(DNSViewModel::unconfirmedEditedEntry(zone, record, sent));
    DNSHistoryService::shared().record(DNSViewModel::unconfirmedDeletedEntry(zone, record));
    fake.injectFault("GET", QStringLiteral("/zones/%1/dns_records").arg(zone.id), Fault::error(500, 1000, "Internal error"),
                     -1);
    const int requestsBefore = fake.requestCount();
    const QString expected = QStringLiteral("The zone could not be read, so nothing was sent. Internal error. The "
                                            "earlier try may or may not have been made; History keeps it until a read "
                                            "of the zone settles it.");

    auto edit = std::make_shared<DNSEditViewModel>();
    std::optional<QString> editSaid;
    bool editDone = false;
    edit->updateDNSRecord(record, zone.id, QStringLiteral("token"), sent, [&](bool, std::optional<QString> error) {
        editDone = true;
        editSaid = error;
    }, zone.name);
    ASSERT_TRUE(waitUntil([&] { return editDone; }));
    EXPECT_EQ(editSaid.value_or(QString()).toStdString(), expected.toStdString()) << "the DNS edit";

    auto dns = std::make_shared<DNSViewModel>();
    dns->deleteDNSRecord(record.id, zone.id, QStringLiteral("token"), [](bool, std::optional<QString>, bool) {});
    ASSERT_TRUE(waitUntil([&] { return StatusBarService::shared().isVisible(); }));
    EXPECT_EQ(StatusBarService::shared().messageText().toStdString(), expected.toStdString()) << "the DNS delete";
    EXPECT_EQ(StatusBarService::shared().type(), StatusBarType::warning);

    std::optional<QString> subSaid;
    bool subDone = false;
    subdomains->deleteSubdomain(entry, QStringLiteral("token"), [&](bool, std::optional<QString> message) {
        subDone = true;
        subSaid = message;
    });
    ASSERT_TRUE(waitUntil([&] { return subDone; }));
    EXPECT_EQ(subSaid.value_or(QString()).toStdString(), expected.toStdString()) << "the Sub Domain delete";

    // One colour: every road takes the text for an earlier try left open.
    EXPECT_TRUE(ChangeOutcome::leavesEarlierTryOpen(expected));
    for (const auto &request : fake.requests().mid(requestsBefore))
        EXPECT_EQ(request.method, "GET") << "something was sent";
    EXPECT_EQ(fake.record(zone.id, added.id) != nullptr, true);
}
