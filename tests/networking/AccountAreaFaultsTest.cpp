// How the account areas (and the changes that create something) read answers that are not the usual:
// an envelope that fails without a message, and a change answered 2xx whose body was cut short.
#include "ClientFixture.h"

#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FakeCloudflareServerSSL.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"

using Fault = FakeCloudflareServer::Fault;

namespace {

// "api: <text>", "http <status>: <text>", "made, unread", "ok" or "other: <text>".
template <typename T>
QString outcomeOf(QCoro::Task<T> task)
{
    // Handlers are tried in order and the first match wins, so the general std::exception clause
    // has to stay last. Placed first, it would swallow whichever specific errors derive from it
    // and their outcome would read "other: ...". Something thrown that is not a std::exception
    // passes through to the test.
    try {
        runSync(std::move(task));
        return QStringLiteral("ok");
    } catch (const APIError &e) {
        // Only a failed status puts its number in the outcome, as in "http 500: Failed to list
        // tunnels". Other kinds come out behind "api: ", so the prefix also tells a test which
        // kind was thrown.
        if (e.kind() == APIError::Kind::httpError)
            return QStringLiteral("http %1: %2").arg(e.status()).arg(e.message());
        return QStringLiteral("api: ") + QString::fromUtf8(e.what());
    } catch (const ChangeAnswerUnreadable &) {
        return QStringLiteral("made, unread");
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}

} // namespace

// Fixture whose fake server already holds what the requests below name: the script api-worker, the
// Pages project site and the KV namespace ns1. A case that expects its change to be carried out
// inside some other object needs that object added in SetUp.
class AccountAreaFaults : public ClientTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the routes and stores that follow are attached to its
        // server and account.
        ClientTest::SetUp();
        workers.install(server);
        workers.addScript(account, QStringLiteral("api-worker"));
        tunnels = FakeCloudflareServerTunnels::install(server);
        pages = FakePagesRoutes::install(server);
        pages->addProject(account, QStringLiteral("site"));
        FakeSSLRoutes::install(server);
        server.kv().addNamespace(account, QStringLiteral("cache"), QStringLiteral("ns1"));
    }

    struct Case
    {
        const char *name;
        QByteArray method;
        QString path; // a regular expression over the path as sent
        // Sends a new request at each call, which lets one case be run against several faults in
        // turn.
        std::function<QString()> run;
        QString fallback; // what a failure that says nothing reads as
    };

    QList<Case> cases()
    {
        // The lambdas capture the client and the account id by value because they are called after
        // this method has returned; a reference to either local would dangle by then.
        const CloudflareAPIClient c(QStringLiteral("t"));
        const QString a = account;
        return {
            {"KV namespaces", "GET", ".*/storage/kv/namespaces", [=, this] { return outcomeOf(c.listKVNamespaces(a, 1, 20)); },
             "Failed to list KV namespaces"},
            {"KV keys", "GET", ".*/namespaces/ns1/keys",
             [=, this] { return outcomeOf(c.listKVKeys(a, "ns1", std::nullopt, std::nullopt, 100)); }, "Failed to list KV keys"},
            {"KV namespace create", "POST", ".*/storage/kv/namespaces",
             [=, this] { return outcomeOf(c.createKVNamespace(a, "new")); }, "Failed to create KV namespace"},
            {"KV value write", "PUT", ".*/values/.*",
             [=, this] { return outcomeOf(c.writeKVValue(a, "ns1", "k", "v", std::nullopt, std::nullopt, std::nullopt)); },
             "Failed to write KV value"},
            {"Worker scripts", "GET", ".*/workers/scripts", [=, this] { return outcomeOf(c.listWorkerScripts(a)); },
             "Failed to list Worker scripts"},
            {"Worker tail", "POST", ".*/tails", [=, this] { return outcomeOf(c.startWorkerTail(a, "api-worker")); },
             "Failed to start log tail"},
            {"Worker secrets", "GET", ".*/secrets", [=, this] { return outcomeOf(c.listWorkerSecrets(a, "api-worker")); },
             "Failed to list secrets"},
            {"R2 buckets", "GET", ".*/r2/buckets", [=, this] { return outcomeOf(c.listR2Buckets(a)); }, "Failed to list R2 buckets"},
            {"R2 bucket create", "POST", ".*/r2/buckets", [=, this] { return outcomeOf(c.createR2Bucket(a, "new", std::nullopt)); },
             "Failed to create R2 bucket"},
            {"tunnels", "GET", ".*/cfd_tunnel", [=, this] { return outcomeOf(c.listTunnels(a, false)); }, "Failed to list tunnels"},
            {"tunnel create", "POST", ".*/cfd_tunnel", [=, this] { return outcomeOf(c.createTunnel(a, "new")); },
             "Failed to create tunnel"},
            {"Pages projects", "GET", ".*/pages/projects", [=, this] { return outcomeOf(c.listPagesProjects(a)); },
             "Failed to list Pages projects"},
            {"Pages deployments", "GET", ".*/deployments", [=, this] { return outcomeOf(c.listPagesDeployments(a, "site")); },
             "Failed to list deployments"},
            {"Pages domain add", "POST", ".*/domains", [=, this] { return outcomeOf(c.addPagesDomain(a, "site", "www.example.com")); },
             "Failed to add domain"},
        };
    }

    FakeWorkersStore workers;
    // Both pointers are null until SetUp fills them from install, and this class never deletes
    // them.
    FakeCloudflareServerTunnels *tunnels = nullptr;
    FakePagesRoutes *pages = nullptr;
};

