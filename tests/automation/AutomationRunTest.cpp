/*
 * Drives the automation service against a fake Cloudflare API and fake public IP services, and
 * checks what it sends, returns, logs and stores. The earlier tests call one action's executor
 * directly and read the results it returns. The later ones enter through a trigger (URL, poll or
 * ntfy message), so address choice, zone selection, execution, rollback and logging run together,
 * and the evidence is in the logs, the stored rules and the fake server's records. A URL trigger
 * finds its rule by id, so rules are stored before it fires, and faults are set before the run
 * they should hit. DNS history is read through a shared service.
 */
#include "AutomationFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

namespace {

class AutomationRunTest : public AutomationFixture
{
protected:
    CloudflareAPIClient client() const { return CloudflareAPIClient(token); }
    // Counts writes since the start of the test or the last clearRequests, so a later step can
    // prove it sent nothing by finding the same size as before.
    QList<FakeCloudflareServer::Request> patches() const { return api.requests("PATCH", ".*/dns_records/.*"); }
    // Hands the address straight to the executor, so no public IP lookup is involved. The source
    // and batch texts are fixed because the history checks look for them again in an entry's
    // comment and batchId.
    QList<AutomationActionResult> runUpdate(const AutomationAction &action, std::optional<QString> ip,
                                            QList<Zone> zones)
    {
        return runSync(service->executeUpdateDNSRecord(action, rule({action}), zones, ip, client(), "URL trigger", "BATCH"));
    }
};

} // namespace

TEST_F(AutomationRunTest, UpdateDNSRecordChangesTheFirstMatchAndWritesHistory)
{
    // Three records share the name home: the A record that should change, a second A record and an
    // AAAA record. The first has its own TTL and proxy flag so that the request body can show both
    // survive an address change.
    api.addRecord(zoneA, "A", "home", "192.0.2.1", 300, true);
    api.addRecord(zoneA, "A", "home", "192.0.2.2");
    api.addRecord(zoneA, "AAAA", "home", "2001:db8::1");
    // The action says HOME while the record is home, so matching has to ignore case.
    const auto results = runUpdate(updateA("HOME"), QString("203.0.113.5"), {zone(zoneA)});
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(results[0].detail, QStringLiteral("home.alpha.com \u2192 203.0.113.5"));
    EXPECT_EQ(results[0].zoneName, "alpha.com");
    ASSERT_EQ(patches().size(), 1);
    const QJsonObject body = patches()[0].json();
    // Comparing the whole body catches dropped fields as well as wrong ones: only content differs
    // from the stored record, while ttl 300 and proxied true are carried over.
    EXPECT_EQ(body, (QJsonObject{{"type", "A"}, {"name", "home.alpha.com"}, {"content", "203.0.113.5"}, {"ttl", 300}, {"proxied", true}}));
    const auto records = api.records(zoneA);
    EXPECT_EQ(records[0].content, "203.0.113.5");
    // One action changes one record per zone, so the second A record with the same name keeps its
    // address.
    EXPECT_EQ(records[1].content, "192.0.2.2");

    const DNSHistoryEntry entry = DNSHistoryService::shared().entries().first();
    EXPECT_EQ(entry.action, DNSHistoryAction::edited);
    EXPECT_EQ(entry.oldValue, "192.0.2.1");
    EXPECT_EQ(entry.newValue, "203.0.113.5");
    EXPECT_EQ(entry.batchId, "BATCH");
    EXPECT_EQ(entry.comment, "Automation: Home (URL trigger)");
    EXPECT_EQ(entry.recordId, records[0].id);
}

