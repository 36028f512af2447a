// Over 600 lines on purpose: the fake's transport, its routes and its faults share one server's state; its larger
// areas (KV, R2, Workers, tunnels, Pages, hostile answers) have files of their own.
#include "support/FakeCloudflareServer.h"

#include "models/HiddenCharacters.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"

#include "support/ApiContract.h"
#include "support/FakeCloudflareServerKV.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// parseTarget() cuts this prefix off, so routes, faults and the log's `path` see "/zones" for
// "/client/v4/zones". A target without it keeps its whole path and dispatch() answers it with 404.
constexpr const char *apiPrefix = "/client/v4";
// Applies while the blank line that ends the head has not come: more than 64 KiB buffered without
// it gets a 431 and the connection is closed.
constexpr qsizetype maxHeaderBytes = 64 * 1024;
// Compared with the declared Content-Length before the body is waited for, so an oversized upload
// is refused on its head alone.
constexpr qsizetype maxBodyBytes = 64 * 1024 * 1024;

// The reason phrase for the status line and for the HTML error page. A status not listed still
// gets a word, so the line keeps its three parts.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The body of a refusal: success is false, result is null and the errors keep the order they were
// given in. error(), contractCheck() and the Fault factories build on it.
QJsonObject errorEnvelope(const QList<QPair<int, QString>> &errors)
{
    QJsonArray list;
    for (const auto &e : errors)
        list.append(QJsonObject{{"code", e.first}, {"message", e.second}});
    return QJsonObject{{"success", false}, {"errors", list}, {"messages", QJsonArray()}, {"result", QJsonValue()}};
}

// For path segments, where '+' is an ordinary character and stays as it is; decodeQueryPart() is
// the one that turns it into a space.
QString decodeSegment(const QByteArray &segment)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(segment));
}

QString decodeQueryPart(QByteArray part)
{
    // Has to come before the percent-decoding, or an encoded plus would become a space as well:
    // "a+b%2Bc" reads as "a b+c".
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

// The API sends null rather than an empty string for an unset field, so an empty text stands for
// "not set" in the store.
QJsonValue nullable(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonValue nullableList(const QStringList &list)
{
    return list.isEmpty() ? QJsonValue() : QJsonValue(QJsonArray::fromStringList(list));
}

// Applies a test's changes to a finished object. Extra keys replace built ones of the same name,
// and removals come last, so a key that is in both `extra` and `removed` ends up absent.
QJsonObject finish(QJsonObject object, const QJsonObject &extra, const QStringList &removed)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    for (const QString &key : removed)
        object.remove(key);
    return object;
}

bool headerNameIs(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Replaces the value of the first header of that name, in any letter case, and otherwise appends.
// This lets writeResponse() layer its header sources without sending a name twice.
void setHeader(FakeCloudflareServer::Headers &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &h : headers) {
        if (headerNameIs(h.first, name)) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

// "contains:shop" and friends, as the zones list reads its "name" filter. No operator means equal.
bool matchesOperator(const QString &value, QString filter)
{
    static const QStringList ops{"equal", "not_equal", "starts_with", "ends_with", "contains"};
    QString op = "equal";
    const int colon = filter.indexOf(':');
    // The part before the colon counts as an operator only when it is one of the five.
    // "contains:shop" looks for "shop", while "foo:bar" is compared whole as an equal filter.
    if (colon > 0 && ops.contains(filter.left(colon))) {
        op = filter.left(colon);
        filter = filter.mid(colon + 1);
    }
    const auto cs = Qt::CaseInsensitive;
    if (op == "equal")
        return value.compare(filter, cs) == 0;
    if (op == "not_equal")
        return value.compare(filter, cs) != 0;
    if (op == "starts_with")
        return value.startsWith(filter, cs);
    if (op == "ends_with")
        return value.endsWith(filter, cs);
    // The remaining operator is "contains", the other four having returned above.
    return value.contains(filter, cs);
}

// Reads a JSON number as an integer without rounding: 300 and 300.0 give 300, while 300.5 and the
// string "300" give nothing. The bound is 2 to the power 53, past which a double no longer holds
// each whole number exactly.
std::optional<qint64> strictInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    return qint64(d);
}

// Gives nothing for text that is not a whole int, such as "", "12x" or a number too large for int.
// A negative number is returned as it is, and pageWindow() judges the range.
std::optional<int> pageParameter(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

// Name servers, default analytics and verification keys are derived from this, so changing it
// changes those figures for existing names and ids. The arithmetic is unsigned and wraps by
// definition.
quint32 stableHash(const QString &text)
{
    quint32 h = 2166136261u; // FNV-1a: the same figures on every run
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

// A refusal of a record's values as the API words it: a general message with the reason in its error_chain.
FakeCloudflareServer::Response dnsValidationError(const QString &reason)
{
    QJsonObject body = errorEnvelope({{1004, "DNS Validation Error"}});
    // QJsonArray and QJsonObject are values: the first error is copied out, extended and put back,
    // as changing the copy alone would not alter `body`.
    QJsonArray errors = body["errors"].toArray();
    QJsonObject first = errors[0].toObject();
    first.insert("error_chain", QJsonArray{QJsonObject{{"code", 9207}, {"message", reason}}});
    errors[0] = first;
    body["errors"] = errors;
    return FakeCloudflareServer::Response{400, {}, compact(body), "application/json"};
}

// The reason an SRV or CAA record's data cannot make the record, or nothing when it can.
std::optional<QString> dataFault(const QString &type, const QJsonObject &data)
{
    // True for a whole number from 0 to `max`. With max 65535, both 0 and 65535 pass, while 65536,
    // -1, 1.5 and "10" do not.
    const auto number = [&](const char *key, qint64 max) {
        const QJsonValue v = data.value(key);
        return v.isDouble() && v.toDouble() == std::floor(v.toDouble()) && v.toDouble() >= 0 && v.toDouble() <= max;
    };
    const auto text = [&](const char *key) {
        return data.value(key).isString() && !data.value(key).toString().isEmpty();
    };
    if (type == "SRV" && !(number("priority", 65535) && number("weight", 65535) && number("port", 65535) && text("target")))
        return QStringLiteral("SRV record data needs a priority, weight and port from 0 to 65535 and a target.");
    // The value only has to be a string and may be empty, whereas the tag needs at least one
    // character. Data of types other than SRV and CAA passes unexamined.
    if (type == "CAA" && !(number("flags", 255) && text("tag") && data.value("value").isString()))
        return QStringLiteral("CAA record data needs flags from 0 to 255, a tag and a value.");
    return std::nullopt;
}

// writeRecord() compares against this list with case, so "a" is refused where "A" is taken.
const QStringList &knownRecordTypes()
{
    static const QStringList types{"A", "AAAA", "CAA", "CERT", "CNAME", "DNSKEY", "DS", "HTTPS", "LOC", "MX",
                                   "NAPTR", "NS", "PTR", "SMIMEA", "SRV", "SSHFP", "SVCB", "TLSA", "TXT", "URI"};
    return types;
}

} // namespace

// ---- Request ------------------------------------------------------------------------------------------

QByteArray FakeCloudflareServer::Request::header(const QByteArray &name) const
{
    // The first header of that name wins. An empty result means absent or sent empty; hasHeader()
    // tells the two apart, and headerCount() shows a name sent twice.
    for (const auto &h : headers) {
        if (headerNameIs(h.first, name))
            return h.second;
    }
    return {};
}

bool FakeCloudflareServer::Request::hasHeader(const QByteArray &name) const
{
    return headerCount(name) > 0;
}

int FakeCloudflareServer::Request::headerCount(const QByteArray &name) const
{
    return int(std::count_if(headers.begin(), headers.end(), [&](const auto &h) { return headerNameIs(h.first, name); }));
}

// Names are matched with case, unlike headers, and the first of several equal names wins. Use
// hasQuery() to tell "?name=" from no such parameter.
QString FakeCloudflareServer::Request::queryValue(const QString &name) const
{
    for (const auto &item : query) {
        if (item.first == name)
            return item.second;
    }
    return {};
}

bool FakeCloudflareServer::Request::hasQuery(const QString &name) const
{
    return std::any_of(query.begin(), query.end(), [&](const auto &item) { return item.first == name; });
}

// Keeps the order of the query string and repeats a name that was sent twice.
QStringList FakeCloudflareServer::Request::queryNames() const
{
    QStringList names;
    for (const auto &item : query)
        names.append(item.first);
    return names;
}

// Malformed JSON and a body that is not an object both read as an empty object. Handlers that must
// refuse those, such as createZone(), parse the body themselves.
QJsonObject FakeCloudflareServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// ---- Faults -------------------------------------------------------------------------------------------

FakeCloudflareServer::Fault FakeCloudflareServer::Fault::error(int status, int code, const QString &message)
{
    return errors(status, {{code, message}});
}

// Setting `body` is what makes handle() send this instead of calling dispatch(), so the request
// does not touch the store unless carriedOut is set too.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::errors(int status, const QList<QPair<int, QString>> &errors)
{
    Fault f;
    f.status = status;
    f.body = compact(errorEnvelope(errors));
    return f;
}

// An HTML page such as a gateway puts before the API, for a client that expects JSON. Both title
// and heading are built from the status: 502 reads "502 Bad Gateway".
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::html(int status)
{
    Fault f;
    f.status = status;
    f.contentType = "text/html";
    f.body = "<!DOCTYPE html>\n<html><head><title>" + QByteArray::number(status) + " " + reason(status) +
             "</title></head>\n<body><center><h1>" + QByteArray::number(status) + " " + reason(status) +
             "</h1></center><hr><center>cloudflare</center></body></html>\n";
    return f;
}

// An empty body still counts as a replaced answer, because `body` then holds a value. An empty
// contentType leaves the type the Response has by default.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    Fault f;
    f.status = status;
    f.body = body;
    f.contentType = contentType;
    return f;
}

// The HTTP status says success while the envelope says failure, so a client that looks at the
// status alone takes it for a good answer.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::successFalse(const QList<QPair<int, QString>> &errors)
{
    return Fault::errors(200, errors);
}

// A failed envelope with no "errors" key at all, which differs from an empty list there.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::successFalseWithoutErrors()
{
    return raw(200, R"({"success":false,"messages":[],"result":null})");
}

// The text stops inside the first item of the result, so it cannot be parsed although it starts
// like a success. Content-Length matches what is sent: the fault is in the JSON and not in the
// transfer.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::malformedJson(int status)
{
    return raw(status, R"({"success":true,"errors":[],"result":[{"id":)");
}

// Valid JSON whose top level is an array, where a client looks for an envelope object.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::arrayBody(int status)
{
    return raw(status, R"([{"code":1000,"message":"An error in an array"}])");
}

FakeCloudflareServer::Fault FakeCloudflareServer::Fault::rateLimited(int retryAfterSeconds)
{
    // Both headers carry the same number of seconds. writeResponse() applies a fault's headers
    // after the server's own rate headers, so these figures win over the real window's.
    Fault f = error(429, 971, "Please wait and consider throttling your request speed");
    const QByteArray secs = QByteArray::number(retryAfterSeconds);
    f.headers = {{"Ratelimit", "\"default\";r=0;t=" + secs}, {"Retry-After", secs}};
    return f;
}

// Without a body the request runs through dispatch() as usual and send() holds back the finished
// answer. A write has therefore changed the store well before its client hears of it.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::delay(int ms)
{
    Fault f;
    f.delayMs = ms;
    return f;
}

// Like a delay without an end: the request is carried out at once, and its answer waits in m_held
// until releaseHeld().
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::held()
{
    Fault f;
    f.onRelease = true;
    return f;
}

// No answer comes and the connection stays open. The request is not carried out, and its log entry
// gets the status -1.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::stalled()
{
    Fault f;
    f.stall = true;
    return f;
}

// The connection is aborted without an answer and the log entry gets the status -2. The request is
// not carried out; carriedOutThenDropped() is the variant that changes the store first.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::dropped()
{
    Fault f;
    f.drop = true;
    return f;
}

// The client sees the same broken connection as with dropped(), but the write has happened, so
// sending it again can meet its own earlier effect.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::carriedOutThenDropped()
{
    Fault f;
    f.drop = true;
    f.carriedOut = true;
    return f;
}

// As stalled(), with the request carried out first: the store has changed while the client waits
// for an answer that does not come.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::carriedOutThenStalled()
{
    Fault f;
    f.stall = true;
    f.carriedOut = true;
    return f;
}

// dispatch() runs and its answer is thrown away in favour of the HTML page, so a failed status
// reaches the client for a request that took effect.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::carriedOutThenGateway(int status)
{
    Fault f = html(status);
    f.carriedOut = true;
    return f;
}

// Half of the body with a Content-Length to match: the transfer is complete by HTTP's rules and
// only the JSON is broken. handle() halves it before the headers are made.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::cutShort()
{
    Fault f;
    f.cutBody = true;
    return f;
}

// Content-Length names the full body, half of it is written and the connection closes. Of 100
// bytes the client is promised 100 and gets 50.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::cutMidBody()
{
    Fault f;
    f.cutBody = true;
    f.cutConnection = true;
    return f;
}

// Half of the promised body is written, as for cutMidBody(), but the connection stays open, so the
// client is left waiting for the rest.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::truncated()
{
    Fault f;
    f.truncate = true;
    return f;
}

// Leaves the answer alone apart from its headers, which replace those of the same name.
FakeCloudflareServer::Fault FakeCloudflareServer::Fault::withHeaders(const Headers &headers)
{
    Fault f;
    f.headers = headers;
    return f;
}

// ---- Records of the store -----------------------------------------------------------------------------

QJsonObject FakeCloudflareServer::Zone::toJson() const
{
    // The plan's legacy_id follows from the price alone: 0 gives "free" and any other price "pro".
    // A test that needs another value sets a whole "plan" through `extra`.
    QJsonObject plan{{"id", planId},
                     {"name", planName},
                     {"price", planPrice},
                     {"currency", planCurrency},
                     {"frequency", planFrequency},
                     {"is_subscribed", true},
                     {"can_subscribe", false},
                     {"legacy_id", planPrice == 0 ? "free" : "pro"},
                     {"legacy_discount", false},
                     {"externally_managed", false}};
    QJsonObject object{
        {"id", id},
        {"name", name},
        {"status", status},
        {"paused", paused},
        {"type", type},
        {"development_mode", developmentMode},
        {"name_servers", QJsonArray::fromStringList(nameServers)},
        {"original_name_servers", nullableList(originalNameServers)},
        {"original_registrar", nullable(originalRegistrar)},
        {"original_dnshost", nullable(originalDnshost)},
        {"modified_on", modifiedOn},
        {"created_on", createdOn},
        {"activated_on", nullable(activatedOn)},
        {"meta",
         QJsonObject{{"step", status == "active" ? 4 : 2},
                     {"custom_certificate_quota", 0},
                     {"page_rule_quota", 3},
                     {"phishing_detected", false}}},
        {"owner", QJsonObject{{"id", QJsonValue()}, {"type", "user"}, {"email", QJsonValue()}}},
        {"account", QJsonObject{{"id", accountId}, {"name", accountName}}},
        {"tenant", QJsonObject{{"id", QJsonValue()}, {"name", QJsonValue()}}},
        {"tenant_unit", QJsonObject{{"id", QJsonValue()}}},
        {"permissions", QJsonArray{"#dns_records:edit", "#dns_records:read", "#zone:read", "#zone_settings:edit"}},
        {"plan", plan},
    };
    // Left out rather than sent as null when empty. createZone() gives a key to partial zones.
    if (!verificationKey.isEmpty())
        object.insert("verification_key", verificationKey);
    // Comes last, so a test's `extra` and `removedKeys` can override or hide any field built
    // above.
    return finish(object, extra, removedKeys);
}

bool FakeCloudflareServer::Record::proxiable() const
{
    // Reported to clients as "proxiable" and enforced by writeRecord(), so the two cannot
    // disagree.
    return type == "A" || type == "AAAA" || type == "CNAME";
}

// An unset comment is sent as null, but an unset priority and empty data are left out altogether.
QJsonObject FakeCloudflareServer::Record::toJson() const
{
    QJsonObject object{
        {"id", id},
        {"zone_id", zoneId},
        {"zone_name", zoneName},
        {"name", name},
        {"type", type},
        {"content", content},
        {"proxiable", proxiable()},
        {"proxied", proxied},
        {"ttl", ttl},
        {"locked", locked},
        {"meta", QJsonObject{{"auto_added", false}, {"managed_by_apps", false}, {"managed_by_argo_tunnel", false}}},
        {"comment", comment ? QJsonValue(*comment) : QJsonValue()},
        {"tags", QJsonArray::fromStringList(tags)},
        {"created_on", createdOn},
        {"modified_on", modifiedOn},
    };
    if (priority)
        object.insert("priority", *priority);
    if (!data.isEmpty())
        object.insert("data", data);
    return finish(object, extra, removedKeys);
}

// ---- Server -------------------------------------------------------------------------------------------

FakeCloudflareServer::FakeCloudflareServer(QObject *parent) : QObject(parent)
{
    // Started before listen(), because the rate window and the activation cooldown are measured
    // from this clock. Port 0 lets the system choose a free port, which port() then reports.
    m_clock.start();
    m_aside.setMaxThreadCount(2);
    connect(&m_server, &QTcpServer::newConnection, this, &FakeCloudflareServer::onNewConnection);
    listen(0);
}

FakeCloudflareServer::~FakeCloudflareServer()
{
    // The sockets are the server's children and die after this body: cut them off first.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
        QObject::disconnect(socket, nullptr, this, nullptr);
    m_connectionState.clear();
}

bool FakeCloudflareServer::listen(quint16 port)
{
    // A listening server has to be closed before it can listen again. Connections accepted earlier
    // are not ended by that and keep being served.
    if (m_server.isListening())
        m_server.close();
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 FakeCloudflareServer::port() const
{
    return m_server.serverPort();
}

QUrl FakeCloudflareServer::baseURL() const
{
    // Made from the current port, so a URL taken before another listen(0) may no longer lead here.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(QLatin1String(apiPrefix)));
}

void FakeCloudflareServer::onNewConnection()
{
    // One newConnection signal can stand for several waiting connections, hence the loop.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Connections are numbered from 1, and the number goes into the log, which shows whether
        // two requests shared a connection. `busy` means an answer is pending, and `dead` that
        // nothing more is to be parsed.
        m_connectionState.insert(socket, Connection{++m_connections, {}, false, false});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { processBuffer(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connectionState.remove(socket);
            socket->deleteLater();
        });
    }
}

// Takes complete requests off the connection's buffer one at a time and handles each before
// looking at the next. It runs on readyRead and again when a pending answer has gone out, and
// returns with the partial bytes kept when a request is not complete.
void FakeCloudflareServer::processBuffer(QTcpSocket *socket)
{
    auto it = m_connectionState.find(socket);
    if (it == m_connectionState.end())
        return;
    // Bytes are collected even while the connection is busy or dead; the loop condition decides
    // whether they are parsed now.
    it->buffer += socket->readAll();
    while (!it->busy && !it->dead) {
        QByteArray &buffer = it->buffer;
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > maxHeaderBytes) {
                socket->write("HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                it->dead = true;
            }
            return;
        }
        Request request;
        // The split leaves a '\r' at the end of each line; trimmed() takes it off the request line
        // and the loop below off the headers.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        request.requestLine = lines.value(0).trimmed();
        const QList<QByteArray> parts = request.requestLine.split(' ');
        // Exactly a method, a target and a version, with single spaces between them. After a
        // malformed line the start of the next request cannot be found, so the connection is given
        // up.
        if (parts.size() != 3 || !parts[2].startsWith("HTTP/")) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            it->dead = true;
            return;
        }
        request.method = parts[0];
        request.target = parts[1];
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            const qsizetype colon = line.indexOf(':');
            // A line without a colon, or with nothing before it, is not a header and is skipped.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon);
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            // Without this header the length stays 0 and the request ends at the blank line. Text
            // that is not a number reads as 0 too.
            if (headerNameIs(name, "content-length"))
                length = value.toLongLong();
        }
        if (length < 0 || length > maxBodyBytes) {
            // Logged with its headers (no body), so a test sees that it was sent.
            request.status = 413;
            // Filled in by hand, as the request reaches neither parseTarget() nor handle(): its
            // segments and query stay empty and requestReceived is not emitted for it.
            request.index = int(m_log.size());
            request.connection = it->number;
            const qsizetype q = request.target.indexOf('?');
            request.rawPath = q < 0 ? request.target : request.target.left(q);
            request.path = request.rawPath.startsWith(apiPrefix) ? request.rawPath.mid(qstrlen(apiPrefix)) : request.rawPath;
            m_log.append(request);
            socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            it->dead = true;
            return;
        }
        // The 4 is the blank line's "\r\n\r\n". With the head ending at 100 and a length of 20,
        // 124 bytes are needed; until then the next readyRead brings the code back here.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        // Removed before handling, so that what remains begins with the next request, if the
        // client has already sent one. `buffer` must not be used after handle(), which may remove
        // the connection's entry.
        buffer.remove(0, end + 4 + length);
        if (m_filter)
            m_filter->arrived(request.target, request.body);
        parseTarget(request);
        handle(socket, std::move(request));
        it = m_connectionState.find(socket); // the handler may have closed it
        if (it == m_connectionState.end())
            return;
    }
}

