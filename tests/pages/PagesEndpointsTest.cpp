// The nine Pages operations against the fake: what each sends and how each reads the answer.
#include "networking/ClientFixture.h"
#include "models/DecodingError.h"
#include "support/ApiContract.h"
#include "support/FakeCloudflareServerPages.h"

#include <QJsonArray>
#include <QNetworkRequest>
#include <QSet>

#include <functional>

namespace {

using Fault = FakeCloudflareServer::Fault;
using namespace std::chrono_literals;

// Runs the client's Pages operations against a fake server held in the same process and checks
// both directions. Every test starts from the state SetUp builds: project site with one deployment
// and the domain a.com. One table checks the request each call sends, a second injects a fault and
// checks the error or success the call ends with, and the remaining tests read results, paging and
// rate limits. Calls are coroutines, which the tests run to their end before they look at the
// server's recorded requests.
class PagesEndpoints : public ClientTest
{
protected:
    void SetUp() override
    {
        // GoogleTest calls only the most derived SetUp, so the base one has to be called by hand,
        // and before its server is used here.
        ClientTest::SetUp();
        pages = FakePagesRoutes::install(server);
        // The id comes from the fake, so it is kept for the tests that must name a deployment that
        // exists.
        deployment = pages->addDeployment(account, "site").id;
        pages->addDomain(account, "site", "a.com");
    }

    // Null until SetUp has run. The fixture only borrows it and never deletes it.
    FakePagesRoutes *pages = nullptr;
    QString deployment;
};

// Awaits any task and drops its result, along with any failure derived from std::exception. A row
// of the request table can thus name a deployment or domain the fake doesn't hold and still have
// its request checked. The task is taken by value, so it lives in this coroutine's frame until it
// has finished.
template <typename T>
QCoro::Task<void> ignore(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &) {
        // only the request matters here
    }
}

// One row of the request table: a call and the single request it must produce.
struct RequestCase
{
    const char *label;
    // Returns a task without a value whatever the operation gives, so operations with different
    // result types fit one function type.
    std::function<QCoro::Task<void>(const CloudflareAPIClient &)> call;
    QByteArray method;
    // Compared byte for byte in its encoded form, so an unescaped slash or space in a name makes
    // the row fail.
    QByteArray target;      // after /client/v4/accounts/acc1/pages/projects
    QByteArray contentType; // empty: no header at all
    QByteArray body;        // compared as JSON when it is JSON
};

// WithParamInterface adds only the parameter to a fixture. TestWithParam would bring in a second
// testing::Test base beside the one PagesEndpoints already has.
class PagesRequests : public PagesEndpoints, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(PagesRequests, sendTheDocumentedRequest)
{
    const RequestCase &c = GetParam();
    // Forgets whatever was recorded earlier, so the count below covers this call alone.
    server.clearRequests();
    runSync(c.call(client));
    // Fatal, because the checks below read the last request. Exactly one also means that a listing
    // whose answer fits one page doesn't ask for another.
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.lastRequest();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, QByteArray("/client/v4/accounts/acc1/pages/projects") + c.target);
    // An empty expectation means the header must be missing altogether; a header sent with an
    // empty value would fail.
    if (c.contentType.isEmpty())
        EXPECT_FALSE(request.hasHeader("Content-Type")) << request.header("Content-Type").toStdString();
    else
        EXPECT_EQ(request.header("Content-Type"), c.contentType);
    // JSON bodies are compared as parsed documents, so key order and white space don't count; the
    // setEnvVars row relies on this, as its text runs over two lines. Any other body is compared
    // as bytes, and an empty one means nothing may be sent.
    if (c.body.startsWith('{'))
        EXPECT_EQ(QJsonDocument::fromJson(request.body), QJsonDocument::fromJson(c.body)) << request.body.toStdString();
    else
        EXPECT_EQ(request.body, c.body);
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer test-token"));
}