TEST_F(AutomationRunTest, UpdateDNSRecordOutcomes)
{
    api.addRecord(zoneA, "A", "alpha.com", "203.0.113.5");
    api.addRecord(zoneB, "AAAA", "v6", "2001:db8:0:0::7");
    // The fault has to be used up by the first run, because the IPv6 case below lists zoneB again
    // and expects to succeed.
    api.injectFault("GET", "/zones/" + zoneB + "/dns_records", FakeCloudflareServer::Fault::error(403, 9109, "Unauthorized to access requested resource"));

    // Already right (apex, "@"), then a listing error in the second zone: no request, no history.
    auto results = runUpdate(updateA("@"), QString("203.0.113.5"), {zone(zoneA), zone(zoneB)});
    // Results come one per zone in the order the zones were passed, and a failure in one zone is
    // reported beside the success of the other.
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(results[0].detail, "alpha.com already 203.0.113.5");
    EXPECT_FALSE(results[1].success);
    EXPECT_EQ(results[1].detail, "Error");
    EXPECT_EQ(results[1].errorMessage, "Unauthorized to access requested resource"); // the listing's refusal
    EXPECT_EQ(results[1].zoneId, zoneB);

    // Not found: never created.
    results = runUpdate(updateA("www"), QString("203.0.113.5"), {zone(zoneA)});
    EXPECT_EQ(results[0].detail, "A record www.alpha.com not found");
    EXPECT_EQ(results[0].errorMessage, "No matching record. This action doesn't create new records.");

    // The same IPv6 address written another way is already right.
    AutomationAction v6 = updateA("v6");
    // The type is given in lower case on purpose: it still has to find the AAAA record.
    v6.recordType = "aaaa";
    results = runUpdate(v6, QString("2001:db8::7"), {zone(zoneB)});
    EXPECT_TRUE(results[0].success) << results[0].detail.toStdString();

    // No address; an address of the wrong family: one result without a zone, nothing sent.
    api.clearRequests();
    // Even with no zones there is one result, so a missing address is reported before any zone is
    // looked at.
    results = runUpdate(updateA(), std::nullopt, {});
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].detail, "No IP available");
    EXPECT_EQ(results[0].errorMessage, "Couldn't resolve an IP for this action");
    EXPECT_FALSE(results[0].zoneId);
    results = runUpdate(updateA(), QString("2001:db8::9"), {zone(zoneA)});
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].detail, "2001:db8::9 doesn't fit A records");
    EXPECT_EQ(results[0].errorMessage, "An A record needs an IPv4 address");
    EXPECT_EQ(api.requestCount(), 0);
    // Covers the whole test: a record already right, a refused listing, a missing record and an
    // unusable address all leave the history empty.
    EXPECT_TRUE(DNSHistoryService::shared().entries().isEmpty());
}

TEST_F(AutomationRunTest, ToggleProxyOutcomes)
{
    // The record starts unproxied, so the first run has something to change.
    api.addRecord(zoneA, "CNAME", "www", "alpha.com", 1, false);
    api.addRecord(zoneA, "MX", "alpha.com", "mail.alpha.com", 1, false, 10);
    AutomationAction toggle = AutomationAction::make(AutomationActionType::toggleProxy);
    toggle.recordType = "cname";
    toggle.recordName = "www";
    auto run = [&](const AutomationAction &action) {
        return runSync(service->executeToggleProxy(action, rule({action}), {zone(zoneA)}, client(), "URL trigger", "B2"));
    };
    auto results = run(toggle);
    EXPECT_EQ(results[0].detail, QStringLiteral("www.alpha.com \u2192 proxied"));
    EXPECT_EQ(patches()[0].json().value("proxied"), true);
    EXPECT_EQ(patches()[0].json().value("content"), "alpha.com");
    EXPECT_EQ(DNSHistoryService::shared().entries().first().newProxied, true);
    EXPECT_EQ(DNSHistoryService::shared().entries().first().oldProxied, false);

    // The action sets a state and does not flip it: a second run finds the record proxied and
    // leaves it so, which keeps repeated triggers harmless to the setting.
    results = run(toggle);
    EXPECT_EQ(results[0].detail, "www.alpha.com already proxied");
    EXPECT_EQ(patches().size(), 1);

    // The copy keeps the wanted proxy state, so the refusal comes from the record type and not
    // from a different target.
    AutomationAction mx = toggle;
    mx.recordType = "MX";
    mx.recordName = "";
    results = run(mx);
    EXPECT_EQ(results[0].detail, "MX records can't be proxied");
    EXPECT_EQ(results[0].errorMessage, "Only A/AAAA/CNAME records support proxying");
}

