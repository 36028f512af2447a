// Changes without a body over HTTPS with HTTP/1.1 (what a user behind a TLS-inspecting proxy gets), twelve of a
// road at once on a session with no connection open yet, so that many go out on connections other replies
// opened: every other one answered at once, the rest made by the server after the app's time limit passed. Nothing proves any never left, so each may
// or may not have been made, never "not sent", and went out once; the DNS tab's deletions History keeps
// unconfirmed, and once they landed a read of the zone past the horizon holds each once, confirmed.
#include "models/DNSHistoryEntry.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"
#include "services/DNSHistoryService.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/RunSync.h"
#include "support/TlsFrontend.h"
#include "viewmodels/DNSViewModel.h"
#include "views/zone/DNSView.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Fault = FakeCloudflareServer::Fault;
const QString token = QStringLiteral("test-token");
constexpr int atOnce = 12;

QCoro::Task<> settleInto(QCoro::Task<> change, std::optional<ChangeOutcome> *outcome)
{
    *outcome = co_await settleChange(std::move(change));
}

class LateOverTls;

// One road: its twelve things on the server, and the change of each (the DNS tab tells its own outcomes).
struct LateRoad
{
    const char *name;
    QString path; // the changes' path, a regular expression
    std::function<void(LateOverTls &)> arrange;
    // Starts the change of thing `i`; a road that tells no outcome of its own leaves `outcome` to this.
    std::function<std::optional<QCoro::Task<>>(LateOverTls &, int i)> change;
    std::function<bool(LateOverTls &, int i)> made; // the server holds the change of thing `i` made
    bool history = false;                           // the DNS tab's: History keeps it
};

void PrintTo(const LateRoad &road, std::ostream *os)
{
    *os << road.name;
}

class LateOverTls : public ::testing::TestWithParam<LateRoad>
{
public:
    void SetUp() override
    {
        account = fake.addAccount(QStringLiteral("Main"), QStringLiteral("acc1")).id;
        const auto &z = fake.addZone(QStringLiteral("example.com"), account);
        zone = Zone{z.id, z.name, z.status};
        workers.install(fake);
        tls = std::make_unique<TlsFrontend>(fake.port(), TestCertificate::shared());
        tls->setOffersHttp2(false);
        ASSERT_TRUE(tls->start()) << tls->error().toStdString();
        qputenv("LARKSPAN_API_BASE_URL", tls->apiBaseURL().toString().toUtf8());
        qputenv("LARKSPAN_API_CA_FILE", tls->caFile().toUtf8());
        CloudflareAPIClient::setBaseURL(tls->apiBaseURL());
        // A session of its own: no connection to the front is open yet.
        CloudflareAPIClient::restoreDefaultTimeouts();
        KeychainService::setCachedTokenForTesting(token);
        DNSHistoryService::shared().clearHistory();
        StatusBarService::shared().setExitDurationMs(0);
        RequestBudget::shared().setClock(&clock);
    }
    void TearDown() override
    {
        dnsTab.reset();
        fake.clearFaults();
        RequestBudget::shared().setClock(nullptr);
        KeychainService::setCachedTokenForTesting(std::nullopt);
        DNSHistoryService::shared().clearHistory();
        CloudflareAPIClient::restoreDefaultTimeouts();
        qunsetenv("LARKSPAN_API_BASE_URL");
        qunsetenv("LARKSPAN_API_CA_FILE");
    }

    static QString name(int i) { return QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')); }

    FakeCloudflareServer fake;
    FakeWorkersStore workers;
    std::unique_ptr<TlsFrontend> tls; // after the fake: stopped first
    ManualClock clock;
    QString account;
    Zone zone;
    QStringList recordIds;
    std::unique_ptr<DNSView> dnsTab;
};

const QString records = QStringLiteral("/zones/[0-9a-f]+/dns_records");

QList<LateRoad> lateRoads()
{
    return {
        {"DNSDelete", records + "/.+",
         [](LateOverTls &t) {
             for (int i = 0; i < atOnce; ++i)
                 t.recordIds << t.fake.addRecord(t.zone.id, "A", LateOverTls::name(i), QStringLiteral("192.0.2.%1").arg(i + 1)).id;
             t.dnsTab = std::make_unique<DNSView>(t.zone);
             t.dnsTab->show();
             ASSERT_TRUE(waitUntil([&] {
                 return !t.dnsTab->viewModel()->isLoading() && t.dnsTab->viewModel()->dnsRecords().size() == atOnce;
             }, 60s));
         },
         [](LateOverTls &t, int i) -> std::optional<QCoro::Task<>> {
             for (const DNSRecord &r : t.dnsTab->viewModel()->dnsRecords())
                 if (r.id == t.recordIds[i])
                     t.dnsTab->deleteRecord(r);
             return std::nullopt;
         },
         [](LateOverTls &t, int i) { return !t.fake.record(t.zone.id, t.recordIds[i]); }, true},
        {"KVDelete", ".*/storage/kv/namespaces/ns1/values/.+",
         [](LateOverTls &t) {
             t.fake.kv().addNamespace(t.account, QStringLiteral("cache"), QStringLiteral("ns1"));
             for (int i = 0; i < atOnce; ++i)
                 t.fake.kv().put(QStringLiteral("ns1"), LateOverTls::name(i), "v");
         },
         [](LateOverTls &t, int i) -> std::optional<QCoro::Task<>> {
             return CloudflareAPIClient(token).deleteKVValue(t.account, QStringLiteral("ns1"), LateOverTls::name(i));
         },
         [](LateOverTls &t, int i) { return !t.fake.kv().entry(QStringLiteral("ns1"), LateOverTls::name(i)); }},
        {"TailDelete", ".*/workers/scripts/api-worker/tails/.+",
         [](LateOverTls &t) {
             t.workers.addScript(t.account, QStringLiteral("api-worker"));
             for (int i = 0; i < atOnce; ++i)
                 t.workers.openTails << LateOverTls::name(i);
         },
         [](LateOverTls &t, int i) -> std::optional<QCoro::Task<>> {
             return CloudflareAPIClient(token).stopWorkerTail(t.account, QStringLiteral("api-worker"), LateOverTls::name(i));
         },
         [](LateOverTls &t, int i) { return !t.workers.openTails.contains(LateOverTls::name(i)); }},
    };
}

} // namespace

