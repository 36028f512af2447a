/*
 * Serves the KV part of the fake server from memory: a store of namespaces and their entries, and
 * the request handler that reads and changes it. handleKV returns nothing for a path that isn't a
 * KV one; otherwise it picks the route by segment count and method, and checks the input before it
 * changes the store. Key listings go out in pages whose cursor is the encoded name of a page's
 * last key, so they depend on the entries being held in a sorted map. Values are written through a
 * multipart form and read back as raw bytes.
 */
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerKV.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Response = FakeCloudflareServer::Response;

QJsonObject namespaceJson(const FakeKVStore::Namespace &ns)
{
    return {{"id", ns.id}, {"title", ns.title}, {"supports_url_encoding", ns.supportsUrlEncoding}};
}

// Takes whole numbers also when written with a decimal point or an exponent: "1e3" fails as an
// integer but passes as a double equal to its own integer part, giving 1000, while "60.5" gives
// nothing.
std::optional<qint64> integerParameter(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (ok)
        return n;
    const double d = text.toDouble(&ok);
    if (ok && d == double(qint64(d)))
        return qint64(d);
    return std::nullopt;
}

QByteArray encodeCursor(const QString &lastName)
{
    return lastName.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QString> decodeCursor(const QString &cursor)
{
    // Without AbortOnBase64DecodingErrors stray characters would be skipped, and a bad cursor
    // would still decode to some name.
    const auto decoded = QByteArray::fromBase64Encoding(cursor.toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return QString::fromUtf8(*decoded);
}

struct Part
{
    QByteArray name;
    QByteArray content;
};

// The parts of a multipart/form-data body; nothing when it is not well formed.
std::optional<QList<Part>> multipartParts(const QByteArray &contentType, const QByteArray &body)
{
    const QByteArray marker = "boundary=";
    const qsizetype at = contentType.indexOf(marker);
    if (!contentType.startsWith("multipart/form-data") || at < 0)
        return std::nullopt;
    // Takes everything after the marker, so the boundary has to be the last parameter; quotes
    // around it are dropped.
    QByteArray boundary = contentType.mid(at + marker.size()).trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    if (boundary.isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    if (!body.startsWith(delimiter + "\r\n"))
        return std::nullopt;
    QList<Part> parts;
    // Stands just after a delimiter line: for the boundary B, "--B" and its line break make 5.
    qsizetype pos = delimiter.size() + 2;
    for (;;) {
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0)
            return std::nullopt;
        const QByteArray headers = body.mid(pos, headersEnd - pos);
        // The line break before a delimiter belongs to the delimiter, not to the content, which
        // may hold line breaks of its own.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
        if (next < 0)
            return std::nullopt;
        Part part;
        part.content = body.mid(headersEnd + 4, next - headersEnd - 4);
        // The first match counts, so name has to stand before filename, which ends in the same
        // letters.
        const qsizetype nameAt = headers.indexOf("name=\"");
        if (nameAt < 0)
            return std::nullopt;
        const qsizetype nameEnd = headers.indexOf('"', nameAt + 6);
        if (nameEnd < 0)
            return std::nullopt;
        part.name = headers.mid(nameAt + 6, nameEnd - nameAt - 6);
        parts.append(part);
        pos = next + 2 + delimiter.size();
        // The closing delimiter ends in "--" and must be the last thing in the body; any other
        // delimiter is followed by a line break and another part.
        if (body.mid(pos, 4) == "--\r\n" && pos + 4 == body.size())
            return parts;
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
    }
}

} // namespace

// ---- Store ------------------------------------------------------------------------------------------

FakeKVStore::Namespace &FakeKVStore::addNamespace(const QString &accountId, const QString &title, const QString &id)
{
    // The reference returned points into the list and is good only until namespaces are next added
    // or removed, so seedDemo copies the id out at once. Without a given id the counter is written
    // as 32 hexadecimal digits: 26 becomes 30 zeros and 1a.
    Namespace ns;
    ns.id = id.isEmpty() ? QStringLiteral("%1").arg(++m_counter, 32, 16, QLatin1Char('0')) : id;
    ns.accountId = accountId;
    ns.title = title;
    m_namespaces.append(ns);
    m_entries[ns.id];
    return m_namespaces.last();
}

// Searches all accounts, so a caller that cares compares accountId itself, as handleKV does. The
// pointer goes stale when the list changes.
FakeKVStore::Namespace *FakeKVStore::findNamespace(const QString &id)
{
    for (Namespace &ns : m_namespaces) {
        if (ns.id == id)
            return &ns;
    }
    return nullptr;
}

QList<FakeKVStore::Namespace> FakeKVStore::namespaces(const QString &accountId) const
{
    QList<Namespace> out;
    for (const Namespace &ns : m_namespaces) {
        if (ns.accountId == accountId)
            out.append(ns);
    }
    return out;
}

bool FakeKVStore::removeNamespace(const QString &id)
{
    m_entries.remove(id);
    return m_namespaces.removeIf([&](const Namespace &ns) { return ns.id == id; }) > 0;
}

// Replaces the whole entry, so an earlier expiration or metadata is gone unless given again. The
// namespace isn't checked.
void FakeKVStore::put(const QString &namespaceId, const QString &key, const QByteArray &value,
                      std::optional<qint64> expiration, std::optional<QJsonValue> metadata)
{
    m_entries[namespaceId][key] = Entry{value, expiration, std::move(metadata)};
}

std::optional<FakeKVStore::Entry> FakeKVStore::entry(const QString &namespaceId, const QString &key) const
{
    const auto ns = m_entries.constFind(namespaceId);
    if (ns == m_entries.constEnd())
        return std::nullopt;
    const auto it = ns->constFind(key);
    if (it == ns->constEnd())
        return std::nullopt;
    return *it;
}

QStringList FakeKVStore::keys(const QString &namespaceId) const
{
    return m_entries.value(namespaceId).keys();
}

// Numbers are padded to four digits so that sorted order is numeric order up to 9999: "k" gives
// k0001, k0002 and so on.
void FakeKVStore::addGeneratedKeys(const QString &namespaceId, int count, const QString &prefix)
{
    for (int i = 1; i <= count; ++i)
        put(namespaceId, prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), "value " + QByteArray::number(i));
}