TEST_F(AutomationRunTest, ZoneSettingActionsSendTheApiValues)
{
    AutomationAction level = AutomationAction::make(AutomationActionType::setSecurityLevel);
    level.securityLevel = CloudflareSecurityLevel::underAttack;
    auto results = runSync(service->executeSetSecurityLevel(level, {zone(zoneA)}, client()));
    EXPECT_EQ(results[0].detail, QStringLiteral("Security level \u2192 Under Attack"));
    // The log text uses the readable label, while the request must carry the API's own spelling.
    EXPECT_EQ(api.lastRequest().json().value("value"), "under_attack");

    AutomationAction https = AutomationAction::make(AutomationActionType::toggleAlwaysUseHTTPS);
    https.alwaysUseHTTPSValue = false;
    results = runSync(service->executeToggleAlwaysUseHTTPS(https, {zone(zoneA), zone(zoneB)}, client()));
    ASSERT_EQ(results.size(), 2);
    // The second zone is the one checked, which shows that the action goes on past the first.
    EXPECT_EQ(results[1].detail, QStringLiteral("Always Use HTTPS \u2192 Off"));
    EXPECT_EQ(api.setting(zoneB, "always_use_https"), "off");

    // Only zoneA's purge fails. The purge of zoneB must still follow, which is why the last
    // request seen is a good one.
    api.injectFault("POST", "/zones/" + zoneA + "/purge_cache", FakeCloudflareServer::Fault::error(500, 1000, "purge broke"));
    results = runSync(service->executePurgeCache({zone(zoneA), zone(zoneB)}, client()));
    EXPECT_FALSE(results[0].success);
    EXPECT_EQ(results[0].errorMessage, "purge broke");
    EXPECT_EQ(results[1].detail, "Cache purged");
    EXPECT_EQ(api.lastRequest().json(), (QJsonObject{{"purge_everything", true}}));
    // No zones means no results at all, unlike a record update without an address, which reports
    // one failure.
    EXPECT_TRUE(runSync(service->executePurgeCache({}, client())).isEmpty());
}

TEST_F(AutomationRunTest, AUrlRunLogsEveryResultAndRecordsTheAddress)
{
    api.addRecord(zoneA, "A", "alpha.com", "192.0.2.1");
    api.addRecord(zoneB, "A", "beta.com", "192.0.2.1");
    lookups.setAnswer(1, FakePublicIPServices::Answer::json("198.51.100.20"));
    // The ids are out of listing order and include one that matches no zone. The unknown id is
    // dropped without failing the run, leaving two zones.
    AutomationRule r = rule({updateA(), AutomationAction::make(AutomationActionType::purgeCache)}, {zoneB, zoneA, "gone"});
    ASSERT_TRUE(service->addRule(r));
    // The spy has to be connected before the trigger, since it records only signals emitted after
    // that.
    QSignalSpy finished(service.get(), &AutomationService::runFinished);

    runSync(service->handleURLTrigger(r.id, token, allZones()));

    ASSERT_EQ(logs->logs().size(), 1);
    const AutomationLog log = logs->logs().first();
    EXPECT_TRUE(log.success);
    EXPECT_EQ(log.zoneId, zoneA); // zones in the listing's order
    EXPECT_EQ(log.zoneName, "2 zones");
    EXPECT_EQ(log.recordName, QStringLiteral("2 actions: Update DNS Record \u2192 Purge Cache"));
    EXPECT_EQ(log.newIP, "198.51.100.20");
    EXPECT_EQ(log.triggerSource, "URL trigger");
    EXPECT_EQ(log.ruleName, "Home");
    // Two actions in two zones give 2 x 2 = 4 results in a single log entry.
    EXPECT_EQ(log.actionResults->size(), 4);
    // Two entries for four results: the record updates are written to history, the purges are not.
    EXPECT_EQ(DNSHistoryService::shared().entries().size(), 2);
    // The saved address is what later polls compare with to decide whether a rule can be skipped.
    EXPECT_EQ(service->loadRules().first().lastIP, "198.51.100.20");
    EXPECT_TRUE(service->loadRules().first().lastUpdated);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(service->isRunning(r.id));
    EXPECT_EQ(service->lastRun(r.id)->id, log.id);
}