// The labels become test names, so they must be unique and hold only letters, digits and
// underscores. The rows named for one segment show that a name can't add path parts, a query or a
// fragment: in "my site/x?y#z+%" the space becomes %20, the slash %2F, the question mark %3F, the
// hash %23, the plus %2B and the percent sign %25. The domain " A.com " keeps its spaces and
// capital, since the client sends it as given.
INSTANTIATE_TEST_SUITE_P(
    Table, PagesRequests,
    ::testing::Values(
        RequestCase{"listProjects", [](auto &c) { return ignore(c.listPagesProjects("acc1")); }, "GET", "", "", ""},
        RequestCase{"listDeployments", [](auto &c) { return ignore(c.listPagesDeployments("acc1", "site")); }, "GET",
                    "/site/deployments", "", ""},
        RequestCase{"listDeploymentsNameIsOneSegment",
                    [](auto &c) { return ignore(c.listPagesDeployments("acc1", "my site/x?y#z+%")); }, "GET",
                    "/my%20site%2Fx%3Fy%23z%2B%25/deployments", "", ""},
        RequestCase{"retry", [](auto &c) { return ignore(c.retryPagesDeployment("acc1", "site", "d/1")); }, "POST",
                    "/site/deployments/d%2F1/retry", "", ""},
        RequestCase{"rollback", [](auto &c) { return ignore(c.rollbackPagesDeployment("acc1", "site", "d1")); }, "POST",
                    "/site/deployments/d1/rollback", "", ""},
        RequestCase{"deleteDeployment", [](auto &c) { return ignore(c.deletePagesDeployment("acc1", "site", "d1")); },
                    "DELETE", "/site/deployments/d1", "", ""},
        RequestCase{"listDomains", [](auto &c) { return ignore(c.listPagesDomains("acc1", "site")); }, "GET",
                    "/site/domains", "", ""},
        RequestCase{"addDomainSendsTheNameAsGiven", [](auto &c) { return ignore(c.addPagesDomain("acc1", "site", " A.com ")); },
                    "POST", "/site/domains", "application/json", R"({"name":" A.com "})"},
        RequestCase{"deleteDomainNameIsOneSegment",
                    [](auto &c) { return ignore(c.deletePagesDomain("acc1", "site", "b c.com/x")); }, "DELETE",
                    "/site/domains/b%20c.com%2Fx", "", ""},
        RequestCase{"setEnvVars",
                    [](auto &c) {
                        // Each variable is a name, a value and a secret flag. API_KEY with true
                        // goes out as secret_text and MODE with false as plain_text, while OLD
                        // from the last list goes out as JSON null.
                        return ignore(c.setPagesEnvVars("acc1", "site", "production",
                                                        {{"API_KEY", "s3cr3t", true}, {"MODE", "fast", false}}, {"OLD"}));
                    },
                    "PATCH", "/site", "application/json",
                    R"({"deployment_configs":{"production":{"env_vars":{"API_KEY":{"type":"secret_text","value":"s3cr3t"},
                       "MODE":{"type":"plain_text","value":"fast"},"OLD":null}}}})"},
        RequestCase{"setNoEnvVarsSendsAnEmptyObject",
                    [](auto &c) { return ignore(c.setPagesEnvVars("acc1", "site", "preview", {}, {})); }, "PATCH", "/site",
                    "application/json", R"({"deployment_configs":{"preview":{"env_vars":{}}}})"}),
    [](const auto &info) { return std::string(info.param.label); });