// Splits the target first and decodes afterwards. "/client/v4/zones/a%2Fb?name=x+y" gives the path
// "/zones/a%2Fb", the segments "zones" and "a/b", and the query name "x y".
void FakeCloudflareServer::parseTarget(Request &request)
{
    const qsizetype q = request.target.indexOf('?');
    request.rawPath = q < 0 ? request.target : request.target.left(q);
    request.rawQuery = q < 0 ? QByteArray() : request.target.mid(q + 1);
    request.path = request.rawPath.startsWith(apiPrefix) ? request.rawPath.mid(qstrlen(apiPrefix)) : request.rawPath;
    // Splitting the encoded path keeps a "%2F" inside its segment; decoding first would make two
    // segments of it. The first piece is the empty text before the leading slash, so the loop
    // starts at 1.
    const QList<QByteArray> segs = request.path.split('/');
    for (qsizetype i = 1; i < segs.size(); ++i)
        request.segments.append(decodeSegment(segs[i]));
    if (!request.rawQuery.isEmpty()) {
        for (const QByteArray &item : request.rawQuery.split('&')) {
            if (item.isEmpty())
                continue;
            // Split at the first '=' only, so later ones belong to the value. An item without '='
            // becomes a name with a null value, which hasQuery() still finds.
            const qsizetype eq = item.indexOf('=');
            request.query.append({decodeQueryPart(eq < 0 ? item : item.left(eq)),
                                  eq < 0 ? QString() : decodeQueryPart(item.mid(eq + 1))});
        }
    }
}

// Answers a GET or the like without a connection. The request is not logged, checked against the
// contract or met by faults, but dispatch() is the real one: it uses rate budget, checks the token
// and can change the store. `target` is relative to the API prefix and may carry a query.
FakeCloudflareServer::Response FakeCloudflareServer::answerNow(const QByteArray &method, const QByteArray &target)
{
    Request request;
    request.method = method;
    request.target = apiPrefix + target;
    request.requestLine = method + ' ' + request.target + " HTTP/1.1";
    // Lets the request pass authCheck(), unless a test has refused this very token.
    request.headers = {{"Authorization", "Bearer test-token"}};
    if (m_filter)
        m_filter->arrived(request.target, request.body);
    parseTarget(request);
    Response response = dispatch(request);
    if (m_filter)
        m_filter->answering(request, response);
    return response;
}