// An unknown id, a disabled rule, a rule without actions and a rule whose zones match nothing end
// without a log entry. Failed lookups and incomplete zone lists differ: they are logged as
// failures.
TEST_F(AutomationRunTest, RunsThatEndSilently)
{
    AutomationRule disabled = rule({updateA()});
    disabled.isEnabled = false;
    AutomationRule noActions = rule({});
    AutomationRule otherZones = rule({updateA()}, {"elsewhere"});
    // Storing accepts all three rules, so whether a rule can run is decided when it is triggered.
    for (const auto &r : {disabled, noActions, otherZones})
        ASSERT_TRUE(service->addRule(r));
    runSync(service->handleURLTrigger("unknown", token, allZones()));
    for (const auto &r : {disabled, noActions, otherZones})
        runSync(service->handleURLTrigger(r.id, token, allZones()));
    EXPECT_TRUE(logs->logs().isEmpty());
    EXPECT_EQ(api.requestCount(), 0);
}

TEST_F(AutomationRunTest, PollSkipsRulesWhoseAddressIsUnchanged)
{
    api.addRecord(zoneA, "A", "alpha.com", "192.0.2.1");
    lookups.setAnswer(1, FakePublicIPServices::Answer::json("198.51.100.7"));
    AutomationRule same = rule({updateA()});
    // Equal to the address the lookup will give, so the poll has nothing to do for this rule. The
    // other rule has no saved address and therefore runs.
    same.lastIP = "198.51.100.7";
    AutomationRule scheduleRule = rule({updateA()});
    scheduleRule.triggerType = AutomationTriggerType::schedule; // polls run every enabled rule
    ASSERT_TRUE(service->saveRules({same, scheduleRule}));

    runSync(service->checkAndUpdateIPs(token, allZones()));
    ASSERT_EQ(logs->logs().size(), 1);
    EXPECT_EQ(logs->logs()[0].ruleId, scheduleRule.id);
    EXPECT_EQ(logs->logs()[0].triggerSource, "Public IP poll");

    // The first poll saved the address to the second rule too, so the log count stays at one.
    runSync(service->checkAndUpdateIPs(token, allZones()));
    EXPECT_EQ(logs->logs().size(), 1) << "both rules now hold the address";
}