// Percent-encoding can't protect these names: dots are unreserved characters and stay as they are,
// and an empty name leaves nothing to encode. URL resolution then removes dot segments, so a
// DELETE on site/domains/.. would address the project site itself.
TEST_F(PagesEndpoints, aNameThatWouldLeaveItsSegmentIsRefusedBeforeSending)
{
    for (const QString &name : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        server.clearRequests();
        // The status is 0 because no reply exists to take one from.
        const auto invalid = [](std::exception_ptr e) { expectAPIError(e, APIError::Kind::invalidURL, 0, "Invalid URL"); };
        invalid(failureOf(client.listPagesDeployments("acc1", name)));
        invalid(failureOf(client.listPagesDomains("acc1", name)));
        // Here the bad value stands in the deployment's place instead of the project's. Across
        // these calls both positions in the path are covered.
        invalid(failureOf(client.retryPagesDeployment("acc1", "site", name)));
        invalid(failureOf(client.rollbackPagesDeployment("acc1", name, "d1")));
        invalid(failureOf(client.deletePagesDeployment("acc1", "site", name)));
        invalid(failureOf(client.addPagesDomain("acc1", name, "a.com")));
        invalid(failureOf(client.deletePagesDomain("acc1", "site", name)));
        invalid(failureOf(client.setPagesEnvVars("acc1", name, "production", {}, {})));
        // Counted after all eight calls. Zero shows that the error comes from the client's own
        // check and not from an answer of the server.
        EXPECT_EQ(server.requestCount(), 0) << name.toStdString();
    }
}

// ---- Outcomes ---------------------------------------------------------------------------------------

struct OutcomeCase
{
    const char *label;
    // Takes the deployment id as an argument because SetUp obtains it anew for each test, when the
    // table's rows already exist.
    std::function<QCoro::Task<void>(const CloudflareAPIClient &, const QString &deployment)> call;
    QByteArray method;
    QString path; // regex of the faulted request
    Fault fault;
    // When this is empty, the status and message of the row aren't looked at.
    std::optional<APIError::Kind> kind; // none: success
    // Stays 0 for an apiError, which is read from the envelope of a 2xx reply; an httpError
    // carries the reply's own status.
    int status = 0;
    QString message;
};

// Drops the result like ignore above, but lets an exception through, since here the failure is
// what gets checked.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

class PagesOutcomes : public PagesEndpoints, public ::testing::WithParamInterface<OutcomeCase>
{
};

// Injects the row's fault for the matching method and path, runs the operation and compares how it
// ended.
TEST_P(PagesOutcomes, readTheAnswerByTheOperationsRule)
{
    const OutcomeCase &c = GetParam();
    server.injectFault(c.method, QRegularExpression(c.path), c.fault);
    // Holds the exception the call ended with, or null when it succeeded, which the check for
    // success rows relies on.
    const std::exception_ptr error = failureOf(c.call(client, deployment));
    if (!c.kind) {
        EXPECT_FALSE(error);
        return;
    }
    expectAPIError(error, *c.kind, c.status, c.message);
}

const QString projects = QStringLiteral("/accounts/acc1/pages/projects");
const QString deployments = QStringLiteral("/accounts/acc1/pages/projects/site/deployments");
const QString domains = QStringLiteral("/accounts/acc1/pages/projects/site/domains");
// Matches any id as long as it is one path segment, because the real one is known only at run
// time. The retry and rollback rows append their action to it.
const QString oneDeployment = QStringLiteral("/accounts/acc1/pages/projects/site/deployments/[^/]+");

// These callables share the signature of OutcomeCase::call, so rows can name them. Those that need
// no deployment leave the second parameter unnamed.
auto listProjects = [](auto &c, auto) { return discard(c.listPagesProjects("acc1")); };
auto listDeployments = [](auto &c, auto) { return discard(c.listPagesDeployments("acc1", "site")); };
auto listDomains = [](auto &c, auto) { return discard(c.listPagesDomains("acc1", "site")); };
auto retry = [](auto &c, auto d) { return discard(c.retryPagesDeployment("acc1", "site", d)); };
auto rollback = [](auto &c, auto d) { return discard(c.rollbackPagesDeployment("acc1", "site", d)); };
// The two deletes and setVars already return a task without a value, so they need no discard.
auto deleteDeployment = [](auto &c, auto d) { return c.deletePagesDeployment("acc1", "site", d); };
// Adds a domain that SetUp hasn't added, whereas deleteDomain below removes the one it has.
auto addDomain = [](auto &c, auto) { return discard(c.addPagesDomain("acc1", "site", "b.com")); };
auto deleteDomain = [](auto &c, auto) { return c.deletePagesDomain("acc1", "site", "a.com"); };
auto setVars = [](auto &c, auto) { return c.setPagesEnvVars("acc1", "site", "production", {{"A", "1", false}}, {}); };