// Takes a parsed request to its answer: log it, check the contract, look for a fault, then either
// withhold the answer, send the fault's body, send a kept answer or run dispatch(). Paths that
// produce an answer end in send(), apart from the contract's refusal, which is written at once.
void FakeCloudflareServer::handle(QTcpSocket *socket, Request request)
{
    request.index = int(m_log.size());
    request.connection = m_connectionState.value(socket).number;
    // The log holds a copy, so later changes to `request`, such as its status or captures, have to
    // be written to m_log[index] as well. Later code checks the index first, in case the log has
    // become shorter.
    m_log.append(request);
    const int index = request.index;
    emit requestReceived(index);

    const bool keepAlive = !headerNameIs(request.header("Connection"), "close");
    // Comes before the faults and dispatch(), so a request that breaks the contract uses up
    // neither an injected fault nor rate budget.
    if (auto refused = contractCheck(request)) {
        writeResponse(socket, request, *refused, nullptr, keepAlive);
        return;
    }

    std::optional<Fault> fault;
    // The earliest injected rule that matches wins, and rules after it keep their count. The path
    // is compared as sent, percent-encoded and without the API prefix.
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        FaultRule &rule = m_faults[i];
        const bool methodOk = rule.method.isEmpty() || rule.method == "*" || rule.method == request.method;
        if (!methodOk || !rule.path.match(QString::fromUtf8(request.path)).hasMatch())
            continue;
        // Copied before the rule may be removed, as removeAt() would leave `rule` dangling.
        fault = rule.fault;
        // A positive count goes down with each use and the rule goes at 0: times 2 serves two
        // requests. A negative count is not touched, so such a rule stays until clearFaults().
        if (rule.times > 0 && --rule.times == 0)
            m_faults.removeAt(i);
        break;
    }

    if (fault && (fault->stall || fault->drop)) {
        // Carried out for its effect on the store; the answer is discarded.
        if (fault->carriedOut)
            (void)dispatch(request);
        // Later requests on this connection stay unparsed, so nothing can be answered after the
        // one that was not.
        if (auto it = m_connectionState.find(socket); it != m_connectionState.end())
            it->dead = true;
        // Negative values cannot be taken for an HTTP status: -1 is stalled and -2 dropped.
        request.status = fault->stall ? -1 : -2;
        if (index < m_log.size())
            m_log[index].status = request.status;
        QPointer<QTcpSocket> guard(socket);
        // The signal is emitted although nothing was sent, so whoever waits for it goes on. The
        // guard covers a client that hangs up during the delay.
        auto act = [this, guard, drop = fault->drop, index] {
            if (guard && drop)
                guard->abort();
            emit requestAnswered(index);
        };
        if (fault->delayMs > 0)
            QTimer::singleShot(fault->delayMs, this, act);
        else
            act();
        return;
    }

    Response response;
    // A replaced body bypasses dispatch(), the filter and the registered routes. The status falls
    // back to 200 when the fault names none.
    if (fault && fault->body) {
        if (fault->carriedOut)
            (void)dispatch(request);
        response.status = fault->status ? fault->status : 200;
        response.body = *fault->body;
        if (!fault->contentType.isEmpty())
            response.contentType = fault->contentType;
        // A replaced answer still uses up rate-limit budget, as any request does.
        refreshRateWindow();
        if (m_rateRemaining > 0)
            --m_rateRemaining;
    } else if (auto kept = m_filter && !fault ? m_filter->kept(request) : std::nullopt) {
        // Sent as it is: dispatch() is not run, so neither the store nor the rate budget changes.
        // A request with a fault does not get here and is answered afresh.
        response = *kept;
    } else {
        response = dispatch(request);
        // dispatch() fills in the captures of a matched route after the log took its copy, so they
        // are added now.
        if (index < m_log.size())
            m_log[index].captures = request.captures;
        // Changes the answer as the fault asks, and has to run after the filter, so that the
        // filter works on the whole body. Only the cut that keeps Content-Length honest is made
        // here; cutConnection leaves the body whole for writeResponse().
        const auto faulted = [fault](Response &answer) {
            if (fault && fault->status)
                answer.status = fault->status;
            if (fault && fault->cutBody && !fault->cutConnection)
                answer.body = answer.body.left(answer.body.size() / 2);
            if (fault && !fault->contentType.isEmpty())
                answer.contentType = fault->contentType;
        };
        if (auto job = m_filter ? m_filter->answeringAside(request, response) : nullptr) {
            // The connection answers nothing else meanwhile, as under a delay.
            if (auto it = m_connectionState.find(socket); it != m_connectionState.end())
                it->busy = true;
            // The job runs on a pool thread and works with copies. The log, the sockets and the
            // connection table belong to the server's thread and are not touched there.
            m_aside.start([this, job = std::move(job), guard = QPointer<QTcpSocket>(socket), request, response,
                           fault, faulted, keepAlive]() mutable {
                Filter::Apply apply = job();
                // Brings the result back to the server's thread. The socket may have gone by then,
                // in which case the answer is dropped.
                QMetaObject::invokeMethod(this, [=, this]() mutable {
                    apply(response);
                    faulted(response);
                    if (!guard)
                        return;
                    // Cleared before send(), which sets it again when the fault also asks for a
                    // delay. The other way round, that delay would lose its hold on the
                    // connection.
                    if (auto it = m_connectionState.find(guard.data()); it != m_connectionState.end())
                        it->busy = false;
                    send(guard.data(), request, response, fault, keepAlive);
                    // Requests that came in while the connection was busy lie in its buffer, and
                    // no further readyRead would announce them.
                    if (guard && m_connectionState.contains(guard.data()))
                        processBuffer(guard.data());
                });
            });
            return;
        }
        // The same step for answers the filter finishes at once, without a pool thread. The
        // fault's changes follow it here too.
        if (m_filter)
            m_filter->answering(request, response);
        faulted(response);
    }
    send(socket, request, response, fault, keepAlive);
}

// Writes the answer now, or keeps it for a timer or releaseHeld(). While it is kept the connection
// is busy, so answers on one connection go out in the order of their requests.
void FakeCloudflareServer::send(QTcpSocket *socket, const Request &request, const Response &response,
                                const std::optional<Fault> &fault, bool keepAlive)
{
    if (fault && (fault->delayMs > 0 || fault->onRelease)) {
        if (auto it = m_connectionState.find(socket); it != m_connectionState.end())
            it->busy = true;
        QPointer<QTcpSocket> guard(socket);
        // The callback outlives this call, so it needs a fault of its own rather than a pointer to
        // the caller's.
        const Fault copy = *fault;
        auto answer = [this, guard, request, response, copy, keepAlive] {
            if (!guard)
                return;
            // Looked up again, because an iterator taken before the wait may have become invalid,
            // and the entry is gone if the client disconnected.
            auto it = m_connectionState.find(guard.data());
            if (it == m_connectionState.end())
                return;
            // Reset before writing and before processBuffer(), whose loop does nothing while the
            // flag is set.
            it->busy = false;
            writeResponse(guard.data(), request, response, &copy, keepAlive);
            if (guard && m_connectionState.contains(guard.data()))
                processBuffer(guard.data());
        };
        // Holding wins over a delay when a fault has both, so releaseHeld() alone decides the
        // time.
        if (copy.onRelease)
            m_held.append(answer);
        else
            QTimer::singleShot(copy.delayMs, this, answer);
        return;
    }
    writeResponse(socket, request, response, fault ? &*fault : nullptr, keepAlive);
}

void FakeCloudflareServer::releaseHeld()
{
    // The list is swapped out first: an answer can lead processBuffer() to the next request, which
    // may be held in turn. That one joins the new list and waits for the next call.
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto &answer : held)
        answer();
}

// Runs a logged request through dispatch() for its effect, as when a stalled request reaches the
// store late. Nothing is sent and the log stays as it is, but rate limit and token are checked as
// for any request. An index outside the log is ignored.
void FakeCloudflareServer::carryOut(int index)
{
    if (index < 0 || index >= m_log.size())
        return;
    Request request = m_log.at(index);
    (void)dispatch(request);
}

namespace {
int servingOverfill = 0; // of the server answering now
} // namespace

// Finds the answer in a fixed order: rate limit, API prefix, token, registered routes, built-in
// routes. An earlier refusal hides later ones, so an exhausted budget gives 429 even for a bad
// token.
FakeCloudflareServer::Response FakeCloudflareServer::dispatch(Request &request)
{
    refreshRateWindow();
    // With 1 left, this request brings it to 0 and is answered, and the next gets 429 if the limit
    // is enforced. If it is not, the count stays at 0 and requests go on being answered.
    if (m_rateRemaining > 0) {
        --m_rateRemaining;
    } else if (m_rateEnforced) {
        return error(429, 971, "Please wait and consider throttling your request speed");
    }
    if (!request.rawPath.startsWith(apiPrefix))
        return error(404, 7000, "No route for that URI");
    // The pagers are static (routes of other stores call them): they read this server's overfill while it answers.
    servingOverfill = m_overfill;
    // Resets the value on each way out of this function. Left set, it would lengthen the pages of
    // another server in the same process.
    const auto resetOverfill = qScopeGuard([] { servingOverfill = 0; });
    if (m_authRequired) {
        if (auto refused = authCheck(request))
            return *refused;
    }
    const QString path = QString::fromUtf8(request.path);
    // Tried in the order of registration and before the built-in routes, so a test can take over a
    // path that the fake already serves.
    for (const Route &route : m_routes) {
        if (!route.method.isEmpty() && route.method != "*" && route.method != request.method)
            continue;
        const QRegularExpressionMatch match = route.path.match(path);
        if (!match.hasMatch())
            continue;
        // Groups are matched against the encoded path and decoded one by one, so a "%2F" within a
        // group does not break the match yet reaches the handler as a slash. Group 0, the whole
        // path, is left out.
        request.captures.clear();
        for (int i = 1; i <= match.lastCapturedIndex(); ++i)
            request.captures.append(decodeSegment(match.captured(i).toUtf8()));
        return route.handler(request);
    }
    return builtIn(request);
}

// Turns the contract's findings into one 400 that lists them all, or returns nothing when the
// request keeps it.
std::optional<FakeCloudflareServer::Response> FakeCloudflareServer::contractCheck(const Request &request)
{
    ApiContract::RequestParts parts;
    parts.method = request.method;
    parts.outsideApi = !request.rawPath.startsWith(apiPrefix);
    parts.path = request.path;
    parts.query = request.query;
    parts.body = request.body;
    const QList<ApiContract::Violation> violations = ApiContract::check(parts);
    if (violations.isEmpty())
        return std::nullopt;
    QList<QPair<int, QString>> errors;
    for (const ApiContract::Violation &v : violations) {
        errors.append({v.code, v.message});
        const QString text = "API contract violation: " + v.message;
        // Kept on this server in each case. The process-wide record is skipped while violations
        // are expected, so a test that provokes them on purpose does not show up there.
        m_violations.append(text);
        if (!m_expectViolations)
            ApiContract::recordViolation(text);
        emit contractViolated(text);
    }
    return Response{400, {}, compact(errorEnvelope(errors)), "application/json"};
}

// Returns the refusal, or nothing when the token is accepted. A missing header, a malformed one
// and a refused token get different answers, since a client may treat them differently.
std::optional<FakeCloudflareServer::Response> FakeCloudflareServer::authCheck(const Request &request) const
{
    if (!request.hasHeader("Authorization")) {
        return Response{400, {},
                        compact(errorEnvelope({{9106, "Missing X-Auth-Email header"}, {9107, "Missing X-Auth-Key header"}})),
                        "application/json"};
    }
    const QByteArray value = request.header("Authorization");
    // One space, then printable ASCII without spaces. "bearer abc", "Bearer a b" and a token with
    // an accented letter are all malformed by this.
    static const QRegularExpression format("^Bearer ([!-~]+)$");
    const QRegularExpressionMatch match = format.match(QString::fromLatin1(value));
    // A header sent twice is refused even when both values are well formed, as header() would only
    // show the first.
    if (request.headerCount("Authorization") != 1 || !match.hasMatch()) {
        QJsonObject body = errorEnvelope({{6003, "Invalid request headers"}});
        QJsonArray errors = body["errors"].toArray();
        QJsonObject first = errors[0].toObject();
        first.insert("error_chain", QJsonArray{QJsonObject{{"code", 6111}, {"message", "Invalid format for Authorization header"}}});
        errors[0] = first;
        body["errors"] = errors;
        return Response{400, {}, compact(body), "application/json"};
    }
    // The verify endpoint answers 401 and the others 403 for the same refused token.
    if (m_refusedTokens.contains(match.captured(1))) {
        if (request.segments == QStringList{"user", "tokens", "verify"})
            return error(401, 1000, "Invalid API Token");
        return error(403, 9109, "Invalid access token");
    }
    return std::nullopt;
}