TEST_F(AutomationRunTest, CustomAndForcedAddresses)
{
    api.addRecord(zoneA, "A", "alpha.com", "192.0.2.1");
    // None of these rules is stored: handleNtfyMessage is given the rule itself, whereas a URL
    // trigger passes an id.
    AutomationRule custom = rule({updateA()});
    custom.useCustomIP = true;
    // The spaces around the address must be trimmed, as the log is expected to hold it without
    // them.
    custom.customIP = " 203.0.113.77 ";
    // Already the custom address; a poll would skip an ordinary rule in this state, but this one
    // must still run.
    custom.lastIP = "203.0.113.77";
    custom.ntfyTopic = "home";
    AutomationRule badCustom = rule({updateA()});
    badCustom.useCustomIP = true;
    badCustom.customIP = "not-an-ip";
    AutomationRule viaNtfy = rule({updateA()});
    viaNtfy.triggerType = AutomationTriggerType::ntfy;
    viaNtfy.ntfyTopic = "home";

    runSync(service->handleNtfyMessage("1.1.1.1", custom, token, allZones())); // custom wins, never skipped
    EXPECT_EQ(logs->logs().last().newIP, "203.0.113.77");
    EXPECT_EQ(logs->logs().last().triggerSource, "ntfy: home");

    runSync(service->handleNtfyMessage("1.1.1.1", badCustom, token, allZones()));
    EXPECT_EQ(logs->logs().last().newIP, "");
    // Covers both custom runs above, and has to stay ahead of the last message, which does cause a
    // lookup.
    EXPECT_EQ(lookups.requestCount(1), 0) << "a bad custom address is never replaced by a lookup";

    runSync(service->handleNtfyMessage("  192.0.2.99\n", viaNtfy, token, allZones()));
    EXPECT_EQ(logs->logs().last().newIP, "192.0.2.99");
    // The message must be an address as a whole apart from surrounding whitespace; one embedded in
    // other text is not picked out.
    runSync(service->handleNtfyMessage("192.0.2.99 please", viaNtfy, token, allZones()));
    EXPECT_EQ(logs->logs().last().newIP, "198.51.100.7") << "not an address: the public one is looked up";
}

TEST_F(AutomationRunTest, RollbackUndoesTheRunsChangesAndKeepsTheAddressUnsaved)
{
    api.addRecord(zoneA, "A", "alpha.com", "192.0.2.1");
    api.addRecord(zoneB, "A", "beta.com", "192.0.2.1");
    // The pattern covers zoneA's records only, so zoneB can be updated and later restored.
    api.injectFault("PATCH", QRegularExpression("/zones/" + zoneA + "/dns_records/.*"),
                    FakeCloudflareServer::Fault::error(400, 9000, "record is locked"));
    // zoneA comes first, so its failure precedes the change in zoneB. The run carries on after the
    // failure, and rollback has to undo a change made later than it.
    AutomationRule r = rule({updateA(), AutomationAction::make(AutomationActionType::purgeCache)}, {zoneA, zoneB});
    r.rollbackOnFailure = true;
    r.customIP = std::nullopt;
    ASSERT_TRUE(service->addRule(r));
    lookups.setAnswer(1, FakePublicIPServices::Answer::json("198.51.100.30"));

    runSync(service->handleURLTrigger(r.id, token, allZones()));

    const AutomationLog log = logs->logs().last();
    EXPECT_FALSE(log.success);
    EXPECT_EQ(log.errorMessage, "record is locked");
    EXPECT_TRUE((*log.actionResults)[1].success) << "the log still shows the second update";
    EXPECT_EQ(api.records(zoneB)[0].content, "192.0.2.1") << "rolled back";
    EXPECT_FALSE(service->loadRules().first().lastIP);
}

// Rollback is switched on here, yet it must react to failed record changes and not to a failed
// purge or webhook: the DNS update itself went well.
TEST_F(AutomationRunTest, AFailedPurgeDoesNotRollBackAndAFailedWebhookKeepsTheAddress)
{
    api.addRecord(zoneA, "A", "alpha.com", "192.0.2.1");
    api.injectFault("POST", "/zones/" + zoneA + "/purge_cache", FakeCloudflareServer::Fault::error(500, 1, "no"));
    AutomationAction hook = AutomationAction::make(AutomationActionType::sendWebhook);
    hook.webhookURL = "ftp://example.com/hook";
    AutomationRule r = rule({updateA(), AutomationAction::make(AutomationActionType::purgeCache), hook});
    r.rollbackOnFailure = true;
    ASSERT_TRUE(service->addRule(r));

    runSync(service->handleURLTrigger(r.id, token, allZones()));
    EXPECT_FALSE(logs->logs().last().success);
    EXPECT_EQ(api.records(zoneA)[0].content, "198.51.100.7");
    // The run counts as failed, but the record holds the new address, so saving it is right and
    // polls need not repeat the update.
    EXPECT_EQ(service->loadRules().first().lastIP, "198.51.100.7");
}