TEST_P(LateOverTls, MadeAfterTheTimeLimitEachMayOrMayNotHaveBeenMade)
{
    const LateRoad &road = GetParam();
    road.arrange(*this);
    ASSERT_FALSE(HasFatalFailure());
    fake.passTimeLimitOfStalledRequests();
    const QRegularExpression changePath(QStringLiteral("^") + road.path + QStringLiteral("$"));
    // Every other change is answered at once: the connections it frees carry the late ones still waiting.
    const auto late = [](int i) { return i % 2 == 1; };
    const auto target = [&](int i) { return road.history ? recordIds[i] : name(i); };
    for (int i = 0; i < atOnce; ++i)
        if (late(i))
            fake.injectFault("DELETE", QRegularExpression(QStringLiteral("^.*/") + target(i) + QStringLiteral("$")),
                             Fault::stalled());
    const int before = fake.requestCount();

    std::vector<std::optional<ChangeOutcome>> outcomes(atOnce);
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < atOnce; ++i)
        if (auto change = road.change(*this, i))
            running.push_back(settleInto(std::move(*change), &outcomes[size_t(i)]));
    const auto told = [&] {
        if (road.history)
            return DNSHistoryService::shared().entries().size() == atOnce;
        return std::all_of(outcomes.begin(), outcomes.end(), [](const auto &o) { return o.has_value(); });
    };
    // The app's word comes once each time limit passed (each as the fake holds its change) or ran out.
    const bool allTold = waitUntil(told, 90s);

    const auto sentOf = [&](int i) {
        int n = 0;
        const auto log = fake.requests();
        for (int k = before; k < log.size(); ++k)
            if (log[k].method == "DELETE" && changePath.match(QString::fromUtf8(log[k].path)).hasMatch() &&
                log[k].path.endsWith(target(i).toUtf8()))
                ++n;
        return n;
    };
    for (int i = 0; i < atOnce; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sentOf(i), 1) << "not sent exactly once";
        if (road.history)
            continue;
        ASSERT_TRUE(outcomes[size_t(i)].has_value()) << "no word";
        const ChangeOutcome &outcome = *outcomes[size_t(i)];
        if (!late(i)) {
            EXPECT_TRUE(outcome.wasMade()) << outcome.failureText().toStdString();
            continue;
        }
        EXPECT_EQ(outcome.kind(), ChangeOutcome::Kind::unknown) << outcome.failureText().toStdString();
        EXPECT_EQ(outcome.failureText(), QString::fromLatin1(HttpSession::noAnswerInTimeText));
    }
    if (road.history) {
        // The tab's word: History keeps each late one as "may or may not" (a "not sent" deletion is not
        // recorded), each answered one as made.
        EXPECT_TRUE(allTold) << DNSHistoryService::shared().entries().size() << " of " << atOnce << " recorded";
        for (int i = 0; i < atOnce; ++i) {
            const auto &entries = DNSHistoryService::shared().entries();
            const auto held = std::count_if(entries.begin(), entries.end(), [&](const DNSHistoryEntry &e) {
                return e.recordId == recordIds[i] && e.action == DNSHistoryAction::deleted && e.unconfirmed == late(i);
            });
            EXPECT_EQ(held, 1) << i << (late(i) ? ": not kept unconfirmed" : ": not recorded as made");
        }
    }
    for (const auto &entry : tls->accessLog())
        EXPECT_EQ(entry.protocol, "HTTP/1.1") << entry.method.constData() << " " << entry.target.constData();

    // The server makes each change late; the next read past the horizon finds them made.
    const auto log = fake.requests();
    for (int k = before; k < log.size(); ++k)
        if (log[k].method == "DELETE" && changePath.match(QString::fromUtf8(log[k].path)).hasMatch() && log[k].status == -1)
            fake.carryOut(log[k].index);
    for (int i = 0; i < atOnce; ++i)
        EXPECT_TRUE(road.made(*this, i)) << i;
    if (!road.history)
        return;
    fake.clearFaults();
    clock.advance(ChangeOutcome::serverHorizon.count());
    DNSViewModel reading;
    reading.loadDNSRecords(zone.id, token);
    EXPECT_TRUE(waitUntil([&] { return !reading.isLoading(); }, 60s));
    const auto entries = DNSHistoryService::shared().entries();
    EXPECT_EQ(entries.size(), atOnce);
    for (int i = 0; i < atOnce; ++i) {
        SCOPED_TRACE(i);
        const auto held = std::count_if(entries.begin(), entries.end(), [&](const DNSHistoryEntry &e) {
            return e.recordId == recordIds[i] && e.action == DNSHistoryAction::deleted && !e.unconfirmed;
        });
        EXPECT_EQ(held, 1) << "History does not hold the deletion once, confirmed";
    }
}

INSTANTIATE_TEST_SUITE_P(TwelveAtOnceOverHttp11, LateOverTls, ::testing::ValuesIn(lateRoads()),
                         [](const ::testing::TestParamInfo<LateRoad> &info) { return std::string(info.param.name); });