// Puts the answer on the wire and records its status in the log. Headers are layered: the server's
// own, the rate limit's, the response's and then the fault's, each replacing equal names before
// it; the fault's removals come last. `response` is taken by value because its body may be
// rewritten here.
void FakeCloudflareServer::writeResponse(QTcpSocket *socket, const Request &request, Response response,
                                         const Fault *fault, bool keepAlive)
{
    // A lone surrogate has no valid UTF-8 form and can reach a client only as a JSON escape, so
    // stored text carries a mark that is swapped here. It must be done before Content-Length is
    // computed, since the escape is six bytes long whatever the mark takes.
    if (m_loneSurrogateEscapes && response.contentType.startsWith("application/json")) {
        static const QByteArray mark = QString(QChar(loneSurrogateMark)).toUtf8();
        response.body.replace(mark, "\\ud800");
    }
    // The C locale keeps day and month names in English, as HTTP dates require, whatever the
    // machine's language. The KV store's clock offset, when there is such a store, moves the date
    // as well.
    const QByteArray date =
        QLocale::c()
            .toString(QDateTime::currentDateTimeUtc().addSecs(m_kv ? m_kv->m_clockOffset : 0),
                      QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
            .toLatin1();
    // Content-Length is that of the whole body, also for HEAD and for the faults that send half of
    // it; those depend on the mismatch.
    Headers headers{{"Date", date},
                    {"Content-Type", response.contentType},
                    {"Content-Length", QByteArray::number(response.body.size())},
                    {"Connection", keepAlive ? "keep-alive" : "close"},
                    {"CF-Ray", QByteArray::number(0x7a000000 + request.index, 16) + "-FAKE"},
                    {"Server", "cloudflare"}};
    if (m_rateHeaders) {
        // Asked for after dispatch(), so the remaining count already includes this request.
        // Retry-After is added for a 429 only.
        for (const auto &h : rateHeaders(response.status == 429))
            setHeader(headers, h.first, h.second);
    }
    for (const auto &h : response.headers)
        setHeader(headers, h.first, h.second);
    if (fault) {
        for (const auto &h : fault->headers)
            setHeader(headers, h.first, h.second);
        // Runs after the layers above, so it can take away even a header that the server sets
        // itself, such as Content-Length.
        for (const QByteArray &name : fault->removeHeaders)
            headers.removeIf([&](const auto &h) { return headerNameIs(h.first, name); });
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " " + reason(response.status) + "\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    const bool truncate = fault && fault->truncate;
    const bool cut = fault && fault->cutBody && fault->cutConnection;
    // An answer to HEAD has headers only; a body would be read as the start of the next answer.
    if (request.method != "HEAD")
        out += truncate || cut ? response.body.left(response.body.size() / 2) : response.body;
    socket->write(out);
    if (truncate) {
        // Nothing may follow half a body on an open connection, since the client would take it for
        // the missing rest.
        if (auto it = m_connectionState.find(socket); it != m_connectionState.end())
            it->dead = true;
        // The request line is compared because the answer may be late: if the log was cleared
        // meanwhile, this index can belong to another request.
        if (request.index < m_log.size() && m_log[request.index].requestLine == request.requestLine)
            m_log[request.index].status = -1;
        emit requestAnswered(request.index);
        return;
    }
    if (request.index < m_log.size() && m_log[request.index].requestLine == request.requestLine)
        m_log[request.index].status = response.status;
    emit requestAnswered(request.index);
    // A cut answer: the store has changed and the status went out; the rest of the body never comes.
    if (!keepAlive || cut) {
        // Marked dead first, so requests already in the buffer are not answered on a closing
        // connection. disconnectFromHost() still sends what has been written before it closes.
        if (auto it = m_connectionState.find(socket); it != m_connectionState.end())
            it->dead = true;
        socket->disconnectFromHost();
    }
}

// ---- Rate limit ---------------------------------------------------------------------------------------

qint64 FakeCloudflareServer::clockMs() const
{
    // Milliseconds since the server started, by the test's clock when one is set. The rate window
    // and the activation cooldown both use it, so moving that clock moves both.
    if (m_timeSource)
        return monotonicMs(*m_timeSource) - m_timeSourceStartMs;
    return m_clock.elapsed();
}

// The server's window runs on the clock's monotonic reading: setting the app's wall clock does not move it.
qint64 FakeCloudflareServer::monotonicMs(const Clock &clock)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic().time_since_epoch()).count();
}

void FakeCloudflareServer::setClock(const Clock *clock)
{
    m_timeSource = clock;
    // Chosen so that clockMs() does not jump at the change. With 5000 ms elapsed and the new clock
    // at 90000, the start is 85000 and clockMs() still reads 5000. Only the pointer is kept, so
    // the clock has to outlive its use here.
    m_timeSourceStartMs = clock ? monotonicMs(*clock) - m_clock.elapsed() : 0;
}

// Opens a new window, with the full quota, when there is none or the current one has ended.
// Windows begin with the first call after the end of the last: a 300 s window opened at 1000 ms
// ends at 301000 ms, and a call at exactly that time opens the next.
void FakeCloudflareServer::refreshRateWindow()
{
    const qint64 nowMs = clockMs();
    if (m_rateWindowEndsMs == 0 || nowMs >= m_rateWindowEndsMs) {
        m_rateRemaining = m_rateQuota;
        m_rateWindowEndsMs = nowMs + qint64(m_rateWindow) * 1000;
    }
}

// Describes the window as it stands: remaining count and seconds left in one header, quota and
// window length in the other.
FakeCloudflareServer::Headers FakeCloudflareServer::rateHeaders(bool limited)
{
    refreshRateWindow();
    const qint64 left = std::max<qint64>(0, m_rateWindowEndsMs - clockMs());
    // Rounded up, so that a client that waits this long does not come back too early: 1 ms left
    // gives 1, 1000 gives 1 and 1001 gives 2.
    const QByteArray secs = QByteArray::number((left + 999) / 1000);
    Headers headers{{"Ratelimit", "\"default\";r=" + QByteArray::number(m_rateRemaining) + ";t=" + secs},
                    {"Ratelimit-Policy", "\"default\";q=" + QByteArray::number(m_rateQuota) + ";w=" +
                                             QByteArray::number(m_rateWindow)}};
    if (limited)
        headers.append({"Retry-After", secs});
    return headers;
}

// Sets what is left of the current window only. When resetSeconds have passed, refreshRateWindow()
// restores the full quota. Negative arguments count as 0.
void FakeCloudflareServer::setRateLimit(int remaining, int resetSeconds)
{
    m_rateRemaining = std::max(0, remaining);
    m_rateWindowEndsMs = clockMs() + qint64(std::max(0, resetSeconds)) * 1000;
    if (m_rateWindowEndsMs == 0)
        m_rateWindowEndsMs = 1; // 0 means "no window yet"
}

// The remaining count takes on the new quota at the next refresh, which a request or a set of rate
// headers brings about.
void FakeCloudflareServer::setRateLimitPolicy(int quota, int windowSeconds)
{
    m_rateQuota = quota;
    m_rateWindow = windowSeconds;
    m_rateWindowEndsMs = 0; // a fresh window with the new figures
}

int FakeCloudflareServer::rateLimitRemaining() const
{
    // The count as of the last refresh; reading it does not open a new window.
    return m_rateRemaining;
}

// ---- Faults, routes, log ------------------------------------------------------------------------------

void FakeCloudflareServer::injectFault(const QByteArray &method, const QString &path, const Fault &fault, int times)
{
    // The text is escaped and anchored at both ends, so a dot matches a dot only and "/zones" does
    // not catch "/zones/abc". Give the path without the API prefix and percent-encoded, as
    // handle() compares it.
    injectFault(method, QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(path))),
                fault, times);
}

void FakeCloudflareServer::injectFault(const QByteArray &method, const QRegularExpression &path, const Fault &fault,
                                       int times)
{
    // Zero times adds no rule. In handle() a stored 0 would count as "without end", since only a
    // positive count goes down. An expression passed to this overload is not anchored and may
    // match anywhere in the path.
    if (times == 0)
        return;
    m_faults.append(FaultRule{method, path, fault, times});
}

void FakeCloudflareServer::clearFaults()
{
    m_faults.clear();
}

void FakeCloudflareServer::passTimeLimitOfStalledRequests()
{
    // Holds for requests received from now on, for as long as the server lives. Without it a test
    // of a stalled request would have to sit out the client's real time limit.
    connect(this, &FakeCloudflareServer::requestReceived, this, [this](int index) {
        // Posted: the request's fault (and what it carries out) is applied before the limit passes.
        QTimer::singleShot(0, this, [this, index] {
            // Only a request marked -1 is waiting for an answer that will not come; others are
            // left to their own course.
            if (index >= m_log.size() || m_log[index].status != -1)
                return;
            // Copied out of the log, so the values do not depend on the entry while the client's
            // code runs.
            const QByteArray method = m_log[index].method;
            const QByteArray path = m_log[index].rawPath;
            // The client's request is recognised by its method and encoded path; the query is not
            // compared, so two requests that differ only there are both picked.
            HttpSession::passTimeLimitsForTesting([&](const QByteArray &m, const QUrl &url) {
                return m == method && url.path(QUrl::FullyEncoded).toUtf8() == path;
            });
        });
    });
}

void FakeCloudflareServer::route(const QByteArray &method, const QString &pathRegex, Handler handler)
{
    // The pattern has to match the whole encoded path without the API prefix. Its groups arrive
    // decoded in the request's captures, and an empty method or "*" takes any.
    m_routes.append(Route{method, QRegularExpression(QRegularExpression::anchoredPattern(pathRegex)), std::move(handler)});
}

// Returns copies in the order of arrival, refused and unanswered requests included. The pattern
// has to match the whole path, without prefix and query.
QList<FakeCloudflareServer::Request> FakeCloudflareServer::requests(const QByteArray &method, const QString &pathRegex) const
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(pathRegex));
    QList<Request> out;
    for (const Request &r : m_log) {
        if ((method.isEmpty() || method == "*" || r.method == method) && re.match(QString::fromUtf8(r.path)).hasMatch())
            out.append(r);
    }
    return out;
}

// ---- Envelope helpers ---------------------------------------------------------------------------------

FakeCloudflareServer::Response FakeCloudflareServer::ok(const QJsonValue &result, const QJsonObject &resultInfo)
{
    // result_info is added for paged lists only; an empty object means that the answer has none.
    QJsonObject body{{"success", true}, {"errors", QJsonArray()}, {"messages", QJsonArray()}, {"result", result}};
    if (!resultInfo.isEmpty())
        body.insert("result_info", resultInfo);
    return Response{200, {}, compact(body), "application/json"};
}

FakeCloudflareServer::Response FakeCloudflareServer::error(int status, int code, const QString &message)
{
    return Response{status, {}, compact(errorEnvelope({{code, message}})), "application/json"};
}

namespace {

// The outcome of reading the paging parameters. When `refused` is set it is the answer to send,
// and the other fields must not be used.
struct PageWindow
{
    std::optional<FakeCloudflareServer::Response> refused;
    int page = 1;
    int perPage = 20;
    qint64 first = 0; // index of the first item of the page
    int served = 20;  // items served from `first`: perPage, more with an overfill
};

// per_page outside [minPerPage, maxPerPage] is refused, never clamped: a clamp would hide a bad request.
// `servedCap` is the most the API serves a page within the allowed range.
PageWindow pageWindow(const FakeCloudflareServer::Request &request, int defaultPerPage, int maxPerPage, int minPerPage,
                      int servedCap)
{
    PageWindow w;
    w.perPage = defaultPerPage;
    if (request.hasQuery("page")) {
        const auto n = pageParameter(request.queryValue("page"));
        // Pages count from 1. "0", "-1", "abc" and an empty value are refused, while a page past
        // the end is valid and comes out empty.
        if (!n || *n < 1) {
            w.refused = FakeCloudflareServer::error(400, 1001, "Invalid value for page: must be a positive integer");
            return w;
        }
        w.page = *n;
    }
    if (request.hasQuery("per_page")) {
        const auto n = pageParameter(request.queryValue("per_page"));
        if (!n) {
            w.refused = FakeCloudflareServer::error(400, 1001, "Invalid value for per_page: must be an integer");
            return w;
        }
        if (*n < minPerPage || *n > maxPerPage) {
            w.refused = FakeCloudflareServer::error(
                400, 1001, QStringLiteral("Invalid value for per_page: must be from %1 to %2").arg(minPerPage).arg(maxPerPage));
            return w;
        }
        // The cap is not a refusal: with a range up to 5000000 and a cap of 5000, a per_page of
        // 10000 is accepted, 5000 items are served, and result_info reports 5000.
        w.perPage = std::min(*n, servedCap);
    }
    // Computed in 64 bits, because the largest int as the page, times 50 a page, does not fit in
    // 32.
    w.first = qint64(w.page - 1) * w.perPage;
    // An overfill lengthens the page but does not move the next one. At 20 a page with an overfill
    // of 3, page 1 has items 0 to 22 and page 2 starts at 20, so three items appear twice.
    w.served = w.perPage + servingOverfill;
    return w;
}

// Pages items by the request, making JSON only for the items served.
template <typename List, typename ToJson>
FakeCloudflareServer::Response servePage(const FakeCloudflareServer::Request &request, const List &all, ToJson toJson,
                                         int defaultPerPage, int maxPerPage, int minPerPage, int servedCap = 0)
{
    // A servedCap of 0 means no cap of its own, and the allowed maximum takes its place.
    const PageWindow w = pageWindow(request, defaultPerPage, maxPerPage, minPerPage, servedCap > 0 ? servedCap : maxPerPage);
    if (w.refused)
        return *w.refused;
    const qint64 total = all.size();
    QJsonArray slice;
    // Bounded by the total as well, so the last page may be short and a page past the end gives an
    // empty list with a success.
    for (qint64 i = w.first; i < total && i < w.first + w.served; ++i)
        slice.append(toJson(all[i]));
    // The page count is rounded up: 41 items at 20 a page make 3 pages, 40 make 2 and none make 0.
    // `count` is what was really served, overfill included.
    const QJsonObject info{{"page", w.page},
                           {"per_page", w.perPage},
                           {"count", slice.size()},
                           {"total_count", total},
                           {"total_pages", (total + w.perPage - 1) / w.perPage}};
    return FakeCloudflareServer::ok(slice, info);
}

} // namespace