// The lookup is meant to give the public address: anything else is reported and acted on by no action.
TEST_F(AutomationRunTest, ALookupAnswerThatIsNoPublicAddressChangesNothing)
{
    api.addRecord(zoneA, "A", "alpha.com", "192.0.2.1");
    api.addRecord(zoneA, "AAAA", "alpha.com", "2001:db8::1");
    AutomationAction updateAAAA = updateA();
    updateAAAA.recordType = "AAAA";
    // Both address families have a record and an action, so each answer below has something it
    // could wrongly overwrite. The purge needs no address, so its absence shows that the whole run
    // stopped.
    AutomationRule r = rule({updateA(), updateAAAA, AutomationAction::make(AutomationActionType::purgeCache)});
    ASSERT_TRUE(service->addRule(r));
    // Unspecified, loopback, private and link-local addresses, in IPv4 and partly in IPv6.
    const QString answers[] = {"0.0.0.0", "127.0.0.1", "10.0.0.5", "192.168.1.20", "169.254.0.9", "::1", "fe80::1"};
    for (const QString &answer : answers) {
        lookups.setAnswer(1, FakePublicIPServices::Answer::json(answer));
        const qsizetype logged = logs->logs().size();
        runSync(service->handleURLTrigger(r.id, token, allZones()));
        runSync(service->checkAndUpdateIPs(token, allZones()));
        // Each answer adds two entries, one from the URL trigger and one from the poll, so seven
        // answers leave fourteen. A poll reports a bad lookup too.
        ASSERT_EQ(logs->logs().size(), logged + 2) << answer.toStdString();
        for (const AutomationLog &log : logs->logs().mid(logged)) {
            EXPECT_FALSE(log.success);
            EXPECT_EQ(log.recordName, "No actions ran");
            EXPECT_EQ(log.newIP, "");
            EXPECT_EQ(log.errorMessage, QStringLiteral("The public IP lookup answered %1, which is not a public address, "
                                                       "so nothing was changed")
                                            .arg(*AutomationService::parseIPAddress(answer)));
        }
    }
    // Checked after the loop, so it covers all the runs, and before the message below, which does
    // reach the API.
    EXPECT_EQ(api.requestCount(), 0);
    EXPECT_FALSE(service->loadRules().first().lastIP);

    // An address a message brings is the sender's choice, private or not.
    runSync(service->handleNtfyMessage("10.0.0.5", r, token, allZones()));
    EXPECT_EQ(logs->logs().last().newIP, "10.0.0.5");
    EXPECT_TRUE(api.requestCount() > 0);
}

TEST_F(AutomationRunTest, AnIncompleteZoneListLogsOneFailureAndActsOnNothing)
{
    AutomationRule r = rule({updateA()});
    r.updateAllZones = true;
    ASSERT_TRUE(service->addRule(r));
    // The partial listing still contains zones. They must not be used, because a rule for all
    // zones would silently miss the ones that were not listed.
    ZoneListing partial = allZones();
    partial.complete = false;
    partial.error = "HTTP error: 500";
    runSync(service->handleURLTrigger(r.id, token, partial));
    ASSERT_EQ(logs->logs().size(), 1);
    EXPECT_EQ(logs->logs()[0].recordName, "No actions ran");
    EXPECT_EQ(logs->logs()[0].errorMessage, "Could not list zones: HTTP error: 500");
    EXPECT_FALSE(logs->logs()[0].success);
    EXPECT_EQ(api.requestCount(), 0);
    EXPECT_FALSE(service->loadRules().first().lastIP);
}