constexpr auto api = APIError::Kind::apiError;
constexpr auto http = APIError::Kind::httpError;
// Two messages show how several are put together: the rows expect "first, second".
const Fault twoErrors = Fault::successFalse({{1, "first"}, {2, "second"}});
// The errors list is present but empty. It must read like an envelope with no usable error, so the
// operation's own text is used instead of an empty message.
const Fault emptyErrors = Fault::raw(200, R"({"success":false,"errors":[],"messages":[],"result":null})");

// The rows spell out the rules. A status outside 2xx gives an httpError, and a 2xx envelope with
// success false gives an apiError. The message comes from the envelope's errors or, without any,
// from a fixed text of the operation. A missing result is an empty deployment list but a failure
// for retry, even when success is true, since retry has a deployment to return. A delete accepts a
// 2xx reply that is empty or not JSON, yet still fails when an envelope says false.
INSTANTIATE_TEST_SUITE_P(
    Table, PagesOutcomes,
    ::testing::Values(
        OutcomeCase{"projectsSuccessFalseWithoutErrors", listProjects, "GET", projects,
                    Fault::successFalseWithoutErrors(), api, 0, "Failed to list Pages projects"},
        OutcomeCase{"projectsSuccessFalseEmptyErrors", listProjects, "GET", projects, emptyErrors, api, 0,
                    "Failed to list Pages projects"},
        OutcomeCase{"projectsSuccessFalseTwoErrors", listProjects, "GET", projects, twoErrors, api, 0, "first, second"},
        OutcomeCase{"projects500WithoutBody", listProjects, "GET", projects, Fault::raw(500, ""), http, 500,
                    "Failed to list Pages projects"},
        OutcomeCase{"deploymentsSuccessFalseSaysTheErrors", listDeployments, "GET", deployments, twoErrors, api, 0,
                    "first, second"},
        OutcomeCase{"deploymentsSuccessFalseEmptyErrors", listDeployments, "GET", deployments, emptyErrors, api, 0,
                    "Failed to list deployments"},
        OutcomeCase{"deploymentsAbsentResultIsEmpty", listDeployments, "GET", deployments,
                    Fault::raw(200, R"({"success":true,"errors":[],"messages":[]})"), std::nullopt, 0, ""},
        OutcomeCase{"domainsSuccessFalseSaysTheErrors", listDomains, "GET", domains, twoErrors, api, 0,
                    "first, second"},
        OutcomeCase{"domains403Envelope", listDomains, "GET", domains, Fault::error(403, 10000, "Authentication error"),
                    http, 403, "Authentication error"},
        OutcomeCase{"retryNullResult", retry, "POST", oneDeployment + "/retry",
                    Fault::raw(200, R"({"success":true,"errors":[],"messages":[],"result":null})"), api, 0,
                    "Failed to retry deployment"},
        OutcomeCase{"retryNullResultWithErrors", retry, "POST", oneDeployment + "/retry",
                    Fault::raw(200, R"({"success":true,"errors":[{"code":1,"message":"busy"}],"result":null})"), api, 0,
                    "busy"},
        OutcomeCase{"retry500Html", retry, "POST", oneDeployment + "/retry", Fault::html(500), http, 500,
                    "Failed to retry deployment"},
        OutcomeCase{"rollback400", rollback, "POST", oneDeployment + "/rollback", Fault::error(400, 8000022, "Not allowed"),
                    http, 400, "Not allowed"},
        OutcomeCase{"rollbackEmpty502", rollback, "POST", oneDeployment + "/rollback", Fault::raw(502, ""), http, 502,
                    "Failed to rollback deployment"},
        OutcomeCase{"delete404Envelope", deleteDeployment, "DELETE", oneDeployment,
                    Fault::error(404, 8000009, "No such deployment"), http, 404, "No such deployment"},
        OutcomeCase{"delete404Empty", deleteDeployment, "DELETE", oneDeployment, Fault::raw(404, ""), http, 404,
                    "Failed to delete deployment"},
        OutcomeCase{"delete404NotJson", deleteDeployment, "DELETE", oneDeployment, Fault::raw(404, "gone", "text/plain"),
                    http, 404, "Failed to delete deployment"},
        OutcomeCase{"delete2xxEmptyIsSuccess", deleteDeployment, "DELETE", oneDeployment, Fault::raw(200, ""),
                    std::nullopt, 0, ""},
        OutcomeCase{"delete2xxNotJsonIsSuccess", deleteDeployment, "DELETE", oneDeployment,
                    Fault::raw(204, "", "text/plain"), std::nullopt, 0, ""},
        OutcomeCase{"delete2xxEnvelopeFalseFails", deleteDeployment, "DELETE", oneDeployment, twoErrors, api, 0,
                    "first, second"},
        OutcomeCase{"delete2xxEnvelopeFalseWithoutErrors", deleteDeployment, "DELETE", oneDeployment,
                    Fault::successFalseWithoutErrors(), api, 0, "Failed to delete deployment"},
        OutcomeCase{"addDomain409", addDomain, "POST", domains, Fault::error(409, 8000018, "Already added"), http, 409,
                    "Already added"},
        OutcomeCase{"addDomainSuccessFalse", addDomain, "POST", domains, Fault::successFalseWithoutErrors(), api, 0,
                    "Failed to add domain"},
        OutcomeCase{"deleteDomain2xxEmptyErrorsFalse", deleteDomain, "DELETE", domains + "/a.com", emptyErrors, api, 0,
                    "Failed to delete domain"},
        OutcomeCase{"deleteDomain500", deleteDomain, "DELETE", domains + "/a.com", Fault::raw(500, "oops", "text/plain"),
                    http, 500, "Failed to delete domain"},
        OutcomeCase{"setVars2xxEnvelopeFalse", setVars, "PATCH", "/accounts/acc1/pages/projects/site",
                    Fault::successFalse({{8000000, "Bad env"}}), api, 0, "Bad env"},
        OutcomeCase{"setVars500", setVars, "PATCH", "/accounts/acc1/pages/projects/site", Fault::raw(500, ""), http, 500,
                    "Failed to update environment variables"}),
    [](const auto &info) { return std::string(info.param.label); });