// The pager for lists that are JSON already. Lists of stored objects go through servePage()
// directly, which converts just the items of the page.
FakeCloudflareServer::Response FakeCloudflareServer::page(const Request &request, const QJsonArray &all,
                                                          int defaultPerPage, int maxPerPage, int minPerPage, int servedCap)
{
    return servePage(request, all, [](const QJsonValue &v) { return v; }, defaultPerPage, maxPerPage, minPerPage,
                     servedCap);
}

// ---- Store --------------------------------------------------------------------------------------------

QString FakeCloudflareServer::now()
{
    // Stretches Qt's milliseconds to the six decimals that the seeded times have: a time ending in
    // ".654Z" becomes ".654000Z". The wall clock is used here, not clockMs().
    QString text = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (text.endsWith('Z'))
        text.chop(1);
    return text + "000Z";
}

QString FakeCloudflareServer::newId(const QByteArray &kind)
{
    // One counter serves all kinds, so ids depend on the order of creation: a test that creates
    // the same things in the same order gets the same ids on each run. The hash gives 32 hex
    // digits, the form of the API's ids.
    ++m_idCounter;
    return QString::fromLatin1(
        QCryptographicHash::hash("larkspan-fake/" + kind + "/" + QByteArray::number(m_idCounter), QCryptographicHash::Md5)
            .toHex());
}

namespace {

// A host name as the API stores it: lower case, no trailing dot, a label that is not ASCII in Punycode.
QString storedHost(const QString &host)
{
    QString n = host.trimmed();
    if (n.endsWith('.'))
        n.chop(1);
    // Converted label by label, so one label that cannot be encoded leaves the others unaffected.
    // "BÜCHER.Example." becomes "xn--bcher-kva.example".
    QStringList labels = n.split('.');
    for (QString &label : labels) {
        const bool ascii = std::all_of(label.begin(), label.end(), [](QChar c) { return c.unicode() < 0x80; });
        // IDNA has no form for control or direction characters: such a label stays as it was written.
        const QString ace = ascii || hasHiddenCharacters(label) ? QString() : QString::fromLatin1(QUrl::toAce(label));
        // An empty result stands for plain ASCII, hidden characters or a failed conversion; the
        // label is then just put in lower case.
        label = ace.isEmpty() ? label.toLower() : ace;
    }
    return labels.join('.');
}

} // namespace

QString FakeCloudflareServer::qualify(const QString &name, const QString &zoneName) const
{
    QString n = storedHost(name);
    const QString zone = storedHost(zoneName);
    if (n.isEmpty() || n == "@")
        return zone;
    if (n.endsWith(".@"))
        n = n.left(n.size() - 2);
    // The dot matters: "badexample.com" ends with the zone's name but is not within it, and
    // becomes "badexample.com.example.com".
    if (n == zone || n.endsWith("." + zone))
        return n;
    return n + "." + zone;
}

void FakeCloudflareServer::refuseToken(const QString &token)
{
    m_refusedTokens.insert(token);
}

void FakeCloudflareServer::setTokenStatus(const QString &status)
{
    m_tokenStatus = status;
}

// The reference points into a list that moves its items as it grows, so it holds until the next
// account is added. Copy the id if it is needed longer.
FakeCloudflareServer::Account &FakeCloudflareServer::addAccount(const QString &name, const QString &id)
{
    Account account;
    account.id = id.isEmpty() ? newId("account") : id;
    account.name = name;
    account.createdOn = "2021-03-04T10:11:12.123456Z";
    m_accounts.append(account);
    return m_accounts.last();
}

QList<FakeCloudflareServer::Account> FakeCloudflareServer::accounts() const
{
    return m_accounts;
}

// Returns null for an unknown id. The pointer is good until the list of accounts changes.
FakeCloudflareServer::Account *FakeCloudflareServer::account(const QString &id)
{
    for (Account &a : m_accounts) {
        if (a.id == id)
            return &a;
    }
    return nullptr;
}

FakeCloudflareServer::Zone &FakeCloudflareServer::addZone(const QString &name, const QString &accountId,
                                                          const QString &status, const QString &id)
{
    // A zone needs an owner, so a test that adds zones without any account gets a default one.
    if (m_accounts.isEmpty())
        addAccount("Default Account");
    // No account id means the first account. An unknown id is kept on the zone with an empty
    // account name, which lets a test build a zone whose owner is not listed.
    const Account *owner = accountId.isEmpty() ? &m_accounts.first() : account(accountId);
    static const QStringList nsNames{"ada", "bob", "cruz", "dana", "eli", "fay", "gus", "hana", "ivan", "june"};
    // Kept on the heap, so references handed out stay valid while further zones are added;
    // addZones() and seedDemo() rely on this.
    auto zone = std::make_unique<Zone>();
    zone->id = id.isEmpty() ? newId("zone") : id;
    zone->name = name.toLower();
    zone->status = status;
    zone->accountId = owner ? owner->id : accountId;
    zone->accountName = owner ? owner->name : QString();
    const quint32 h = stableHash(zone->name);
    // Two names picked by the hash, the same for a zone on each run. A hash of 123 gives indexes 3
    // and 6, "dana" and "gus". A hash of 93 gives 3 twice, and the check below then moves the
    // second to 4, "eli".
    zone->nameServers = {nsNames[h % 10] + ".ns.cloudflare.com", nsNames[(h / 10 + 1 + h % 10) % 10] + ".ns.cloudflare.com"};
    if (zone->nameServers[0] == zone->nameServers[1])
        zone->nameServers[1] = nsNames[(h + 1) % 10] + ".ns.cloudflare.com";
    zone->originalNameServers = {"ns1.registrar-dns.net", "ns2.registrar-dns.net"};
    zone->originalRegistrar = "example registrar, inc.";
    zone->originalDnshost = "";
    zone->createdOn = "2023-05-06T07:08:09.123456Z";
    zone->modifiedOn = "2024-02-03T04:05:06.654321Z";
    if (status == "active")
        zone->activatedOn = "2023-05-06T08:00:00.000000Z";
    Zone &ref = *zone;
    m_zones.push_back(std::move(zone));
    // Creates the zone's empty record list.
    m_records[ref.id];
    addDefaultSettings(ref.id);
    return ref;
}

// Returns null for an unknown id. The pointer stays valid until that zone is removed, whatever is
// added meanwhile.
FakeCloudflareServer::Zone *FakeCloudflareServer::zone(const QString &id)
{
    for (const auto &z : m_zones) {
        if (z->id == id)
            return z.get();
    }
    return nullptr;
}

// Compares without case, so createZone() finds a duplicate however its name was written.
FakeCloudflareServer::Zone *FakeCloudflareServer::zoneByName(const QString &name)
{
    for (const auto &z : m_zones) {
        if (z->name.compare(name, Qt::CaseInsensitive) == 0)
            return z.get();
    }
    return nullptr;
}

// Copies for a test to inspect; changing them does not reach the store. Use zone() for that.
QList<FakeCloudflareServer::Zone> FakeCloudflareServer::zones() const
{
    QList<Zone> out;
    for (const auto &z : m_zones)
        out.append(*z);
    return out;
}

bool FakeCloudflareServer::removeZone(const QString &id)
{
    const auto it = std::find_if(m_zones.begin(), m_zones.end(), [&](const auto &z) { return z->id == id; });
    if (it == m_zones.end())
        return false;
    // What is kept under the zone's id goes along with it: records, settings, analytics and the
    // time of the last activation check. A new map keyed by zone has to be cleared here too.
    m_zones.erase(it);
    m_records.erase(id);
    m_settings.remove(id);
    m_analytics.remove(id);
    m_lastActivationCheck.remove(id);
    return true;
}

// Makes a varied but repeatable set. The number is padded to four digits, so names sort in order
// up to 9999. Domain endings repeat every 6 zones and statuses every 7; among the first seven,
// number 4 is pending and number 6 moved.
QList<FakeCloudflareServer::Zone *> FakeCloudflareServer::addZones(int count, const QString &accountId, const QString &namePrefix)
{
    static const QStringList tlds{"com", "net", "org", "io", "dev", "app"};
    static const QStringList statuses{"active", "active", "active", "active", "pending", "active", "moved"};
    QList<Zone *> out;
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral("%1-%2.%3").arg(namePrefix).arg(i, 4, 10, QChar('0')).arg(tlds[i % tlds.size()]);
        out.append(&addZone(name, accountId, statuses[i % statuses.size()]));
    }
    return out;
}

FakeCloudflareServer::Record &FakeCloudflareServer::addRecord(const QString &zoneId, const QString &type,
                                                              const QString &name, const QString &content, qint64 ttl,
                                                              bool proxied, std::optional<qint64> priority)
{
    Record r;
    r.type = type;
    r.name = name;
    r.content = content;
    r.ttl = ttl;
    r.proxied = proxied;
    r.priority = priority;
    return addRecord(zoneId, std::move(r));
}

// Seeds a record as given, without the checks writeRecord() makes, so a test can store what the
// API would refuse. Only an empty id, zone name or time is filled in; the zone id is overwritten,
// and the name is qualified when the zone exists.
FakeCloudflareServer::Record &FakeCloudflareServer::addRecord(const QString &zoneId, Record record)
{
    const Zone *z = zone(zoneId);
    if (record.id.isEmpty())
        record.id = newId("record");
    record.zoneId = zoneId;
    if (record.zoneName.isEmpty() && z)
        record.zoneName = z->name;
    if (z)
        record.name = qualify(record.name, z->name);
    if (record.createdOn.isEmpty())
        record.createdOn = "2024-01-15T09:30:00.123456Z";
    // Comes after createdOn has its value, so a record with neither time counts as unchanged since
    // its creation.
    if (record.modifiedOn.isEmpty())
        record.modifiedOn = record.createdOn;
    auto &list = m_records[zoneId];
    // Each record has its own allocation, so the returned reference survives later additions to
    // the list.
    list.push_back(std::make_unique<Record>(std::move(record)));
    return *list.back();
}

FakeCloudflareServer::Record *FakeCloudflareServer::record(const QString &zoneId, const QString &recordId)
{
    // Looked up with find(), so asking about an unknown zone does not create an empty list for it.
    const auto it = m_records.find(zoneId);
    if (it == m_records.end())
        return nullptr;
    for (const auto &r : it->second) {
        if (r->id == recordId)
            return r.get();
    }
    return nullptr;
}

QList<FakeCloudflareServer::Record> FakeCloudflareServer::records(const QString &zoneId) const
{
    QList<Record> out;
    const auto it = m_records.find(zoneId);
    if (it != m_records.end()) {
        for (const auto &r : it->second)
            out.append(*r);
    }
    return out;
}

void FakeCloudflareServer::addGeneratedRecords(const QString &zoneId, int count)
{
    // The number is spread over the last three octets of the content, which keeps contents
    // distinct: 258 gives 1 and 2 in the last two. Names are padded to four digits.
    for (int i = 1; i <= count; ++i)
        addRecord(zoneId, "A", QStringLiteral("host-%1").arg(i, 4, 10, QChar('0')),
                  QStringLiteral("10.%1.%2.%3").arg((i >> 16) & 255).arg((i >> 8) & 255).arg(i & 255), 300);
}

// Gives a new zone one value for each name in settingValues(). A setting added there without a
// default here cannot be read until it has been written once.
void FakeCloudflareServer::addDefaultSettings(const QString &zoneId)
{
    auto &s = m_settings[zoneId];
    const QString when = "2024-02-03T04:05:06.654321Z";
    const auto put = [&](const QString &name, const QJsonValue &value) { s.insert(name, ZoneSetting{value, true, when}); };
    put("always_use_https", "off");
    put("automatic_https_rewrites", "on");
    put("brotli", "on");
    put("development_mode", "off");
    put("min_tls_version", "1.0");
    put("opportunistic_encryption", "on");
    put("security_header",
        QJsonObject{{"strict_transport_security", QJsonObject{{"enabled", false},
                                                              {"max_age", 0},
                                                              {"include_subdomains", false},
                                                              {"preload", false},
                                                              {"nosniff", false}}}});
    put("security_level", "medium");
    put("ssl", "full");
    put("tls_1_3", "on");
}

