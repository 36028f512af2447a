#include "automation/AutomationFixture.h"

#include "platform/Defaults.h"
#include "services/AutomationMonitor.h"

#include <QDir>

#include <vector>

// The engine over many cycles on an injected clock against the fakes: a public-IP service whose answer
// changes, the fake API, and triggers that arrive together (a poll with an ntfy message, a schedule pass
// or a URL trigger). LARKSPAN_SOAK_CYCLES changes the number of cycles (10,000 by default).

namespace {

int openFileDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

class AutomationSoakTest : public AutomationFixture
{
protected:
    void SetUp() override
    {
        AutomationFixture::SetUp();
        KeychainService::setCachedTokenForTesting(QString(token));
        service->setClock(manual);
        // Thousands of requests in minutes of real time: a window that never runs low, so that neither the
        // fake nor the client's request budget holds the engine back.
        api.setRateLimitPolicy(100000000, 300);
        monitor = std::make_unique<AutomationMonitor>(*service, manual, AutomationMonitor::Timing{});
    }
    void TearDown() override
    {
        monitor.reset();
        KeychainService::resetForTesting();
        AutomationFixture::TearDown();
    }

    QList<FakeCloudflareServer::Request> writes() const { return api.requests("PATCH", ".*/dns_records/.*"); }
    // The log keeps every request of the run: a cycle counts only the writes logged since the last count,
    // so that the count does not grow with the cycles.
    qsizetype newWrites()
    {
        const QList<FakeCloudflareServer::Request> log = api.requests();
        qsizetype count = 0;
        for (; logRead < log.size(); ++logRead)
            count += log.at(logRead).method == "PATCH" && log.at(logRead).path.contains("/dns_records/");
        return count;
    }
    qsizetype logRead = 0;

    ManualClock manual{QDateTime(QDate(2024, 6, 3), QTime(0, 0), Qt::LocalTime).toUTC()};
    std::unique_ptr<AutomationMonitor> monitor;
};

} // namespace

TEST_F(AutomationSoakTest, EveryAddressChangeIsWrittenOnceWhateverTriggersMeet)
{
    const int cycles = qEnvironmentVariableIsSet("LARKSPAN_SOAK_CYCLES") ? qEnvironmentVariableIntValue("LARKSPAN_SOAK_CYCLES")
                                                                          : 10000;
    api.addRecord(zoneA, "A", "alpha.com", "192.0.2.1");
    // A daily schedule rule: the poll runs it too (a poll runs every enabled rule).
    AutomationRule r = rule({updateA()});
    r.triggerType = AutomationTriggerType::schedule;
    r.scheduleWeekdays = {AutomationWeekday::sunday,   AutomationWeekday::monday, AutomationWeekday::tuesday,
                          AutomationWeekday::wednesday, AutomationWeekday::thursday, AutomationWeekday::friday,
                          AutomationWeekday::saturday};
    r.scheduleHour = 8;
    r.scheduleMinute = 5;
    ASSERT_TRUE(service->addRule(r));
    const ZoneListing zones = allZones();
    const QDateTime firstDay = QDateTime(QDate(2024, 6, 3), QTime(8, 5), Qt::LocalTime);

    QString address = QStringLiteral("198.51.100.1");
    lookups.setAnswer(1, FakePublicIPServices::Answer::json(address));
    int changes = 0;
    int pending = 0;
    int fdsAtStart = -1;
    auto counted = [&pending](QCoro::Task<> task) -> QCoro::Task<> {
        co_await std::move(task);
        --pending;
    };

    for (int cycle = 0; cycle < cycles; ++cycle) {
        const bool change = cycle % 10 == 0;
        if (change) {
            address = QStringLiteral("198.51.%1.%2").arg((cycle / 10) / 250 % 250).arg((cycle / 10) % 250 + 1);
            lookups.setAnswer(1, FakePublicIPServices::Answer::json(address));
            ++changes;
        }
        ASSERT_EQ(newWrites(), 0) << "cycle " << cycle;
        // A poll, and when the address changed one more trigger at the same moment.
        std::vector<QCoro::Task<>> running;
        pending = 1;
        running.push_back(counted(service->checkAndUpdateIPs(token, zones)));
        if (change) {
            ++pending;
            switch ((cycle / 10) % 3) {
            case 0:
                running.push_back(counted(service->handleNtfyMessage(address, service->loadRules().first(), token, zones)));
                break;
            case 1: {
                const QDateTime minute = QDateTime(firstDay.date().addDays(cycle / 10), QTime(8, 5), Qt::LocalTime).toUTC();
                running.push_back(counted(monitor->checkScheduledRules(minute, minute.addSecs(1))));
                break;
            }
            default:
                running.push_back(counted(service->handleURLTrigger(r.id, token, zones)));
                break;
            }
        }
        ASSERT_TRUE(waitUntil([&] { return pending == 0; }, std::chrono::seconds(30))) << "cycle " << cycle;
        manual.advance(5 * 60 * 1000);

        // Exactly one write per change, none while unchanged; the record holds the address.
        ASSERT_EQ(newWrites(), change ? 1 : 0) << "cycle " << cycle;
        ASSERT_EQ(api.records(zoneA)[0].content, address) << "cycle " << cycle;
        if (cycle == 100)
            fdsAtStart = openFileDescriptors();
    }
    EXPECT_EQ(writes().size(), changes);
    EXPECT_EQ(service->loadRules().first().lastIP, address);
    // One entry per run that acted: the poll's, and the schedule's or URL trigger's after it (the ntfy
    // message found the address saved and was skipped); the log keeps the newest thousand.
    int runs = 0;
    for (int k = 0; k < changes; ++k)
        runs += k % 3 == 0 ? 1 : 2;
    EXPECT_EQ(logs->count(), std::min(runs, AutomationLogService::maxCount));
    EXPECT_EQ(DNSHistoryService::shared().entries().size(), std::min(changes, DNSHistoryService::maxCount));
    if (fdsAtStart >= 0) {
        EXPECT_LE(openFileDescriptors(), fdsAtStart + 4) << "file descriptors stay flat";
    }
}
