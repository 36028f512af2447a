#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class QTcpSocket;
class FakeKVStore;
class FakeR2Store;
struct HostileOptions;
struct HostileSeeded;
struct HostileStores;

// An in-process stand-in for the Cloudflare API v4 on 127.0.0.1 (hand-made HTTP/1.1, keep-alive).
//
// It keeps a small store (user, accounts, zones, DNS records, zone settings) and serves the REST and
// GraphQL endpoints the app uses with the real envelope, paging and rate-limit headers. Tests read the
// request log, change the store directly, inject faults per method and path, and add routes of their own.
//
// Paths given to faults and routes are relative to "/client/v4" and matched against the path as sent
// (still percent-encoded, no query). Built-in routes decode each segment before looking ids up.
//
// Every request is first held to the API's contract (support/ApiContract.h: the documented path, method,
// query parameters and body). A request that breaks it gets 400 with code 1001 (a parameter or body field)
// or 7003 (no such route) and is recorded as a contract violation, which fails the running test (see
// support/TestMain.cpp) unless the test said `expectContractViolations()`. Endpoints the reference lacks
// are listed in support/ApiContract.cpp.
//
// Paging as the real API: GET /zones and GET /accounts serve 20 a page by default, per_page 5..50;
// GET /zones/<id>/dns_records serves 100 by default, at most 5,000 a page. A page past the end is empty;
// total_pages is 0 when nothing matches. GET /zones reads "name" with the operators equal (default),
// not_equal, starts_with, ends_with and contains ("name=contains:shop"), plus "account.id", "account.name",
// "status", "order" and "direction". GET dns_records reads type, name(.exact/.contains/.startswith/.endswith),
// content(.exact/...), proxied, comment(.present/.absent/.contains), search and match=any|all.
//
// A faulted answer with a replaced body (or a stall or a drop) changes nothing in the store; a delayed one
// has already changed it. Qt's network stack resends a request once on a fresh connection when a kept-alive
// connection closes before any byte came back: inject `Fault::dropped()` with times -1 (or 2) to see it fail.
class FakeCloudflareServer : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // One request as it arrived.
    struct Request
    {
        int index = 0;           // position in the log
        int connection = 0;      // 1-based TCP connection number (keep-alive shows as repeats)
        QByteArray requestLine;  // e.g. "GET /client/v4/zones?page=1 HTTP/1.1"
        QByteArray method;
        QByteArray target;       // raw request target: path and query as sent
        QByteArray rawPath;      // path as sent, with "/client/v4"
        QByteArray path;         // path as sent, relative to "/client/v4" (what faults and routes match)
        QByteArray rawQuery;     // query as sent, without "?"
        Headers headers;         // names in their original case, in order
        QByteArray body;
        QStringList segments;    // decoded segments of `path`, e.g. {"zones", "a/b", "dns_records"}
        QList<QPair<QString, QString>> query; // decoded query items in order ("+" reads as a space)
        QStringList captures;    // regex captures for custom routes (decoded)
        int status = 0;          // status answered (0 while pending, -1 stalled, -2 dropped)

        QByteArray header(const QByteArray &name) const; // case-insensitive; first occurrence
        bool hasHeader(const QByteArray &name) const;
        int headerCount(const QByteArray &name) const;
        QString queryValue(const QString &name) const; // first occurrence, decoded
        bool hasQuery(const QString &name) const;
        QStringList queryNames() const;                // in order as sent
        QJsonObject json() const;                      // body parsed as an object (empty when not one)
    };

    // What a route answers.
    struct Response
    {
        int status = 200;
        Headers headers; // added to the defaults; a same-named header replaces the default one
        QByteArray body;
        QByteArray contentType = "application/json";
    };

    // A fault replaces or changes the next answers of matching requests.
    struct Fault
    {
        int status = 0;                   // 0: keep the normal answer's status
        std::optional<QByteArray> body;   // replaces the normal body
        QByteArray contentType;           // empty: keep
        Headers headers;                  // added; same name replaces (case-insensitive)
        QList<QByteArray> removeHeaders;  // removed from the answer (e.g. "Ratelimit")
        int delayMs = 0;                  // answer after this delay
        bool onRelease = false;           // answer when the test releases it (releaseHeld)
        bool stall = false;               // never answer (the connection stays open)
        bool drop = false;                // close the connection without an answer
        bool carriedOut = false;          // with drop, stall or a replaced body: the request is carried out first
                                          // (the store changes)
        bool truncate = false;            // send the headers and half the body, then stall
        bool cutBody = false;             // the normal answer (the store changes) with only half its body
        bool cutConnection = false;       // with cutBody: the whole body's Content-Length, half of it, then close

        static Fault error(int status, int code, const QString &message);           // standard error envelope
        static Fault errors(int status, const QList<QPair<int, QString>> &errors);  // several errors
        static Fault html(int status);                                               // an HTML error page
        static Fault raw(int status, const QByteArray &body, const QByteArray &contentType = "application/json");
        static Fault successFalse(const QList<QPair<int, QString>> &errors);         // 200, success false, errors
        static Fault successFalseWithoutErrors();                                    // 200, success false, no "errors"
        static Fault malformedJson(int status = 200);
        static Fault arrayBody(int status);                                          // a JSON array of errors
        static Fault rateLimited(int retryAfterSeconds = 30);                        // 429 with r=0 and Retry-After
        static Fault delay(int ms);                                                  // normal answer, late
        static Fault held();                                                         // normal answer, on release
        static Fault stalled();
        static Fault dropped();
        static Fault carriedOutThenDropped();                                        // done, then closed before any status
        static Fault carriedOutThenStalled();                                        // done, then never answered
        static Fault carriedOutThenGateway(int status = 502);                        // done, then a gateway's HTML page
        static Fault truncated();                                                    // half an answer, then silence
        static Fault cutShort();                                                     // done, but half a body
        static Fault cutMidBody();                                                   // done, the connection cut mid-body
        static Fault withHeaders(const Headers &headers);                            // normal answer, extra headers
    };

    using Handler = std::function<Response(const Request &)>;

    // Stands between the requests and the answers (the hostile account's transforms and kept answers,
    // FakeCloudflareServerHostile.h). Runs on the server's thread.
    class Filter
    {
    public:
        virtual ~Filter() = default;
        // A request's target (path and query as sent) and body as they arrive, before anything reads them.
        virtual void arrived(QByteArray &target, QByteArray &body) { (void)target, (void)body; }
        // An answer given without asking the store (a kept one), or none.
        virtual std::optional<Response> kept(const Request &request) { (void)request; return std::nullopt; }
        // The store's answer, before faults change it.
        virtual void answering(const Request &request, Response &response) { (void)request, (void)response; }
        // In place of `answering`, work too slow for the thread the server shares with the program it serves:
        // the job runs on a thread of the server's own (two answers at a time), and what it returns is applied
        // to the answer back on the server's thread. None: `answering` is called.
        using Apply = std::function<void(Response &)>;
        virtual std::function<Apply()> answeringAside(const Request &request, const Response &response)
        {
            (void)request, (void)response;
            return {};
        }
    };
    void setFilter(std::shared_ptr<Filter> filter) { m_filter = std::move(filter); }
    // The answer to `method` `target` (relative to "/client/v4", with its query), built now as the network would
    // get it and handed to the filter: how a test builds a slow answer before its client's clock runs.
    Response answerNow(const QByteArray &method, const QByteArray &target);

    struct User
    {
        QString id = "7c5dae5552338874e5053f2534d2767a";
        QString email = "user@example.com";
        QString firstName = "Sam";
        QString lastName = "Rivera";
        QString username = "samrivera";
    };

    struct Account
    {
        QString id;
        QString name;
        QString type = "standard";
        QString createdOn;
    };

    struct Zone
    {
        QString id;
        QString name;
        QString status = "active"; // initializing, pending, active, moved
        QString type = "full";     // full, partial, secondary
        bool paused = false;
        qint64 developmentMode = 0; // seconds left; 0 when off
        QString accountId;
        QString accountName;
        QString planId = "0feeeeeeeeeeeeeeeeeeeeeeeeeeeeee";
        QString planName = "Free Website";
        double planPrice = 0;
        QString planCurrency = "USD";
        QString planFrequency = "";
        QStringList nameServers;
        QStringList originalNameServers;
        QString originalRegistrar;
        QString originalDnshost;
        QString verificationKey;
        QString createdOn;
        QString modifiedOn;
        QString activatedOn; // empty: null
        QJsonObject extra;        // keys merged into the JSON last (override or add)
        QStringList removedKeys;  // keys left out of the JSON

        QJsonObject toJson() const;
    };

    struct Record
    {
        QString id;
        QString zoneId;
        QString zoneName;
        QString type;
        QString name;
        QString content;
        qint64 ttl = 1;
        std::optional<qint64> priority;
        bool proxied = false;
        bool locked = false;
        std::optional<QString> comment;
        QStringList tags;
        QJsonObject data; // SRV/CAA components when given
        QString createdOn;
        QString modifiedOn;
        QJsonObject extra;
        QStringList removedKeys;

        bool proxiable() const;
        QJsonObject toJson() const;
    };

    struct Analytics
    {
        qint64 requests = 0;
        qint64 bytes = 0;
        qint64 visits = 0;
    };

    explicit FakeCloudflareServer(QObject *parent = nullptr); // listens at once on an ephemeral port
    ~FakeCloudflareServer() override;

    bool listen(quint16 port = 0); // re-listens (closing the current port)
    quint16 port() const;
    QUrl baseURL() const; // http://127.0.0.1:<port>/client/v4

    // ---- Store -----------------------------------------------------------------------------------
    User &user() { return m_user; }
    void refuseToken(const QString &token);         // this token gets the invalid-token answers
    void setTokenStatus(const QString &status);     // what /user/tokens/verify reports for accepted tokens

    Account &addAccount(const QString &name, const QString &id = {});
    QList<Account> accounts() const;
    Account *account(const QString &id);

    // A zone with the usual defaults (name servers, plan, dates, default settings). The account is the
    // first one when none is given (one is made when there is none).
    Zone &addZone(const QString &name, const QString &accountId = {}, const QString &status = "active",
                  const QString &id = {}); // a generated 32-hex id when empty
    Zone *zone(const QString &id); // stays valid until that zone is deleted
    Zone *zoneByName(const QString &name);
    QList<Zone> zones() const;
    bool removeZone(const QString &id);
    QList<Zone *> addZones(int count, const QString &accountId = {}, const QString &namePrefix = "site");

    // Records: a relative name or "@" is qualified with the zone name, as the API does.
    Record &addRecord(const QString &zoneId, const QString &type, const QString &name, const QString &content,
                      qint64 ttl = 1, bool proxied = false, std::optional<qint64> priority = std::nullopt);
    Record &addRecord(const QString &zoneId, Record record); // id and zone fields filled in when empty
    Record *record(const QString &zoneId, const QString &recordId);
    QList<Record> records(const QString &zoneId) const;
    void addGeneratedRecords(const QString &zoneId, int count); // A records host-<n>.<zone>

    QJsonValue setting(const QString &zoneId, const QString &name) const;
    void setSetting(const QString &zoneId, const QString &name, const QJsonValue &value, bool editable = true);

    void setZoneAnalytics(const QString &zoneId, Analytics analytics); // per 24 hours
    Analytics zoneAnalytics(const QString &zoneId) const;

    void seedDemo(); // 2 accounts, 6 zones, a dozen records each
    // An account whose every shown text and name is hostile (FakeCloudflareServerHostile.h): fills this
    // server's stores and those of `stores`, pads every listing past its page and writes lone surrogates.
    HostileSeeded seedHostile(const HostileStores &stores, const HostileOptions &options);

    // Every listing serves this many items more than its page asked for (the page size it names stays the
    // one asked for), as a hostile server might; 0 (the default) serves pages as the API does.
    void setOverfill(int extra) { m_overfill = extra; }
    int overfill() const { return m_overfill; }
    // Answers write U+E000 as the JSON escape of a lone surrogate (\ud800), which no QString serialises.
    void setLoneSurrogateEscapes(bool on) { m_loneSurrogateEscapes = on; }
    static constexpr char16_t loneSurrogateMark = 0xE000;

    // Workers KV namespaces, keys and values (FakeCloudflareServerKV.cpp).
    FakeKVStore &kv();
    // R2 buckets and objects (FakeCloudflareServerR2.cpp).
    FakeR2Store &r2();

    // A pending zone becomes active on its next activation check (off by default).
    void setActivateOnCheck(bool on) { m_activateOnCheck = on; }
    // The API allows one activation check per zone every 5 minutes; 0 (the default here) turns it off.
    void setActivationCheckCooldown(int seconds) { m_activationCooldownSeconds = seconds; }

    // ---- Rate limit ------------------------------------------------------------------------------
    // Every answer carries `Ratelimit: "default";r=<left>;t=<secs>` and `Ratelimit-Policy: "default";q=<q>;w=<w>`.
    // Each request uses one unit; at 0 the API answers 429 with Retry-After until the window ends.
    void setRateLimit(int remaining, int resetSeconds); // starts a new window with these figures
    void setRateLimitPolicy(int quota, int windowSeconds);
    void setRateLimitHeaders(bool on) { m_rateHeaders = on; }
    void setRateLimitEnforced(bool on) { m_rateEnforced = on; }
    int rateLimitRemaining() const;
    // The rate window's (and the activation cooldown's) time source; none: real time. A test gives the
    // same fast clock as the app's request budget, so that a window of minutes passes in moments.
    void setClock(const Clock *clock);

    // ---- Faults and routes -----------------------------------------------------------------------
    // `times` answers are affected; -1 = every one until cleared. Method "" or "*" matches any method.
    void injectFault(const QByteArray &method, const QString &path, const Fault &fault, int times = 1);
    void injectFault(const QByteArray &method, const QRegularExpression &path, const Fault &fault, int times = 1);
    void clearFaults();
    // Gives every answer a `Fault::held()` holds now, as the test's word that the moment to watch has passed.
    void releaseHeld();
    // Carries out the logged request `index` now, as a server still acting on a change whose answer was given
    // up on (a stall, a gateway's error) does; its answer goes nowhere.
    void carryOut(int index);
    // From now on the app's time limit passes for each request this server stalls, once it holds it: on the
    // test's word, not the wall clock, so on a slow machine no limit passes before the request left, and no
    // read or rollback of the test runs into a shortened limit.
    void passTimeLimitOfStalledRequests();
    // A route of the test's own, tried before the built-in ones (after the auth check). The regex must match
    // the whole path (relative, as sent); its captures reach the handler decoded in `Request::captures`.
    void route(const QByteArray &method, const QString &pathRegex, Handler handler);
    void setAuthRequired(bool on) { m_authRequired = on; }

    // ---- Contract ----------------------------------------------------------------------------------
    // Only for tests of the check itself: violations of this server no longer fail the running test.
    void expectContractViolations(bool on = true) { m_expectViolations = on; }
    QStringList contractViolations() const { return m_violations; } // every one so far, in order

    // Helpers for routes: the standard envelopes.
    static Response ok(const QJsonValue &result, const QJsonObject &resultInfo = {});
    static Response error(int status, int code, const QString &message);
    // A page of `all` by the request's page/per_page (400 when per_page is outside [minPerPage, maxPerPage]).
    // `servedCap` (when above 0) serves fewer items than an allowed `per_page` asks for, as the API may.
    static Response page(const Request &request, const QJsonArray &all, int defaultPerPage = 20,
                         int maxPerPage = 50, int minPerPage = 1, int servedCap = 0);

    // ---- Request log -----------------------------------------------------------------------------
    QList<Request> requests() const { return m_log; }
    QList<Request> requests(const QByteArray &method, const QString &pathRegex) const;
    Request lastRequest() const { return m_log.isEmpty() ? Request{} : m_log.last(); }
    int requestCount() const { return m_log.size(); }
    void clearRequests() { m_log.clear(); }
    int connectionCount() const { return m_connections; }