QJsonValue FakeCloudflareServer::setting(const QString &zoneId, const QString &name) const
{
    // Read through copies, so an unknown zone or name gives a default value and leaves the store
    // unchanged.
    return m_settings.value(zoneId).value(name).value;
}

void FakeCloudflareServer::setSetting(const QString &zoneId, const QString &name, const QJsonValue &value, bool editable)
{
    // Stores any name and value unchecked. With `editable` false, patchSetting() refuses later
    // changes to the setting.
    m_settings[zoneId].insert(name, ZoneSetting{value, editable, now()});
}

void FakeCloudflareServer::setZoneAnalytics(const QString &zoneId, Analytics analytics)
{
    m_analytics.insert(zoneId, analytics);
}

// Figures set by a test come first; otherwise they are derived from the zone's id and so are the
// same on each run. A hash of 1000 gives 5000 requests, 5000 times 18003 bytes and 5000 / 3 = 1666
// visits.
FakeCloudflareServer::Analytics FakeCloudflareServer::zoneAnalytics(const QString &zoneId) const
{
    if (const auto it = m_analytics.constFind(zoneId); it != m_analytics.constEnd())
        return *it;
    const quint32 h = stableHash(zoneId);
    Analytics a;
    a.requests = 4000 + qint64(h % 250000);
    a.bytes = a.requests * (18000 + qint64((h >> 8) % 40000));
    a.visits = a.requests / (3 + qint64(h % 5));
    return a;
}

// Fills the store with two accounts and six zones covering the active, pending and moved states,
// each with the same set of records, so lists and detail views have something of each kind to
// show.
void FakeCloudflareServer::seedDemo()
{
    m_user = User{};
    Account &personal = addAccount("Sam Rivera's Account", "3f9a1c5e7b2d4068a1c3e5f7092b4d6e");
    // Copied before the next addAccount(), which can move the accounts and leave the reference
    // dangling.
    const QString personalId = personal.id;
    Account &studio = addAccount("Northwind Studio", "8d2e4f6a0b1c3d5e7f9a1b3c5d7e9f01");
    const QString studioId = studio.id;

    struct Site { QString name; QString account; QString status; };
    const QList<Site> sites{{"larkspan-demo.com", personalId, "active"},   {"sam-rivera.dev", personalId, "active"},
                            {"old-portfolio.net", personalId, "moved"},     {"northwind.studio", studioId, "active"},
                            {"northwind-shop.com", studioId, "active"},     {"northwind-launch.io", studioId, "pending"}};
    int n = 0;
    for (const Site &site : sites) {
        Zone &z = addZone(site.name, site.account, site.status);
        ++n;
        if (site.status == "pending")
            z.activatedOn.clear();
        // The fifth zone is on a paid plan and the second is in development mode with two hours
        // left, so both cases occur in the demo data.
        if (n == 5) {
            z.planId = "94f3b7b768b0458b56d2cac4fe5ec0f9";
            z.planName = "Pro Website";
            z.planPrice = 20;
            z.planFrequency = "monthly";
        }
        if (n == 2)
            z.developmentMode = 7200;
        const QString id = z.id;
        // The host addresses come from ranges reserved for documentation, so they lead nowhere
        // real. The number n keeps them distinct between zones. Proxied records have the TTL 1, as
        // writeRecord() would store them.
        addRecord(id, "A", "@", QStringLiteral("203.0.113.%1").arg(10 + n), 1, true);
        addRecord(id, "AAAA", "@", QStringLiteral("2001:db8::%1").arg(n), 1, true);
        addRecord(id, "CNAME", "www", site.name, 1, true);
        addRecord(id, "A", "api", QStringLiteral("198.51.100.%1").arg(20 + n), 300, false);
        addRecord(id, "CNAME", "blog", "hosting.example.net", 3600, false);
        addRecord(id, "A", "staging", QStringLiteral("192.0.2.%1").arg(30 + n), 120, false);
        addRecord(id, "MX", "@", "mx1.mail.example.net", 3600, false, 10);
        addRecord(id, "MX", "@", "mx2.mail.example.net", 3600, false, 20);
        addRecord(id, "TXT", "@", "v=spf1 include:_spf.mail.example.net ~all", 3600);
        // A comment, tags or data cannot be given through the short addRecord(), so these records
        // are filled in field by field.
        Record dmarc;
        dmarc.type = "TXT";
        dmarc.name = "_dmarc";
        dmarc.content = "v=DMARC1; p=quarantine; rua=mailto:dmarc@" + site.name;
        dmarc.ttl = 3600;
        dmarc.comment = "Reports go to the shared mailbox";
        dmarc.tags = {"team:mail"};
        addRecord(id, dmarc);
        Record srv;
        srv.type = "SRV";
        srv.name = "_sip._tcp";
        // The same text writeRecord() derives from `data`: weight, port and target, with the
        // priority kept apart.
        srv.content = "5 5060 sip.example.net";
        srv.priority = 10;
        srv.ttl = 3600;
        srv.data = QJsonObject{{"priority", 10}, {"weight", 5}, {"port", 5060}, {"target", "sip.example.net"}};
        addRecord(id, srv);
        Record caa;
        caa.type = "CAA";
        caa.name = "@";
        caa.content = "0 issue \"letsencrypt.org\"";
        caa.data = QJsonObject{{"flags", 0}, {"tag", "issue"}, {"value", "letsencrypt.org"}};
        addRecord(id, caa);
        addRecord(id, "NS", "lab", "ns1.lab-dns.example.org", 86400);
    }
}

// ---- Built-in routes ----------------------------------------------------------------------------------

FakeCloudflareServer::Response FakeCloudflareServer::builtIn(const Request &request)
{
    // Routes on the decoded segments. The KV and R2 handlers are asked first, and either returns
    // nothing when the path is not its own.
    const QStringList &s = request.segments;
    const QByteArray &m = request.method;
    // For a path that exists with a method that does not: such a request gets 405, an unknown path
    // 404.
    const auto notAllowed = [] { return error(405, 7001, "Method not allowed for this authentication scheme"); };
    if (auto kvAnswer = handleKV(request))
        return *kvAnswer;
    if (auto r2Answer = handleR2(request))
        return *r2Answer;
    const auto noRoute = [] { return error(404, 7000, "No route for that URI"); };
    const auto unknownZone = [&](const QString &id) {
        return Response{404, {},
                        compact(errorEnvelope({{7003, "Could not route to /zones/" + id +
                                                          ", perhaps your object identifier is invalid?"},
                                               {7000, "No route for that URI"}})),
                        "application/json"};
    };

    if (s == QStringList{"user"})
        return m == "GET" ? getUser() : notAllowed();
    if (s == QStringList{"user", "tokens", "verify"})
        return m == "GET" ? verifyToken(request) : notAllowed();
    if (s == QStringList{"accounts"})
        return m == "GET" ? listAccounts(request) : notAllowed();
    if (s == QStringList{"graphql"})
        return m == "POST" ? graphql(request) : notAllowed();
    if (s.isEmpty() || s[0] != "zones")
        return noRoute();
    if (s.size() == 1) {
        if (m == "GET")
            return listZones(request);
        if (m == "POST")
            return createZone(request);
        return notAllowed();
    }
    const QString zoneId = s[1];
    // A zone id the API does not know (one deleted, too) reads as invalid.
    if (!zone(zoneId) && s.size() == 2 && m == "GET")
        return error(400, 1001, "Invalid zone identifier");
    // From here on the zone is known to exist, and the handlers below depend on it: several use
    // the result of zone() without a null check. A path of up to four segments names the zone in
    // its error, a deeper one gets the general 404.
    if (!zone(zoneId))
        return s.size() <= 4 ? unknownZone(zoneId) : noRoute();
    if (s.size() == 2) {
        if (m == "GET")
            return getZone(zoneId);
        if (m == "DELETE")
            return deleteZone(zoneId);
        return notAllowed();
    }
    const QString &what = s[2];
    if (s.size() == 3 && what == "activation_check")
        return m == "PUT" ? activationCheck(zoneId) : notAllowed();
    if (s.size() == 3 && what == "purge_cache")
        return m == "POST" ? purgeCache(request, zoneId) : notAllowed();
    if (s.size() == 3 && what == "settings")
        return m == "GET" ? listSettings(zoneId) : notAllowed();
    if (s.size() == 4 && what == "settings") {
        if (m == "GET")
            return getSetting(zoneId, s[3]);
        if (m == "PATCH")
            return patchSetting(request, zoneId, s[3]);
        return notAllowed();
    }
    if (s.size() == 3 && what == "dns_records") {
        if (m == "GET")
            return listRecords(request, zoneId);
        // The empty record id tells writeRecord() to create.
        if (m == "POST")
            return writeRecord(request, zoneId, {}, false);
        return notAllowed();
    }
    if (s.size() == 4 && what == "dns_records") {
        if (m == "GET")
            return getRecord(zoneId, s[3]);
        // PATCH and PUT share writeRecord(): false keeps the fields that the body leaves out, true
        // starts from a blank record.
        if (m == "PATCH")
            return writeRecord(request, zoneId, s[3], false);
        if (m == "PUT")
            return writeRecord(request, zoneId, s[3], true);
        if (m == "DELETE")
            return deleteRecord(zoneId, s[3]);
        return notAllowed();
    }
    return noRoute();
}

FakeCloudflareServer::Response FakeCloudflareServer::getUser()
{
    return ok(QJsonObject{{"id", m_user.id},
                          {"email", m_user.email},
                          {"username", nullable(m_user.username)},
                          {"first_name", nullable(m_user.firstName)},
                          {"last_name", nullable(m_user.lastName)},
                          {"telephone", QJsonValue()},
                          {"country", QJsonValue()},
                          {"zipcode", QJsonValue()},
                          {"two_factor_authentication_enabled", false},
                          {"two_factor_authentication_locked", false},
                          {"has_pro_zones", false},
                          {"has_business_zones", false},
                          {"has_enterprise_zones", false},
                          {"suspended", false},
                          {"organizations", QJsonArray()},
                          {"created_on", "2020-11-12T13:14:15.123456Z"},
                          {"modified_on", "2024-06-07T08:09:10.654321Z"}});
}

FakeCloudflareServer::Response FakeCloudflareServer::verifyToken(const Request &request)
{
    // Seven characters are the length of "Bearer ". The id is a hash of the token, so one token
    // keeps its id from call to call and two tokens differ.
    const QString token = QString::fromLatin1(request.header("Authorization").mid(7));
    const QString id = QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString text = m_tokenStatus == "active" ? "This API Token is valid and active"
                                                   : "This API Token is " + m_tokenStatus;
    // Written out here because ok() sends an empty "messages" list, and this answer puts its text
    // there. The status is the one from setTokenStatus(), under a success envelope even when it is
    // not "active".
    const QJsonObject body{{"success", true},
                           {"errors", QJsonArray()},
                           {"messages", QJsonArray{QJsonObject{{"code", 10000}, {"message", text}, {"type", QJsonValue()}}}},
                           {"result", QJsonObject{{"id", id}, {"status", m_tokenStatus}}}};
    return Response{200, {}, compact(body), "application/json"};
}

FakeCloudflareServer::Response FakeCloudflareServer::listAccounts(const Request &request)
{
    QJsonArray all;
    for (const Account &a : m_accounts) {
        all.append(QJsonObject{{"id", a.id},
                               {"name", a.name},
                               {"type", a.type},
                               {"settings", QJsonObject{{"enforce_twofactor", false},
                                                        {"api_access_enabled", QJsonValue()},
                                                        {"access_approval_expiry", QJsonValue()},
                                                        {"use_account_custom_ns_by_default", false}}},
                               {"legacy_flags", QJsonObject{}},
                               {"created_on", a.createdOn}});
    }
    // 20 a page by default, and a per_page from 5 to 50 is accepted.
    return page(request, all, 20, 50, 5);
}

