// The retries that read the zone first (a DNS create, edit and delete, a Sub Domain add and delete), pressed again
// while their earlier try is open and the zone cannot be read: nothing is sent, each says the same sentence, and
// each is told as an earlier try left open, never as a failure.
#include <gtest/gtest.h>

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/Defaults.h"
#include "services/DNSHistoryService.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/ToldEndPrinter.h"
#include "viewmodels/DNSAddViewModel.h"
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

TEST_F(RetryRefusal, EveryRetrySaysTheSameSentenceAsAnEarlierTryLeftOpen)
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

    // A Sub Domain add that a gateway answered may or may not have been made: told as such, not as a failure.
    std::optional<ToldEnd> subAddSaid;
    bool subAddDone = false;
    const auto addSub = [&] {
        subAddDone = false;
        subdomains->addSubdomain(QStringLiteral("api"), {zone.id}, QStringLiteral("token"),
                                 [&](bool, std::optional<ToldEnd> message) {
                                     subAddDone = true;
                                     subAddSaid = message;
                                 });
        return waitUntil([&] { return subAddDone; });
    };
    fake.injectFault("POST", QStringLiteral("/zones/%1/dns_records").arg(zone.id), Fault::html(502));
    ASSERT_TRUE(addSub());
    ASSERT_TRUE(subAddSaid);
    EXPECT_EQ(subAddSaid->kind, ToldEnd::Kind::mayOrMayNot) << subAddSaid->text.toStdString();

    // History holds an earlier create, edit and delete, each unconfirmed.
    const QJsonObject created{{"type", "A"}, {"name", "new"}, {"content", "192.0.2.7"}, {"ttl", 1}};
    DNSHistoryService::shared().record(DNSViewModel::unconfirmedAddedEntry(zone, created, QSet<QString>()));
    const QJsonObject sent{{"content", "origin.example"}};
    DNSHistoryService::shared().record(DNSViewModel::unconfirmedEditedEntry(zone, record, sent));
    DNSHistoryService::shared().record(DNSViewModel::unconfirmedDeletedEntry(zone, record));
    fake.injectFault("GET", QStringLiteral("/zones/%1/dns_records").arg(zone.id), Fault::error(500, 1000, "Internal error"),
                     -1);
    const int requestsBefore = fake.requestCount();
    const QString expected = QStringLiteral("The zone could not be read, so nothing was sent. Internal error. The "
                                            "earlier try may or may not have been made; History keeps it until a read "
                                            "of the zone settles it.");
    const ToldEnd open{ToldEnd::Kind::earlierTryOpen, expected};

    const auto create = [&](const QJsonObject &body) {
        auto model = std::make_shared<DNSAddViewModel>();
        std::optional<ToldEnd> said;
        bool done = false;
        model->createDNSRecord(zone.id, QStringLiteral("token"), body,
                               [&](bool, std::optional<DNSRecord>, std::optional<ToldEnd> error) {
                                   done = true;
                                   said = error;
                               },
                               DNSAddViewModel::ReadBack{zone.name, std::nullopt});
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return said;
    };
    EXPECT_EQ(create(created), open) << "the DNS create";
    // A first create, with no earlier try: refused as a failure, its cause a sentence.
    QJsonObject other = created;
    other.insert(QStringLiteral("name"), QStringLiteral("other"));
    EXPECT_EQ(create(other), (ToldEnd{ToldEnd::Kind::failed, QStringLiteral("The zone could not be read, so nothing "
                                                                            "was sent. Internal error.")}));

    auto edit = std::make_shared<DNSEditViewModel>();
    std::optional<ToldEnd> editSaid;
    bool editDone = false;
    edit->updateDNSRecord(record, zone.id, QStringLiteral("token"), sent, [&](bool, std::optional<ToldEnd> error) {
        editDone = true;
        editSaid = error;
    }, zone.name);
    ASSERT_TRUE(waitUntil([&] { return editDone; }));
    EXPECT_EQ(editSaid, open) << "the DNS edit";

    auto dns = std::make_shared<DNSViewModel>();
    dns->deleteDNSRecord(record.id, zone.id, QStringLiteral("token"), [](bool, std::optional<QString>, bool) {});
    ASSERT_TRUE(waitUntil([&] { return StatusBarService::shared().isVisible(); }));
    EXPECT_EQ(StatusBarService::shared().messageText().toStdString(), expected.toStdString()) << "the DNS delete";
    EXPECT_EQ(StatusBarService::shared().type(), StatusBarType::warning);

    std::optional<ToldEnd> subSaid;
    bool subDone = false;
    subdomains->deleteSubdomain(entry, QStringLiteral("token"), [&](bool, std::optional<ToldEnd> message) {
        subDone = true;
        subSaid = message;
    });
    ASSERT_TRUE(waitUntil([&] { return subDone; }));
    EXPECT_EQ(subSaid, open) << "the Sub Domain delete";

    // The Sub Domain add's earlier try is the screen's own, not History's: the same sentence, without History.
    ASSERT_TRUE(addSub());
    EXPECT_EQ(subAddSaid, (ToldEnd{ToldEnd::Kind::earlierTryOpen,
                                   QStringLiteral("The zone could not be read, so nothing was sent. Internal error. The "
                                                  "earlier try may or may not have been made.")}))
        << "the Sub Domain add";

    for (const auto &request : fake.requests().mid(requestsBefore))
        EXPECT_EQ(request.method, "GET") << "something was sent";
    EXPECT_EQ(fake.record(zone.id, added.id) != nullptr, true);
}