// An answer that is valid JSON but lacks a required key is neither an API nor an HTTP error, and
// must not pass as an empty list.
TEST_F(PagesEndpoints, anUndecodableAnswerFailsWithTheDecodingError)
{
    // The list is there but the success key is missing, and that alone makes decoding fail.
    server.injectFault("GET", "/accounts/acc1/pages/projects", Fault::raw(200, R"({"result":[]})"));
    EXPECT_TRUE(failsWith<DecodingError>(failureOf(client.listPagesProjects("acc1"))));
    // The only domain has a status but no name, which fails the whole list.
    server.injectFault("GET", "/accounts/acc1/pages/projects/site/domains",
                       Fault::raw(200, R"({"success":true,"result":[{"status":"active"}]})"));
    EXPECT_TRUE(failsWith<DecodingError>(failureOf(client.listPagesDomains("acc1", "site"))));
}

// The rate limit is read through a static function of the client, so it outlasts a single call and
// can be compared before and after the second one.
TEST_F(PagesEndpoints, aFailedReplyStillStoresItsRateLimitAndAReplyWithoutOneKeepsIt)
{
    server.setRateLimit(500, 40);
    server.injectFault("DELETE", QRegularExpression(".*/deployments/.*"), Fault::raw(503, ""));
    EXPECT_TRUE(failureOf(client.deletePagesDeployment(account, "site", deployment)));
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(CloudflareAPIClient::currentRateLimit());
    const auto stored = CloudflareAPIClient::currentRateLimit()->remaining;
    // Compared with what the fake reports and not with a fixed number, so the test doesn't depend
    // on how the fake counts requests.
    EXPECT_EQ(stored, server.rateLimitRemaining());
    Fault bare = Fault::raw(200, "");
    // Both headers are taken away, so this reply says nothing about the limit. Its empty 200 body
    // still counts as success for a delete, so runSync doesn't throw.
    bare.removeHeaders = {"Ratelimit", "Ratelimit-Policy"};
    server.injectFault("DELETE", QRegularExpression(".*/domains/.*"), bare);
    runSync(client.deletePagesDomain(account, "site", "a.com"));
    // A reply without the headers must neither clear the stored value nor change it.
    EXPECT_EQ(CloudflareAPIClient::currentRateLimit()->remaining, stored);
}