// Keeps the zones that pass all the filters given, so a repeated parameter narrows the list
// further. Parameters that are not filters, such as page and order, are passed over. Names accept
// the operators of matchesOperator(), while status and account id must be equal.
FakeCloudflareServer::Response FakeCloudflareServer::listZones(const Request &request)
{
    QList<const Zone *> found;
    for (const auto &z : m_zones) {
        bool keep = true;
        for (const auto &[name, value] : request.query) {
            if (name == "name")
                keep = keep && matchesOperator(z->name, value);
            else if (name == "account.id")
                keep = keep && z->accountId == value;
            else if (name == "account.name")
                keep = keep && matchesOperator(z->accountName, value);
            else if (name == "status")
                keep = keep && z->status == value;
        }
        if (keep)
            found.append(z.get());
    }
    const QString order = request.queryValue("order");
    // Another value, or none, leaves the zones in the order they were added.
    if (order == "name" || order == "status" || order == "account.id" || order == "account.name") {
        const auto key = [&](const Zone *z) {
            return order == "name" ? z->name : order == "status" ? z->status : order == "account.id" ? z->accountId : z->accountName;
        };
        // A stable sort keeps zones with equal keys in the order they were added, so pages do not
        // change between requests. Descending is the exact reverse, ties included: active zones A
        // and B come out as B, A.
        std::stable_sort(found.begin(), found.end(), [&](const Zone *a, const Zone *b) { return key(a) < key(b); });
        if (request.queryValue("direction") == "desc")
            std::reverse(found.begin(), found.end());
    }
    return servePage(request, found, [](const Zone *z) { return z->toJson(); }, 20, 50, 5);
}

FakeCloudflareServer::Response FakeCloudflareServer::getZone(const QString &id)
{
    // builtIn() has made sure that the zone exists.
    return ok(zone(id)->toJson());
}

// Checks the body, the name, the type and the account in that order and adds nothing until all
// have passed. The first failure decides the error code.
FakeCloudflareServer::Response FakeCloudflareServer::createZone(const Request &request)
{
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (!doc.isObject())
        return error(400, 1002, "Malformed JSON in request body");
    const QJsonObject body = doc.object();
    if (!body.value("name").isString() || body.value("name").toString().isEmpty())
        return error(400, 1001, "The name field is required");
    const QString name = body.value("name").toString().toLower();
    // At least one dot is needed and the last label has 2 to 20 characters. The name is already in
    // lower case, so "Example.COM" passes, while "localhost" and "-a.com" do not.
    static const QRegularExpression valid(R"(^([a-z0-9][-a-z0-9]*\.)+[-a-z0-9]{2,20}$)");
    if (!valid.match(name).hasMatch())
        return error(400, 1099, "Invalid domain name: " + name);
    QString type = "full";
    if (body.contains("type")) {
        type = body.value("type").toString();
        if (type != "full" && type != "partial" && type != "secondary")
            return error(400, 1001, "Invalid zone type: must be one of full, partial, secondary");
    }
    // Stays empty when the body names no account; addZone() then takes the first one.
    QString accountId;
    if (body.contains("account")) {
        const QJsonValue id = body.value("account").toObject().value("id");
        if (!body.value("account").isObject() || !id.isString() || id.toString().isEmpty())
            return error(400, 1001, "Invalid account identifier");
        if (!account(id.toString()))
            return error(403, 9109, "Unauthorized to access requested resource");
        accountId = id.toString();
    }
    // Looks through the zones of all accounts, not just the one asked for.
    if (zoneByName(name))
        return error(400, 1061, name + " already exists");
    Zone &z = addZone(name, accountId, "pending");
    z.type = type;
    // addZone() gives a zone the history of one that has been there for a while. A zone just
    // created has no such history yet, so those fields are cleared and the times set to now.
    z.activatedOn.clear();
    z.originalNameServers.clear();
    z.originalRegistrar.clear();
    z.createdOn = now();
    z.modifiedOn = z.createdOn;
    if (type == "partial")
        z.verificationKey = QStringLiteral("%1-%2").arg(stableHash(z.id)).arg(stableHash(z.name));
    return ok(z.toJson());
}

FakeCloudflareServer::Response FakeCloudflareServer::deleteZone(const QString &id)
{
    removeZone(id);
    return ok(QJsonObject{{"id", id}});
}

// Marks a pending or initializing zone active when the test allows it. Repeated checks of one zone
// are held to the cooldown, measured with clockMs(), so a test's clock can run it down.
FakeCloudflareServer::Response FakeCloudflareServer::activationCheck(const QString &id)
{
    const qint64 nowMs = clockMs();
    if (m_activationCooldownSeconds > 0 && m_lastActivationCheck.contains(id)) {
        // With a 300 s cooldown, a last check at 10000 ms and now at 100000 ms, 210000 ms remain
        // and Retry-After says 210. Part of a second is rounded up.
        const qint64 wait = m_lastActivationCheck.value(id) + qint64(m_activationCooldownSeconds) * 1000 - nowMs;
        if (wait > 0) {
            Response r = error(429, 1224, "You may only perform this action once every 5 minutes");
            r.headers.append({"Retry-After", QByteArray::number((wait + 999) / 1000)});
            return r;
        }
    }
    // Reached by accepted checks only, so a refused one does not start the cooldown afresh.
    m_lastActivationCheck.insert(id, nowMs);
    Zone *z = zone(id);
    if (m_activateOnCheck && (z->status == "pending" || z->status == "initializing")) {
        z->status = "active";
        z->activatedOn = now();
        z->modifiedOn = z->activatedOn;
    }
    return ok(QJsonObject{{"id", id}});
}

FakeCloudflareServer::Response FakeCloudflareServer::purgeCache(const Request &request, const QString &id)
{
    const QJsonObject body = request.json();
    // There is no cache to clear: the request is checked for something to purge and acknowledged.
    // purge_everything has to be the boolean true, and for the others any array will do, an empty
    // one too.
    const bool everything = body.value("purge_everything").toBool();
    const bool some = body.value("files").isArray() || body.value("tags").isArray() || body.value("hosts").isArray() ||
                      body.value("prefixes").isArray();
    if (!everything && !some)
        return error(400, 1012,
                     R"(Request must contain one of "purge_everything", "files", "tags", "hosts" or "prefixes")");
    return ok(QJsonObject{{"id", id}});
}

namespace {

// The values each known setting takes; an empty list means "an object".
const QHash<QString, QStringList> &settingValues()
{
    static const QStringList onOff{"on", "off"};
    static const QHash<QString, QStringList> values{
        {"always_use_https", onOff},
        {"automatic_https_rewrites", onOff},
        {"brotli", onOff},
        {"development_mode", onOff},
        {"opportunistic_encryption", onOff},
        {"tls_1_3", {"on", "off", "zrt"}},
        {"min_tls_version", {"1.0", "1.1", "1.2", "1.3"}},
        {"ssl", {"off", "flexible", "full", "strict"}},
        {"security_level", {"off", "essentially_off", "low", "medium", "high", "under_attack"}},
        {"security_header", {}},
    };
    return values;
}

} // namespace

FakeCloudflareServer::Response FakeCloudflareServer::listSettings(const QString &zoneId)
{
    // Reports what the zone has stored, including settings a test added under names that
    // settingValues() does not list.
    QJsonArray list;
    const auto &settings = m_settings[zoneId];
    for (auto it = settings.begin(); it != settings.end(); ++it)
        list.append(QJsonObject{{"id", it.key()}, {"value", it->value}, {"editable", it->editable}, {"modified_on", it->modifiedOn}});
    return ok(list);
}

FakeCloudflareServer::Response FakeCloudflareServer::getSetting(const QString &zoneId, const QString &name)
{
    const auto &settings = m_settings[zoneId];
    if (!settings.contains(name))
        return error(404, 1003, "Invalid or missing zone setting: " + name);
    const ZoneSetting &s = settings[name];
    return ok(QJsonObject{{"id", name}, {"value", s.value}, {"editable", s.editable}, {"modified_on", s.modifiedOn}});
}

FakeCloudflareServer::Response FakeCloudflareServer::patchSetting(const Request &request, const QString &zoneId,
                                                                  const QString &name)
{
    auto &settings = m_settings[zoneId];
    // A name is accepted if the zone has it stored or the table knows it, so a known setting can
    // be written even where no value exists yet.
    if (!settings.contains(name) && !settingValues().contains(name))
        return error(404, 1003, "Invalid or missing zone setting: " + name);
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (!doc.isObject() || !doc.object().contains("value"))
        return error(400, 1007, "Invalid value for zone setting " + name);
    const QJsonValue value = doc.object().value("value");
    // Names outside the table can only come from a test's setSetting(), and they take any value.
    // For known ones the value must be a listed string, or an object where the list is empty.
    if (settingValues().contains(name)) {
        const QStringList allowed = settingValues().value(name);
        const bool good = allowed.isEmpty() ? value.isObject() : value.isString() && allowed.contains(value.toString());
        if (!good)
            return error(400, 1007, "Invalid value for zone setting " + name);
    }
    if (settings.contains(name) && !settings[name].editable)
        return error(400, 1008, "Zone setting " + name + " is not editable");
    // Stored as editable without asking, since a setting that is not editable was refused just
    // above.
    settings.insert(name, ZoneSetting{value, true, now()});
    // The zone carries the time left in seconds, so it has to follow the setting: "on" gives
    // 10800, three hours, and any other value 0.
    if (name == "development_mode")
        zone(zoneId)->developmentMode = value.toString() == "on" ? 10800 : 0;
    return ok(QJsonObject{{"id", name}, {"value", value}, {"editable", true}, {"modified_on", settings[name].modifiedOn}});
}

FakeCloudflareServer::Response FakeCloudflareServer::listRecords(const Request &request, const QString &zoneId)
{
    // Without match=any, a record must pass all the filters.
    const bool any = request.queryValue("match") == "any";
    const auto cs = Qt::CaseInsensitive;
    QList<const Record *> found;
    for (const auto &r : m_records[zoneId]) {
        // One entry for each parameter that is a filter; paging and match add none. Collecting the
        // results first lets one loop serve both ways of combining them.
        QList<bool> tests;
        for (const auto &[name, value] : request.query) {
            if (name == "type")
                tests.append(r->type == value);
            else if (name == "name" || name == "name.exact")
                tests.append(r->name.compare(value, cs) == 0);
            else if (name == "name.contains")
                tests.append(r->name.contains(value, cs));
            else if (name == "name.startswith")
                tests.append(r->name.startsWith(value, cs));
            else if (name == "name.endswith")
                tests.append(r->name.endsWith(value, cs));
            else if (name == "content" || name == "content.exact")
                tests.append(r->content == value);
            else if (name == "content.contains")
                tests.append(r->content.contains(value, cs));
            else if (name == "content.startswith")
                tests.append(r->content.startsWith(value, cs));
            else if (name == "content.endswith")
                tests.append(r->content.endsWith(value, cs));
            else if (name == "proxied")
                tests.append(r->proxied == (value == "true"));
            else if (name == "comment" || name == "comment.exact")
                tests.append(r->comment && r->comment->compare(value, cs) == 0);
            else if (name == "comment.contains")
                tests.append(r->comment && r->comment->contains(value, cs));
            else if (name == "comment.present")
                tests.append(r->comment.has_value());
            else if (name == "comment.absent")
                tests.append(!r->comment.has_value());
            else if (name == "search")
                tests.append(r->name.contains(value, cs) || r->content.contains(value, cs) ||
                             (r->comment && r->comment->contains(value, cs)));
        }
        // Without filters the list is empty and the record is kept. For a record with the right
        // type and another name, the tests are true and false: match=any keeps it, the default
        // does not.
        const bool keep = tests.isEmpty() || (any ? tests.contains(true) : !tests.contains(false));
        if (keep)
            found.append(r.get());
    }
    // A per_page up to 5000000 is accepted, but a page holds at most 5000, and result_info reports
    // the size used. A client has to page by that figure and not by the one it asked for.
    return servePage(request, found, [](const Record *r) { return r->toJson(); }, 100, 5000000, 1, 5000);
}

FakeCloudflareServer::Response FakeCloudflareServer::getRecord(const QString &zoneId, const QString &recordId)
{
    const Record *r = record(zoneId, recordId);
    if (!r)
        return error(404, 81044, "Record does not exist.");
    return ok(r->toJson());
}

