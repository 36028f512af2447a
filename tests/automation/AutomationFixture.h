/*
 * Gives the automation tests a complete service that talks to local fakes alone. SetUp points the
 * API client at the fake server, builds the lookup service and the run log, and hands both to the
 * automation service as plain pointers. The helpers then build rules, actions and zone listings
 * that match the two zones added to the fake API. A derived fixture that overrides SetUp or
 * TearDown has to call the ones here.
 */
#pragma once

#include <gtest/gtest.h>

#include "config/AppConfig.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/MemorySecretStore.h"
#include "services/AutomationLogService.h"
#include "services/AutomationService.h"
#include "services/DNSHistoryService.h"
#include "services/IPMonitoringService.h"
#include "services/KeychainService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeNtfyServer.h"
#include "support/FakePublicIPServices.h"
#include "support/FakeWebhookReceiver.h"
#include "support/RunSync.h"
#include "support/ScaledClock.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

// A private rules folder and run log, the fake API with two zones, the fake lookup services, and a
// service wired to them with a clock that runs 100 times faster than real time.
class AutomationFixture : public ::testing::Test
{
protected:
    static constexpr const char *token = "automation-token";

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The base URL is static state of the client, so TearDown has to put the default back for
        // later tests.
        CloudflareAPIClient::setBaseURL(api.baseURL());
        // The history is shared by the whole process; without clearing it, tests that count its
        // entries would see those of earlier tests.
        DNSHistoryService::shared().clearHistory();
        ipServices.reset(new IPMonitoringService(lookups.urls()));
        logs.reset(new AutomationLogService(dir.filePath("automation_logs.json")));
        service.reset(new AutomationService(dir.path()));
        service->setClock(clock);
        service->setIPService(ipServices.get());
        service->setLogService(logs.get());
        zoneA = api.addZone("alpha.com").id;
        zoneB = api.addZone("beta.com").id;
    }

    void TearDown() override
    {
        // The service holds pointers to logs and ipServices, so it goes first while both still
        // exist.
        service.reset();
        CloudflareAPIClient::setBaseURL(QUrl(QString::fromLatin1(AppConfig::defaultAPIBaseURL)));
    }

    // The id must belong to a zone already added, because the pointer is used without a check. The
    // cast is there since the fake's zone() is not const.
    Zone zone(const QString &id) const
    {
        auto *z = const_cast<FakeCloudflareServer &>(api).zone(id);
        return Zone{z->id, z->name, z->status};
    }

    // The listing is marked complete, with no error, as after a fetch in which every page arrived.
    ZoneListing allZones() const { return ZoneListing{{zone(zoneA), zone(zoneB)}, true, {}}; }

    AutomationRule rule(QList<AutomationAction> actions, QStringList zoneIds = {}) const
    {
        AutomationRule r = AutomationRule::make();
        r.name = "Home";
        // An empty list stands for zone A, so a rule with no zones at all has to be made by
        // clearing zoneIds afterwards.
        r.zoneIds = zoneIds.isEmpty() ? QStringList{zoneA} : zoneIds;
        r.actions = std::move(actions);
        return r;
    }

    static AutomationAction updateA(const QString &name = {})
    {
        AutomationAction a = AutomationAction::make(AutomationActionType::updateDNSRecord);
        a.recordName = name;
        return a;
    }

    QTemporaryDir dir;
    ScaledClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), 100};
    FakeCloudflareServer api;
    FakePublicIPServices lookups;
    std::unique_ptr<IPMonitoringService> ipServices;
    std::unique_ptr<AutomationLogService> logs;
    std::unique_ptr<AutomationService> service;
    QString zoneA;
    QString zoneB;
};