// ---- Results and paging -----------------------------------------------------------------------------

TEST_F(PagesEndpoints, listingsReadEveryPageTheAnswerAnnounces)
{
    // With site from SetUp there are five projects, so pages of two give 2 + 2 + 1 and three
    // requests. The first carries no page parameter; the following ones ask for page=2 and page=3.
    pages->projectsPerPage = 2;
    for (const char *name : {"b", "c", "d", "e"})
        pages->addProject(account, name);
    // The listing's own requests must be the only ones recorded, as the whole list of targets is
    // compared below.
    server.clearRequests();
    const QList<PagesProject> all = runSync(client.listPagesProjects(account));
    QStringList names;
    for (const auto &p : all)
        names << p.name;
    EXPECT_EQ(names, (QStringList{"site", "b", "c", "d", "e"}));
    QList<QByteArray> targets;
    for (const auto &r : server.requests())
        targets << r.target;
    EXPECT_EQ(targets, (QList<QByteArray>{"/client/v4/accounts/acc1/pages/projects",
                                          "/client/v4/accounts/acc1/pages/projects?page=2",
                                          "/client/v4/accounts/acc1/pages/projects?page=3"}));

    // SetUp's deployment and the one added next make two, so one per page needs two requests.
    pages->deploymentsPerPage = 1;
    pages->addDeployment(account, "site", "preview", "failure");
    server.clearRequests();
    EXPECT_EQ(runSync(client.listPagesDeployments(account, "site")).size(), 2);
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.lastRequest().rawQuery, QByteArray("page=2"));
}

// A server answering more than the page it states keeps that page, so the next page's items are listed once.
TEST_F(PagesEndpoints, anAnswerPastItsStatedPageKeepsThatPage)
{
    // Makes the fake put more items into an answer than its stated page size. Those extra items
    // appear again on the next page, so a client that kept them would list them twice.
    server.setOverfill(2);
    pages->deploymentsPerPage = 2;
    pages->domainsPerPage = 2;
    // Adds four of each to the one from SetUp, so five are expected, on pages of 2, 2 and 1.
    for (int i = 0; i < 4; ++i) {
        pages->addDeployment(account, "site", "preview", "success");
        pages->addDomain(account, "site", QStringLiteral("d%1.com").arg(i));
    }
    QStringList ids;
    for (const auto &d : runSync(client.listPagesDeployments(account, "site")))
        ids << d.id;
    // The plain count would reveal a missing deployment and the set a repeated one; neither check
    // is enough alone.
    EXPECT_EQ(ids.size(), 5);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 5) << ids.join(", ").toStdString();
    // Hides the path string of the same name declared above for the outcome table.
    QStringList domains;
    for (const auto &d : runSync(client.listPagesDomains(account, "site")))
        domains << d.name;
    EXPECT_EQ(domains, (QStringList{"a.com", "d0.com", "d1.com", "d2.com", "d3.com"}));
}