// Serves create, PATCH and PUT. It builds the record in `next`, checks it as a whole and stores it
// at the very end, so a refused request leaves the store as it was. An empty recordId means
// create; `replace` is PUT.
FakeCloudflareServer::Response FakeCloudflareServer::writeRecord(const Request &request, const QString &zoneId,
                                                                 const QString &recordId, bool replace)
{
    const bool creating = recordId.isEmpty();
    Record *existing = creating ? nullptr : record(zoneId, recordId);
    if (!creating && !existing)
        return error(404, 81044, "Record does not exist.");
    if (existing && existing->locked)
        return error(400, 1046, "This record is locked and cannot be changed.");
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (!doc.isObject())
        return error(400, 9207, "Request body is invalid.");
    const QJsonObject body = doc.object();
    const Zone *z = zone(zoneId);

    // Blank for create and PUT, a copy of the stored record for PATCH, whose omitted fields
    // thereby keep their values.
    Record next;
    if (existing && !replace)
        next = *existing;
    if (creating || replace) {
        for (const char *key : {"type", "name", "content"}) {
            // The content may be missing when there is a data object, since for SRV and CAA it is
            // derived from that.
            if (!body.contains(key) && !(QLatin1String(key) == "content" && body.value("data").isObject()))
                return error(400, 9207, QStringLiteral("DNS record %1 is required.").arg(QLatin1String(key)));
        }
    }
    if (body.contains("type")) {
        if (!body.value("type").isString() || !knownRecordTypes().contains(body.value("type").toString()))
            return error(400, 9004, "DNS record type is invalid.");
        next.type = body.value("type").toString();
    }
    if (body.contains("name")) {
        if (!body.value("name").isString() || body.value("name").toString().trimmed().isEmpty())
            return error(400, 9000, "DNS name is invalid.");
        next.name = qualify(body.value("name").toString(), z->name);
    }
    // SRV and CAA are made from "data" only; their "content" is read-only and derived from it.
    const bool dataType = next.type == "SRV" || next.type == "CAA";
    // A PATCH that turns another type into SRV or CAA needs data as well, as the old record has
    // none to derive the content from. A PATCH of, say, the comment alone does not.
    const bool typeChanged = existing && existing->type != next.type;
    if (dataType && !body.value("data").isObject() &&
        (creating || replace || typeChanged || body.contains("content")))
        return dnsValidationError(next.type + " record needs a data object.");
    // A null counts as left out. Otherwise the data is checked against the type the record will
    // have, which is why the type is read first.
    if (body.contains("data") && !body.value("data").isNull()) {
        if (!body.value("data").isObject())
            return error(400, 9207, "Request body is invalid.");
        if (const auto fault = dataFault(next.type, body.value("data").toObject()))
            return dnsValidationError(*fault);
        next.data = body.value("data").toObject();
        if (next.type == "SRV") {
            next.priority = next.data.value("priority").toInteger();
            // Weight 5, port 5060 and target sip.example.net make the content "5 5060
            // sip.example.net".
            next.content = QStringLiteral("%1 %2 %3")
                               .arg(next.data.value("weight").toInteger())
                               .arg(next.data.value("port").toInteger())
                               .arg(next.data.value("target").toString());
        } else if (next.type == "CAA") {
            // The value is put in quotes: flags 0, tag issue and value ca.example make the content
            // 0 issue "ca.example".
            next.content = QStringLiteral("%1 %2 \"%3\"")
                               .arg(next.data.value("flags").toInteger())
                               .arg(next.data.value("tag").toString(), next.data.value("value").toString());
        }
    }
    // For SRV and CAA a "content" sent along with the data is passed over, as the derived one
    // stands.
    if (body.contains("content") && !dataType) {
        if (!body.value("content").isString())
            return error(400, 9207, "Request body is invalid.");
        next.content = body.value("content").toString();
    }
    // Create and PUT start from 1, automatic; a PATCH without "ttl" keeps the stored one.
    if (replace || creating)
        next.ttl = 1;
    if (body.contains("ttl")) {
        const auto ttl = strictInteger(body.value("ttl"));
        // 1, 60 and 86400 pass, while 0, 59 and 86401 do not. strictInteger() has already turned
        // away 300.5 and "300".
        if (!ttl || (*ttl != 1 && (*ttl < 60 || *ttl > 86400)))
            return error(400, 9021, "Invalid TTL. Must be between 60 and 86400 seconds, or 1 for Automatic.");
        next.ttl = *ttl;
    }
    // As with the TTL, create and PUT fall back to the default, and PATCH keeps what is stored. A
    // null counts as left out.
    if (replace || creating)
        next.proxied = false;
    if (body.contains("proxied") && !body.value("proxied").isNull()) {
        if (!body.value("proxied").isBool())
            return error(400, 9003, "Invalid 'proxied' value, must be a boolean");
        next.proxied = body.value("proxied").toBool();
    }
    if (body.contains("priority") && !body.value("priority").isNull()) {
        const auto priority = strictInteger(body.value("priority"));
        if (!priority || *priority < 0 || *priority > 65535)
            return error(400, 9101, "Priority must be an integer between 0 and 65535.");
        next.priority = *priority;
    } else if (replace) {
        next.priority.reset();
    }
    // Absent and null differ here: a PATCH without the key keeps the comment, while null removes
    // it.
    if (body.contains("comment")) {
        const QJsonValue c = body.value("comment");
        if (!c.isNull() && !c.isString())
            return error(400, 9207, "Request body is invalid.");
        // An empty comment removes it.
        next.comment = c.isString() && !c.toString().isEmpty() ? std::optional<QString>(c.toString()) : std::nullopt;
    } else if (replace) {
        next.comment.reset();
    }
    if (body.contains("tags")) {
        const QJsonValue t = body.value("tags");
        if (!t.isNull() && !t.isArray())
            return error(400, 9207, "Request body is invalid.");
        // The list sent replaces the old one whole; tags are not merged. Null or an empty list
        // clears them.
        next.tags.clear();
        for (const QJsonValue &tag : t.toArray())
            next.tags.append(tag.toString());
    } else if (replace) {
        next.tags.clear();
    }

    // Checks on the record as it would stand.
    if (next.type == "A" && QHostAddress(next.content).protocol() != QAbstractSocket::IPv4Protocol)
        return error(400, 9005, "Content for A record must be a valid IPv4 address.");
    if (next.type == "AAAA" && QHostAddress(next.content).protocol() != QAbstractSocket::IPv6Protocol)
        return error(400, 9006, "Content for AAAA record must be a valid IPv6 address.");
    // Comes after the address checks, so an A or AAAA record without content gets their more
    // specific errors.
    if (next.content.isEmpty())
        return error(400, 9007, "Content for " + next.type + " record is invalid.");
    // Brought to the stored form before the search for duplicates, so that "Mail.Example.net." is
    // seen to be the same target as "mail.example.net".
    if (next.type == "CNAME" || next.type == "MX" || next.type == "NS")
        next.content = storedHost(next.content);
    // Judged on the finished record, so a PATCH that only changes the type to MX is refused if no
    // priority is stored.
    if (next.type == "MX" && !next.priority)
        return error(400, 9101, "Priority must be set for MX records.");
    // Also catches a PATCH that changes a proxied A record to TXT without sending "proxied" as
    // false.
    if (next.proxied && !next.proxiable())
        return error(400, 9004, "This record type cannot be proxied.");
    // A proxied record has an automatic TTL, so a valid figure sent with it is overridden rather
    // than refused.
    if (next.proxied)
        next.ttl = 1;
    for (const auto &other : m_records[zoneId]) {
        // The record being changed must not clash with itself. On create recordId is empty and
        // matches no stored id, so nothing is skipped.
        if (other->id == recordId || other->name.compare(next.name, Qt::CaseInsensitive) != 0)
            continue;
        // The order decides the error code: an exact double is reported as such even for a CNAME.
        // Then a CNAME cannot join any record of the same name, and no record can join a CNAME.
        // Other types may share a name.
        if (other->type == next.type && other->content == next.content)
            return error(400, 81058, "An identical record already exists.");
        if (next.type == "CNAME")
            return error(400, 81053, "An A, AAAA, or CNAME record with that host already exists.");
        if (other->type == "CNAME")
            return error(400, 81054, "A CNAME record with that host already exists.");
    }

    // Read once, so a new record has the same creation and change times to the last digit.
    const QString when = now();
    next.modifiedOn = when;
    if (creating) {
        // Cleared so that addRecord() assigns a fresh id.
        next.id.clear();
        next.createdOn = when;
        next.zoneName = z->name;
        return ok(addRecord(zoneId, std::move(next)).toJson());
    }
    // After a PUT `next` lacks what a client cannot set: identity, creation time and the test's
    // own changes to the JSON. They are taken over before the stored record is overwritten in
    // place, which keeps pointers to it valid.
    next.id = existing->id;
    next.zoneId = existing->zoneId;
    next.zoneName = existing->zoneName;
    next.createdOn = existing->createdOn;
    next.extra = existing->extra;
    next.removedKeys = existing->removedKeys;
    *existing = std::move(next);
    return ok(existing->toJson());
}

FakeCloudflareServer::Response FakeCloudflareServer::deleteRecord(const QString &zoneId, const QString &recordId)
{
    auto &list = m_records[zoneId];
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto &r) { return r->id == recordId; });
    if (it == list.end())
        return error(404, 81044, "Record does not exist.");
    // A locked record refuses deletion with the same error as a change, and a test can only unlock
    // it through record().
    if ((*it)->locked)
        return error(400, 1046, "This record is locked and cannot be changed.");
    list.erase(it);
    return ok(QJsonObject{{"id", recordId}});
}

// Answers the analytics queries for one zone or one account. The query text is not parsed, only
// searched for the dataset and the scope; the figures depend on the variables alone.
FakeCloudflareServer::Response FakeCloudflareServer::graphql(const Request &request)
{
    // GraphQL errors travel with the HTTP status 200 and "data" as null, so a client has to look
    // into "errors".
    const auto graphError = [](const QString &message) {
        const QJsonObject body{{"data", QJsonValue()},
                               {"errors", QJsonArray{QJsonObject{{"message", message},
                                                                 {"path", QJsonValue()},
                                                                 {"extensions", QJsonObject{{"code", "bad_request"}}}}}}};
        return Response{200, {}, compact(body), "application/json"};
    };
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (!doc.isObject() || !doc.object().value("query").isString())
        return graphError("failed to parse request body: a query is required");
    const QString query = doc.object().value("query").toString();
    const QJsonObject vars = doc.object().value("variables").toObject();
    const bool zoneQuery = query.contains("zones(");
    const bool accountQuery = query.contains("accounts(");
    // Exactly one scope is allowed: a query that names both zones and accounts, or neither, is
    // turned down.
    if (!query.contains("httpRequestsAdaptiveGroups") || zoneQuery == accountQuery)
        return graphError("unsupported query for this server");
    const QString tag = vars.value(zoneQuery ? "zoneTag" : "accountTag").toString();
    const QDateTime since = QDateTime::fromString(vars.value("since").toString(), Qt::ISODate);
    const QDateTime until = QDateTime::fromString(vars.value("until").toString(), Qt::ISODate);
    if (!since.isValid() || !until.isValid())
        return graphError("cannot parse DateTime variables since/until");
    // A range of exactly one day, 86400 s, passes. One that is empty or runs backwards is not an
    // error; it gives no groups further down.
    const qint64 span = since.secsTo(until);
    if (span > 86400)
        return graphError("query time range is too large: the maximum is 86400 seconds (1 day)");

    Analytics total;
    if (zoneQuery) {
        if (!zone(tag))
            return graphError("zone '" + tag + "' does not exist or is not accessible");
        total = zoneAnalytics(tag);
    } else {
        if (!account(tag))
            return graphError("account '" + tag + "' does not exist or is not accessible");
        // An account's figures are the sum over its zones, so they agree with what zone queries
        // return. An account without zones gets zeros.
        for (const auto &z : m_zones) {
            if (z->accountId == tag) {
                const Analytics a = zoneAnalytics(z->id);
                total.requests += a.requests;
                total.bytes += a.bytes;
                total.visits += a.visits;
            }
        }
    }
    QJsonArray groups;
    if (span > 0) {
        // Daily figures are scaled to the range and cut to whole numbers: six hours are 21600 /
        // 86400 = 0.25, so 5000 requests a day come out as 1250.
        const double share = double(span) / 86400.0;
        groups.append(QJsonObject{{"count", qint64(double(total.requests) * share)},
                                  {"sum", QJsonObject{{"visits", qint64(double(total.visits) * share)},
                                                      {"edgeResponseBytes", qint64(double(total.bytes) * share)}}}});
    }
    const QJsonObject viewer{{zoneQuery ? "zones" : "accounts", QJsonArray{QJsonObject{{"httpRequestsAdaptiveGroups", groups}}}}};
    // "errors" is null on success and not an empty list, so a client must accept null there.
    const QJsonObject body{{"data", QJsonObject{{"viewer", viewer}}}, {"errors", QJsonValue()}};
    return Response{200, {}, compact(body), "application/json"};
}