Q_SIGNALS:
    void requestReceived(int index); // logged, not yet answered
    void requestAnswered(int index); // status known (also for stalls and drops)
    void contractViolated(const QString &text); // also for servers that expect violations

private:
    struct Connection
    {
        int number = 0;
        QByteArray buffer;
        bool busy = false;  // an answer is pending (delay); later requests wait
        bool dead = false;  // stalled or dropped: nothing more is read
    };
    struct FaultRule
    {
        QByteArray method;
        QRegularExpression path;
        Fault fault;
        int times = 1;
    };
    struct Route
    {
        QByteArray method;
        QRegularExpression path;
        Handler handler;
    };
    struct ZoneSetting
    {
        QJsonValue value;
        bool editable = true;
        QString modifiedOn;
    };

    void onNewConnection();
    void processBuffer(QTcpSocket *socket);
    static void parseTarget(Request &request); // fills the path, segments and query from the target
    void handle(QTcpSocket *socket, Request request);
    void send(QTcpSocket *socket, const Request &request, const Response &response, const std::optional<Fault> &fault,
              bool keepAlive);
    Response dispatch(Request &request);
    Response builtIn(const Request &request);
    std::optional<Response> authCheck(const Request &request) const;
    std::optional<Response> contractCheck(const Request &request);
    void writeResponse(QTcpSocket *socket, const Request &request, Response response, const Fault *fault,
                       bool keepAlive);
    Headers rateHeaders(bool limited);
    void refreshRateWindow();
    qint64 clockMs() const;
    static qint64 monotonicMs(const Clock &clock);

    // Endpoint handlers.
    Response getUser();
    Response verifyToken(const Request &request);
    Response listAccounts(const Request &request);
    Response listZones(const Request &request);
    Response getZone(const QString &id);
    Response createZone(const Request &request);
    Response deleteZone(const QString &id);
    Response activationCheck(const QString &id);
    Response purgeCache(const Request &request, const QString &id);
    Response listSettings(const QString &zoneId);
    Response getSetting(const QString &zoneId, const QString &name);
    Response patchSetting(const Request &request, const QString &zoneId, const QString &name);
    Response listRecords(const Request &request, const QString &zoneId);
    Response getRecord(const QString &zoneId, const QString &recordId);
    Response writeRecord(const Request &request, const QString &zoneId, const QString &recordId, bool replace);
    Response deleteRecord(const QString &zoneId, const QString &recordId);
    Response graphql(const Request &request);
    std::optional<Response> handleKV(const Request &request); // nothing when the path is not a KV one
    std::optional<Response> handleR2(const Request &request); // nothing when the path is not an R2 one

    QString newId(const QByteArray &kind);
    QString qualify(const QString &name, const QString &zoneName) const;
    void addDefaultSettings(const QString &zoneId);
    static QString now();

    User m_user;
    QSet<QString> m_refusedTokens;
    QString m_tokenStatus = "active";
    QList<Account> m_accounts;
    std::vector<std::unique_ptr<Zone>> m_zones;
    std::map<QString, std::vector<std::unique_ptr<Record>>> m_records;
    QHash<QString, QMap<QString, ZoneSetting>> m_settings;
    QHash<QString, Analytics> m_analytics;
    QHash<QString, qint64> m_lastActivationCheck; // zone id -> ms on m_clock
    bool m_activateOnCheck = false;
    int m_overfill = 0;
    bool m_loneSurrogateEscapes = false;
    int m_activationCooldownSeconds = 0;
    quint64 m_idCounter = 0;

    int m_rateQuota = 1200;
    int m_rateWindow = 300;
    int m_rateRemaining = 1200;
    qint64 m_rateWindowEndsMs = 0;
    bool m_rateHeaders = true;
    bool m_rateEnforced = true;
    QElapsedTimer m_clock;
    const Clock *m_timeSource = nullptr;
    qint64 m_timeSourceStartMs = 0;

    QList<FaultRule> m_faults;
    QList<std::function<void()>> m_held; // answers kept until releaseHeld
    QList<Route> m_routes;
    bool m_authRequired = true;
    bool m_expectViolations = false;
    QStringList m_violations;

    std::shared_ptr<Filter> m_filter;
    std::shared_ptr<FakeKVStore> m_kv;
    std::shared_ptr<FakeR2Store> m_r2;

    QList<Request> m_log;
    int m_connections = 0;
    QHash<QTcpSocket *, Connection> m_connectionState;
    QTcpServer m_server; // its sockets go before the state above (see destructor too)
    QThreadPool m_aside; // declared last: a filter's job still running is waited for first
};