TEST_F(PagesEndpoints, changesReturnWhatTheAnswerHolds)
{
    // A retry makes a new deployment with its own id and leaves the old one in place. The fake
    // puts the new one first.
    const PagesDeployment retried = runSync(client.retryPagesDeployment(account, "site", deployment));
    EXPECT_NE(retried.id, deployment);
    EXPECT_EQ(pages->project(account, "site")->deployments.first().id, retried.id);
    // Orange stands for a deployment that is still queued or running.
    EXPECT_EQ(retried.statusColorName(), "orange");

    // The answer holds the name in lower case, so the returned record must come from the answer
    // and not from the argument.
    const PagesDomain added = runSync(client.addPagesDomain(account, "site", "Shop.Example.com"));
    EXPECT_EQ(added, (PagesDomain{"shop.example.com", "initializing"}));

    // These three return nothing, so their effect is read from the fake's own records. The domains
    // go from a.com plus the new one down to one, and the deployments from the original plus the
    // retry down to one.
    runSync(client.deletePagesDomain(account, "site", "a.com"));
    runSync(client.deletePagesDeployment(account, "site", deployment));
    runSync(client.setPagesEnvVars(account, "site", "preview", {{"X", "1", false}}, {}));
    const auto *p = pages->project(account, "site");
    EXPECT_EQ(p->domains.size(), 1);
    EXPECT_EQ(p->deployments.size(), 1);
    EXPECT_EQ(p->envVars.value("preview").value("X"), (QJsonObject{{"type", "plain_text"}, {"value", "1"}}));
}

// Every Pages route of the fake answers in the reference's documented shape.
TEST_F(PagesEndpoints, fakeRoutesAnswerInTheDocumentedShape)
{
    // The requests bypass the client so that the raw reply body can be checked.
    HttpSession session{5s, 10s};
    const QByteArray p = "/accounts/acc1/pages/projects";
    const QByteArray d = p + "/site/deployments/" + deployment.toLatin1();
    // The order matters: b.com is added before it is deleted, and the deployment goes last because
    // retry and rollback name it.
    const struct
    {
        QByteArray method, path, body;
    } cases[] = {
        {"GET", p, {}},
        {"GET", p + "/site/deployments", {}},
        {"GET", p + "/site/domains", {}},
        {"POST", d + "/retry", {}},
        {"POST", d + "/rollback", {}},
        {"POST", p + "/site/domains", R"({"name":"b.com"})"},
        {"DELETE", p + "/site/domains/b.com", {}},
        {"PATCH", p + "/site", R"({"deployment_configs":{"production":{"env_vars":{"A":{"type":"plain_text","value":"1"}}}}})"},
        {"DELETE", d, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.method + " " + c.path).toStdString());
        // The address is already encoded, and strict mode refuses a malformed one instead of
        // repairing it.
        QNetworkRequest request(QUrl::fromEncoded(server.baseURL().toEncoded() + c.path, QUrl::StrictMode));
        request.setRawHeader("Authorization", "Bearer test-token");
        if (!c.body.isEmpty())
            request.setRawHeader("Content-Type", "application/json");
        const HttpResponse r = runSync(session.send(request, c.method, c.body));
        // Fatal, since later rows build on what earlier ones changed.
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        EXPECT_TRUE(body.value("success").toBool());
        // Checks the body against the contract for this method and path; each text returned is one
        // mismatch.
        const QStringList errors = ApiContract::checkResponse(c.method, server.lastRequest().path, body);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
}

} // namespace