TEST_F(AutomationRunTest, OneRuleRunsOnceAtATimeAndALateTriggerIsJudgedAfresh)
{
    api.addRecord(zoneA, "A", "alpha.com", "192.0.2.1");
    AutomationRule r = rule({updateA()});
    r.triggerType = AutomationTriggerType::ntfy;
    r.ntfyTopic = "home";
    ASSERT_TRUE(service->addRule(r));
    // Slow record listings, so the runs overlap.
    api.injectFault("GET", QRegularExpression(".*/dns_records"), FakeCloudflareServer::Fault::delay(100), 10);

    // active goes up at each start and down at each finish, and mostAtOnce keeps its peak; a peak
    // of 1 means no two runs overlapped. The lambdas refer to these locals, so the runs have to
    // end before the test body does.
    int active = 0, mostAtOnce = 0;
    QObject::connect(service.get(), &AutomationService::runStarted, [&] { mostAtOnce = std::max(mostAtOnce, ++active); });
    QObject::connect(service.get(), &AutomationService::runFinished, [&] { --active; });
    int finished = 0;
    // Counts a trigger as finished even if its run was skipped, which is why the test waits for
    // three tasks but finds two log entries. QCoro tasks start as soon as they are called, so the
    // calls below fix the order in which the triggers arrive.
    auto counted = [&](QCoro::Task<> task) -> QCoro::Task<> {
        co_await std::move(task);
        ++finished;
    };
    // A poll and an ntfy message with the same new address, then a URL trigger, all at once.
    auto poll = counted(service->checkAndUpdateIPs(token, allZones()));
    auto message = counted(service->handleNtfyMessage("198.51.100.7", r, token, allZones()));
    auto link = counted(service->handleURLTrigger(r.id, token, allZones()));
    ASSERT_TRUE(waitUntil([&] { return finished == 3; }));

    EXPECT_EQ(patches().size(), 1) << "one write for one address change";
    EXPECT_EQ(api.records(zoneA)[0].content, "198.51.100.7");
    EXPECT_EQ(service->loadRules().first().lastIP, "198.51.100.7");
    // The poll ran first; the message then saw the saved address and was skipped; the URL trigger
    // (never skipped) ran after it and found the record already right.
    ASSERT_EQ(logs->logs().size(), 2);
    EXPECT_EQ(logs->logs()[0].triggerSource, "Public IP poll");
    EXPECT_EQ(logs->logs()[1].triggerSource, "URL trigger");
    EXPECT_EQ(mostAtOnce, 1);
}

TEST_F(AutomationRunTest, AWaitingTriggerOfARuleDisabledMeanwhileDoesNotRun)
{
    api.addRecord(zoneA, "A", "alpha.com", "192.0.2.1");
    AutomationRule r = rule({updateA()});
    ASSERT_TRUE(service->addRule(r));
    api.injectFault("GET", QRegularExpression(".*/dns_records"), FakeCloudflareServer::Fault::delay(100), 10);
    bool firstDone = false, secondDone = false;
    // The flag is taken by reference and written after the wait, so both flags must outlive their
    // tasks.
    auto trigger = [&](bool &done) -> QCoro::Task<> {
        co_await service->handleURLTrigger(r.id, token, allZones());
        done = true;
    };
    auto first = trigger(firstDone);
    auto second = trigger(secondDone);
    // The rule may be disabled only once the first run is under way; any earlier and neither
    // trigger would run, leaving no log entry.
    ASSERT_TRUE(waitUntil([&] { return service->isRunning(r.id); }));
    // Changes the stored rule, which the waiting trigger must consult again when its turn comes.
    ASSERT_TRUE(service->patchRule(r.id, [](AutomationRule &stored) { stored.isEnabled = false; }));
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
    // The first run completes although its rule was disabled midway; the second ends without a log
    // entry, like any trigger of a disabled rule.
    EXPECT_EQ(logs->logs().size(), 1);
}