// A failed envelope whose errors say nothing reads as the endpoint's own failure text, never as an empty
// message or "Unknown error"; one that says something reads as what it says, in every area.
TEST_F(AccountAreaFaults, AFailedEnvelopeAlwaysSaysWhatFailed)
{
    for (const Case &c : cases()) {
        const QRegularExpression path(QStringLiteral("^") + c.path + QStringLiteral("$"));
        // Each fault is set just before the run that should meet it. An empty errors list and a
        // missing one are tried apart because a reader can easily treat them differently; both
        // must end in the endpoint's own text.
        server.injectFault(c.method, path, Fault::successFalse({}));
        EXPECT_EQ(c.run(), QStringLiteral("api: ") + c.fallback) << c.name << " (empty errors)";
        server.injectFault(c.method, path, Fault::successFalseWithoutErrors());
        EXPECT_EQ(c.run(), QStringLiteral("api: ") + c.fallback) << c.name << " (no errors)";
        // Only the message is expected in the outcome; the code 10000 does not show up in it.
        server.injectFault(c.method, path, Fault::successFalse({{10000, QStringLiteral("Authentication error")}}));
        EXPECT_EQ(c.run(), QStringLiteral("api: Authentication error")) << c.name;
        // With a body that is not JSON there is no envelope to read, so the status decides: the
        // error is of the httpError kind and carries the same fallback text, for example "http
        // 500: Failed to list KV keys".
        server.injectFault(c.method, path, Fault::raw(500, "<html>oops</html>", "text/html"));
        EXPECT_EQ(c.run(), QStringLiteral("http 500: ") + c.fallback) << c.name << " (html)";
        server.clearFaults();
    }
}

// A change answered 2xx whose body was cut short was made: it says so (ChangeAnswerUnreadable) rather than
// "could not be read", so the screen counts it as done instead of inviting a duplicate.
TEST_F(AccountAreaFaults, ACreateAnsweredWithACutBodyIsMade)
{
    const CloudflareAPIClient c(QStringLiteral("t"));
    const QString a = account;
    const struct
    {
        const char *name;
        QByteArray method;
        QString path;
        std::function<QString()> run;
        // Looks in the fake's store after the call, to show that the change was carried out and
        // only its answer was damaged.
        std::function<bool()> made;
    } cases[] = {
        {"R2 bucket", "POST", ".*/r2/buckets", [=, this] { return outcomeOf(c.createR2Bucket(a, "fresh", std::nullopt)); },
         [&] { return server.r2().findBucket(a, "fresh") != nullptr; }},
        {"tunnel", "POST", ".*/cfd_tunnel", [=, this] { return outcomeOf(c.createTunnel(a, "fresh")); },
         [&] {
             // The list is kept in a local so that both iterators belong to one container, which
             // two separate calls to tunnels() would not guarantee.
             const auto all = tunnels->tunnels();
             return std::any_of(all.cbegin(), all.cend(), [](const auto &t) { return t.name == "fresh"; });
         }},
        {"Pages domain", "POST", ".*/domains", [=, this] { return outcomeOf(c.addPagesDomain(a, "site", "fresh.example.com")); },
         [&] { return pages->project(a, "site")->domains.size() == 1; }},
        {"DNS record", "POST", ".*/dns_records",
         [=, this] {
             // The check after this call expects exactly one record, so it relies on the zone
             // having none beforehand. The Pages domain row counts on an empty domain list in the
             // same way.
             return outcomeOf(c.createDNSRecord(zoneId, QJsonObject{{"type", "A"}, {"name", "fresh"}, {"content", "192.0.2.7"}, {"ttl", 1}}));
         },
         [&] { return server.records(zoneId).size() == 1; }},
        {"Universal SSL", "PATCH", ".*/ssl/universal/settings", [=, this] { return outcomeOf(c.updateUniversalSSLEnabled(zoneId, false)); },
         [] { return true; }},
        {"zone setting", "PATCH", ".*/settings/tls_1_3",
         [=, this] { return outcomeOf(c.updateZoneSetting<OnOffValue>(zoneId, "tls_1_3", OnOffValue::off)); }, [] { return true; }},
    };
    for (const auto &k : cases) {
        server.injectFault(k.method, QRegularExpression(QStringLiteral("^") + k.path + QStringLiteral("$")), Fault::cutShort());
        // The run has to come before the look at the store, because it is what sends the request.
        // An ordinary decoding failure would read "other: ..." and fail here.
        EXPECT_EQ(k.run(), "made, unread") << k.name;
        // For the two PATCH rows this holds whatever the store contains, so those rows check only
        // how the answer is read.
        EXPECT_TRUE(k.made()) << k.name;
        server.clearFaults();
    }
}