// Gives one namespace with mixed entries, one whose keys all expire a day from now, and one with
// no keys at all.
void FakeKVStore::seedDemo(const QString &accountId)
{
    const QString config = addNamespace(accountId, "app-config").id;
    put(config, "feature-flags", R"({"newCheckout": true, "betaBanner": false})", std::nullopt,
        QJsonObject{{"owner", "web"}, {"version", 3}});
    put(config, "maintenance-message", "We'll be back shortly.");
    put(config, "theme/default", "light");
    const QString sessions = addNamespace(accountId, "sessions").id;
    const qint64 inADay = QDateTime::currentSecsSinceEpoch() + 86400;
    for (int i = 1; i <= 12; ++i)
        put(sessions, QStringLiteral("session:%1").arg(i, 3, 10, QLatin1Char('0')), "user-" + QByteArray::number(i),
            inADay);
    addNamespace(accountId, "rate-limits");
}

// ---- Routes -----------------------------------------------------------------------------------------

FakeKVStore &FakeCloudflareServer::kv()
{
    if (!m_kv)
        m_kv = std::make_shared<FakeKVStore>();
    return *m_kv;
}

std::optional<FakeCloudflareServer::Response> FakeCloudflareServer::handleKV(const Request &request)
{
    const QStringList &s = request.segments;
    if (s.size() < 5 || s[0] != "accounts" || s[2] != "storage" || s[3] != "kv" || s[4] != "namespaces")
        return std::nullopt;
    FakeKVStore &store = kv();
    const QString accountId = s[1];
    const QByteArray &m = request.method;
    const auto noRoute = [] { return error(404, 7000, "No route for that URI"); };
    const auto badRequest = [](const QString &message) { return error(400, 10001, message); };

    if (s.size() == 5) {
        if (m == "GET") {
            QJsonArray all;
            for (const auto &ns : store.namespaces(accountId))
                all.append(namespaceJson(ns));
            return page(request, all, 20, 100, 5);
        }
        if (m == "POST") {
            const QJsonValue title = request.json().value("title");
            if (!title.isString() || title.toString().isEmpty())
                return badRequest("create namespace: 'title' is required");
            for (const auto &ns : store.namespaces(accountId)) {
                if (ns.title == title.toString())
                    return error(400, 10014, "create namespace: 'a namespace with this account ID and title already exists'");
            }
            return ok(namespaceJson(store.addNamespace(accountId, title.toString())));
        }
        return noRoute();
    }

    // The lookup isn't limited to the account, hence the comparison: a namespace of another
    // account gets the same answer as one that doesn't exist.
    FakeKVStore::Namespace *ns = store.findNamespace(s[5]);
    if (!ns || ns->accountId != accountId)
        return error(404, 10013, "namespace not found");
    // Copied, since removing the namespace leaves `ns` pointing at nothing valid.
    const QString namespaceId = ns->id;

    if (s.size() == 6) {
        if (m == "PUT") {
            const QJsonValue title = request.json().value("title");
            if (!title.isString() || title.toString().isEmpty())
                return badRequest("rename namespace: 'title' is required");
            ns->title = title.toString();
            return ok(QJsonValue());
        }
        if (m == "DELETE") {
            store.removeNamespace(namespaceId);
            return ok(QJsonValue());
        }
        return noRoute();
    }

    if (s.size() == 7 && s[6] == "keys" && m == "GET") {
        qint64 limit = 1000;
        if (request.hasQuery("limit")) {
            const auto n = integerParameter(request.queryValue("limit"));
            if (!n || *n < 10 || *n > 1000)
                return badRequest("Invalid key_limit provided: must be between 10 and 1000");
            limit = *n;
        }
        const QString prefix = request.queryValue("prefix");
        std::optional<QString> after;
        // An empty cursor counts as none, and it is also what the last page hands out.
        if (!request.queryValue("cursor").isEmpty()) {
            after = decodeCursor(request.queryValue("cursor"));
            if (!after)
                return badRequest("Invalid cursor");
        }
        // A namespace present in m_lagging is listed from that map instead of its real entries,
        // while reads of single values still use the real ones, so the two can differ.
        const auto lagging = store.m_lagging.constFind(namespaceId);
        const QMap<QString, FakeKVStore::Entry> listed =
            lagging != store.m_lagging.cend() ? *lagging : store.m_entries.value(namespaceId);
        QStringList matching;
        // The keys come sorted, and those up to and including the cursor's are passed over. It is
        // a comparison, so paging goes on even if that key has been deleted since.
        for (const QString &key : listed.keys()) {
            if (key.startsWith(prefix) && (!after || key > *after))
                matching.append(key);
        }
        const QMap<QString, QJsonValue> oddExpirations = store.m_listedExpiration.value(namespaceId);
        QJsonArray result;
        // m_overfill lets a page hold more keys than asked for, while the cursor still counts from
        // the limit: with a limit of 10, an overfill of 2 and 15 keys, 12 are listed and the next
        // page begins at the eleventh.
        for (qsizetype i = 0; i < matching.size() && i < limit + m_overfill; ++i) {
            const FakeKVStore::Entry e = listed.value(matching[i]);
            QJsonObject key{{"name", matching[i]}};
            // A value set for the listing takes precedence over the entry's own expiration and may
            // be any JSON value.
            if (oddExpirations.contains(matching[i]))
                key.insert("expiration", oddExpirations.value(matching[i]));
            else if (e.expiration)
                key.insert("expiration", *e.expiration);
            if (e.metadata)
                key.insert("metadata", *e.metadata);
            result.append(key);
        }
        const bool more = matching.size() > limit;
        // With 25 keys and a limit of 10, the pages hold 10, 10 and 5, and the third sends an
        // empty cursor. The index limit - 1 is in range because `more` holds.
        const QString cursor = more ? QString::fromLatin1(encodeCursor(matching[limit - 1])) : QString();
        return ok(result, QJsonObject{{"count", result.size()}, {"cursor", cursor}});
    }

    if (s.size() == 7 && s[6] == "bulk" && m == "DELETE") {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isArray())
            return badRequest("bulk delete: the body must be a JSON array of key names");
        const QJsonArray names = document.array();
        if (names.size() > 10000)
            return error(400, 10026, "bulk delete: at most 10000 keys may be deleted at once");
        // All names are checked before the first is removed, so a refused request deletes nothing.
        // Names that aren't there are passed over.
        for (const QJsonValue &name : names) {
            if (!name.isString())
                return badRequest("bulk delete: every key name must be a string");
        }
        for (const QJsonValue &name : names)
            store.m_entries[namespaceId].remove(name.toString());
        return ok(QJsonValue());
    }

    if (s.size() == 8 && s[6] == "values") {
        const QString key = s[7];
        if (m == "GET") {
            const auto e = store.entry(namespaceId, key);
            if (!e)
                return error(404, 10009, "get: 'key not found'");
            return Response{200, {}, e->value, "application/octet-stream"};
        }
        if (m == "DELETE") {
            store.m_entries[namespaceId].remove(key);
            return ok(QJsonValue());
        }
        if (m == "PUT") {
            std::optional<qint64> expiration;
            // A lifetime wins over a fixed time when both are given. It is added to the clock as
            // shifted by m_clockOffset: at 1000 with no shift, 60 gives 1060.
            if (request.hasQuery("expiration_ttl")) {
                const auto ttl = integerParameter(request.queryValue("expiration_ttl"));
                if (!ttl || *ttl < 60)
                    return error(400, 10019, "Invalid expiration_ttl: it must be at least 60");
                expiration = QDateTime::currentSecsSinceEpoch() + store.m_clockOffset + *ttl;
            } else if (request.hasQuery("expiration")) {
                expiration = integerParameter(request.queryValue("expiration"));
                if (!expiration)
                    return error(400, 10019, "Invalid expiration: it must be a number of seconds since the epoch");
            }
            const auto parts = multipartParts(request.header("Content-Type"), request.body);
            if (!parts)
                return badRequest("write: the body must be a multipart form with a value part");
            std::optional<QByteArray> value;
            std::optional<QJsonValue> metadata;
            // Parts with other names are ignored, and of two with the same name the last one
            // counts.
            for (const Part &part : *parts) {
                if (part.name == "value") {
                    value = part.content;
                } else if (part.name == "metadata") {
                    // The list around it lets a bare 3 or "x" parse as metadata too. Exactly one
                    // element is required, which refuses an empty part and "1,2".
                    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + part.content + "]");
                    if (!wrapped.isArray() || wrapped.array().size() != 1)
                        return error(400, 10020, "write: the metadata is not valid JSON");
                    metadata = wrapped.array().first();
                }
            }
            if (!value)
                return badRequest("write: the form has no value part");
            // Reached only once the parameters and the form are accepted, so a refused write
            // leaves the old entry as it was.
            store.put(namespaceId, key, *value, expiration, metadata);
            return ok(QJsonValue());
        }
        return noRoute();
    }
    return noRoute();
}
