// Over 600 lines on purpose: the one table of the API contract the fake checks every request against.
#include "support/ApiContract.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace ApiContract {
namespace {

// ---- Endpoints the reference lacks ------------------------------------------------------------------
//
// The one list of what the fake accepts beyond the reference, and why. A path here is matched (whole)
// against the path as sent, relative to /client/v4 unless `outsideApi`. An entry for a documented
// operation replaces the reference's check of that operation (where the reference is known to be wrong).
struct Unlisted
{
    // Compared byte for byte in findUnlisted, where "*" matches any method.
    QByteArray method;
    QString pathRegex;
    // Must equal the request's own flag, so "/tail/x" matches its entry only when it was sent
    // outside /client/v4.
    bool outsideApi = false;
    // A parameter not named here is a fault, so an entry that replaces a documented operation must
    // repeat the documented parameters still in use. Named parameters may be absent.
    QStringList query;                                // accepted query parameters (any value)
    std::function<QString(const QByteArray &)> body;  // empty: any body; else the fault ("query: missing")
    const char *why;
};

// Returns an empty string when the body fits. Faults keep the form "pointer: message", because
// check() cuts the pointer off at the first colon: {"name": 5} checked for a string gives
// "body.name: wrong type", and the pointer is "body.name".
QString requireJsonObjectWith(const QByteArray &body, const QString &key, QJsonValue::Type type)
{
    // A body that does not parse gives a null document, so broken JSON, an empty body and a
    // top-level array all end in the same fault.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return "body: must be a JSON object";
    const QJsonObject object = doc.object();
    if (!object.contains(key))
        return "body." + key + ": required";
    // Undefined as the wanted type means that the key must be there but may hold anything, null
    // included. A key that is present never has that type itself, so it is free to serve as the
    // marker.
    if (type != QJsonValue::Undefined && object.value(key).type() != type)
        return "body." + key + ": wrong type";
    return {};
}

// Built once and kept until the program ends, which lets findUnlisted hand out pointers into it.
// Each "[^/]+" covers exactly one segment, so the entry for a bucket's objects and the one for a
// single object never match the same path.
const QList<Unlisted> &unlistedEndpoints()
{
    static const QList<Unlisted> list{
        {"POST", "/graphql", false, {},
         [](const QByteArray &b) { return requireJsonObjectWith(b, "query", QJsonValue::String); },
         "GraphQL Analytics API: its own schema, not part of the REST reference. Body {query, variables?}."},
        {"GET", "/accounts/[^/]+/r2/buckets/[^/]+/objects", false, {"per_page", "prefix", "cursor"}, {},
         "The objects of an R2 bucket, by cursor: the reference documents buckets, not their objects. Answers a "
         "list of {key, size, etag, last_modified, ...} with result_info {cursor, is_truncated}."},
        {"GET", "/accounts/[^/]+/r2/buckets/[^/]+/objects/[^/]+", false, {}, {},
         "Download of one R2 object (the raw bytes): not in the reference. The key is one encoded segment, '/' as %2F."},
        {"PUT", "/accounts/[^/]+/r2/buckets/[^/]+/objects/[^/]+", false, {}, {},
         "Upload of one R2 object (the raw bytes, its own content type): not in the reference."},
        {"DELETE", "/accounts/[^/]+/r2/buckets/[^/]+/objects/[^/]+", false, {}, {},
         "Deletion of one R2 object: not in the reference."},
        {"GET", "/tail/[^/]+", true, {}, {},
         "The Workers tail WebSocket at the URL POST .../workers/scripts/{name}/tails returns: outside /client/v4."},
        {"GET", "/accounts/[^/]+/workers/scripts/[^/]+/secrets", false, {}, {},
         "A Worker script's secrets (names and types): the reference of this date lacks the secrets endpoints."},
        {"PUT", "/accounts/[^/]+/workers/scripts/[^/]+/secrets", false, {},
         [](const QByteArray &b) { return requireJsonObjectWith(b, "name", QJsonValue::String); },
         "Sets a Worker secret, body {name, text, type}: missing from the reference of this date."},
        {"DELETE", "/accounts/[^/]+/workers/scripts/[^/]+/secrets/[^/]+", false, {}, {},
         "Deletes a Worker secret: missing from the reference of this date."},
        {"PUT", "/accounts/[^/]+/storage/kv/namespaces/[^/]+/values/[^/]+", false, {"expiration", "expiration_ttl"}, {},
         "A KV value write: the reference's description names expiration and expiration_ttl but it lists no query "
         "parameters; its multipart body marks metadata required, which the API does not ask for."},
        {"GET", "/accounts/[^/]+/pages/projects", false, {"page"}, {},
         "Pages projects: the API pages the listing (result_info.total_pages) and takes page=n; the reference "
         "lists no query parameters."},
        {"GET", "/accounts/[^/]+/pages/projects/[^/]+/deployments", false, {"page", "env"}, {},
         "Pages deployments: paged by the API like the projects (page=n); the reference lists only env."},
        {"GET", "/accounts/[^/]+/pages/projects/[^/]+/domains", false, {"page"}, {},
         "Pages custom domains: paged by the API like the projects (page=n); the reference lists no query parameters."},
        {"PATCH", "/zones/[^/]+/settings/[^/]+", false, {},
         [](const QByteArray &b) { return requireJsonObjectWith(b, "value", QJsonValue::Undefined); },
         "One zone setting: the API takes {value}; the reference's body is the whole setting with `id` required, "
         "which the API takes from the path."},
        {"GET", "/zones/[^/]+/ct/alerting", false, {}, {},
         "Certificate Transparency alerting of a zone (the SSL/TLS tab): not in the reference. Answers {enabled, emails}."},
        {"PATCH", "/zones/[^/]+/ct/alerting", false, {},
         [](const QByteArray &b) { return requireJsonObjectWith(b, "enabled", QJsonValue::Bool); },
         "Certificate Transparency alerting of a zone: not in the reference. Body {enabled, emails?}."},
        {"PUT", "/accounts/[^/]+/cfd_tunnel/[^/]+/configurations", false, {},
         [](const QByteArray &b) -> QString {
             // This has to come first: toObject() turns a config of the wrong type into an empty
             // object, and the missing ingress would then be accepted below.
             if (QString fault = requireJsonObjectWith(b, "config", QJsonValue::Object); !fault.isEmpty())
                 return fault;
             const QJsonValue ingress = QJsonDocument::fromJson(b).object().value("config").toObject().value("ingress");
             // An absent ingress is accepted, but an explicit null is not: null is a value of its
             // own and falls through to the array test.
             if (ingress.isUndefined())
                 return {};
             if (!ingress.isArray())
                 return "body.config.ingress: wrong type";
             for (const QJsonValue &rule : ingress.toArray()) {
                 // Only a string `service` is demanded. [{"service": "http_status:404"}] passes,
                 // {"hostname": "a.example"} alone does not, and an empty list passes because
                 // there is no rule to fail. The first bad rule ends the check.
                 if (!rule.isObject() || !rule.toObject().value("service").isString())
                     return "body.config.ingress[]: service required";
             }
             return {};
         },
         "A tunnel's configuration: the reference requires `hostname` on every ingress rule, but the final "
         "catch-all rule the API itself demands has none ({\"service\": \"http_status:404\"}). Body {config}."},
    };
    return list;
}

// Success answers the reference gets wrong, by operation: the schema checked instead, and why.
struct CorrectedResponse
{
    QByteArray method;
    // Compared as text with the path in the table, so the names in braces must agree too.
    QString path; // as the reference writes it
    // JSON text in the same form as the table's schemas. It may use "$ref" to name them, since
    // validate() looks each name up in the table.
    const char *schema;
    const char *why;
};

const QList<CorrectedResponse> &correctedResponses()
{
    static const QList<CorrectedResponse> list{
        {"GET", "/accounts/{account_id}/r2/buckets",
         R"({"allOf":[{"$ref":"r2_v4_response_list"},{"properties":{"result":{"properties":{"buckets":)"
         R"({"items":{"$ref":"r2_bucket"},"type":"array"}},"type":"object"}},"type":"object"}]})",
         "The bucket listing: the reference's result is both an object and an array at once (its allOf parts "
         "disagree); the API answers an object that holds the list as \"buckets\"."},
    };
    return list;
}

// Expects the table's template path, not the path of a request. No value means that the caller
// keeps the reference's own schema.
std::optional<QJsonObject> correctedResponse(const QByteArray &method, const QString &path)
{
    for (const CorrectedResponse &c : correctedResponses()) {
        if (c.method == method && c.path == path)
            return QJsonDocument::fromJson(c.schema).object();
    }
    return std::nullopt;
}

const Unlisted *findUnlisted(const QByteArray &method, const QByteArray &path, bool outsideApi)
{
    for (const Unlisted &u : unlistedEndpoints()) {
        if (u.outsideApi != outsideApi || (u.method != "*" && u.method != method))
            continue;
        // Kept across calls: every request walks the list, and without this each pattern it passes
        // would be compiled again.
        static QHash<QString, QRegularExpression> compiled;
        auto it = compiled.find(u.pathRegex);
        // Without the anchoring, the pattern for ".../pages/projects" would also match
        // ".../pages/projects/p/domains" and apply the wrong entry.
        if (it == compiled.end())
            it = compiled.insert(u.pathRegex, QRegularExpression(QRegularExpression::anchoredPattern(u.pathRegex)));
        if (it->match(QString::fromUtf8(path)).hasMatch())
            return &u;
    }
    return nullptr;
}

// ---- The table ------------------------------------------------------------------------------------

// One documented operation; its JSON (query, body, response) is parsed on first use.
struct Operation
{
    QByteArray method;
    QString path;
    QStringList segments; // "{x}" for a parameter
    // How many segments are fixed text; findOperation ranks by it. "/zones/{id}/settings/ssl" has
    // 3, "/zones/{id}/settings/{setting_id}" has 2.
    int literals = 0;
    // The JSON column of the table line, left as text until parse() needs it.
    QByteArray raw;
    // This and the fields below are mutable because the table is handed out as const and filled in
    // late. Until parse() has run they are empty, and every query parameter would look
    // undocumented.
    mutable bool parsed = false;
    mutable QJsonObject query;
    // Anything but an object here means that no JSON body is described, and check() then leaves
    // the request's body alone.
    mutable QJsonValue body;
    mutable bool bodyRequired = false;
    mutable QJsonValue response;

    void parse() const
    {
        if (parsed)
            return;
        // Set before the work, so a line whose JSON is broken is tried once and then stays without
        // query, body and response.
        parsed = true;
        const QJsonObject o = QJsonDocument::fromJson(raw).object();
        query = o.value("query").toObject();
        body = o.value("body");
        bodyRequired = o.value("bodyRequired").toBool();
        response = o.value("response");
    }
};

// The table is a few thousand lines "<kind>\t<key>\t<json>": loading only splits them; each line's JSON
// is parsed when a request first needs it (a whole parse costs seconds under the sanitizers).
struct Table
{
    QByteArray text;
    // findOperation returns pointers into this list, so it must not grow or change once table()
    // has built it.
    QList<Operation> operations;
    QHash<QString, QByteArray> rawSchemas;
    // The parsed form of rawSchemas, filled by schema() name by name.
    mutable QHash<QString, QJsonObject> schemas;
    qint64 loadMs = 0;

    // An unknown name yields an empty object, which is remembered like any other and which
    // validate() takes as no constraint at all. The result is a copy, so later insertions into the
    // hash cannot disturb a caller that still holds it.
    QJsonObject schema(const QString &name) const
    {
        auto it = schemas.constFind(name);
        if (it == schemas.constEnd())
            it = schemas.insert(name, QJsonDocument::fromJson(rawSchemas.value(name)).object());
        return *it;
    }
};

// The first call reads and splits the resource; later calls return the same object. Each
// operation's key is "METHOD /path", and every line whose kind is not "schema" is taken as an
// operation.
const Table &table()
{
    static const Table t = [] {
        QElapsedTimer timer;
        timer.start();
        Table t;
        QFile file(":/larkspan-contract/cloudflare-contract.tsv");
        // Stops the whole run: with an empty table each documented request would be reported as
        // unknown, which would hide the real cause.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("API contract table missing from the test support resources");
        t.text = file.readAll();
        for (const QByteArray &line : t.text.split('\n')) {
            // Only the first two tabs separate columns; whatever follows the second belongs to the
            // JSON. A line with fewer than two, such as the empty one after a final newline, is
            // skipped along with the "#" lines.
            const qsizetype tab1 = line.indexOf('\t');
            const qsizetype tab2 = tab1 < 0 ? -1 : line.indexOf('\t', tab1 + 1);
            if (line.startsWith('#') || tab2 < 0)
                continue;
            const QByteArray kind = line.left(tab1);
            const QByteArray key = line.mid(tab1 + 1, tab2 - tab1 - 1);
            if (kind == "schema") {
                t.rawSchemas.insert(QString::fromUtf8(key), line.mid(tab2 + 1));
                continue;
            }
            const qsizetype space = key.indexOf(' ');
            Operation op;
            op.method = key.left(space);
            op.path = QString::fromUtf8(key.mid(space + 1));
            // Dropping empty parts removes the one before the leading slash; findOperation does
            // the same to the request path, so the two lists line up.
            op.segments = op.path.split('/', Qt::SkipEmptyParts);
            for (const QString &seg : op.segments)
                op.literals += seg.startsWith('{') ? 0 : 1;
            op.raw = line.mid(tab2 + 1);
            t.operations.append(std::move(op));
        }
        t.loadMs = timer.elapsed();
        return t;
    }();
    return t;
}

bool segmentsMatch(const Operation &op, const QList<QByteArray> &segs)
{
    if (op.segments.size() != segs.size())
        return false;
    for (qsizetype i = 0; i < segs.size(); ++i) {
        const QString &t = op.segments[i];
        // A parameter takes any non-empty segment. Fixed text is compared after percent-decoding,
        // which happens once the path is already split, so an encoded "%2F" cannot add a segment.
        if (t.startsWith('{') ? segs[i].isEmpty() : t != QString::fromUtf8(QByteArray::fromPercentEncoding(segs[i])))
            return false;
    }
    return true;
}

// The best documented operation for the path: most literal segments wins ("/zones/{id}/settings/ssl"
// before "/zones/{id}/settings/{setting_id}"). `pathKnown` says whether any method has the path.
const Operation *findOperation(const QByteArray &method, const QByteArray &path, bool *pathKnown = nullptr)
{
    QList<QByteArray> segs = path.split('/');
    // Leading, doubled and trailing slashes make no difference here: "/zones/" finds "/zones". The
    // patterns of findUnlisted, in contrast, see the path exactly as sent.
    segs.removeIf([](const QByteArray &s) { return s.isEmpty(); });
    // Two winners are kept. `best` must also have the method, so a more literal path that is
    // documented for another method does not shut out a less literal one that has the right
    // method. On a tie the earlier line of the table stays.
    const Operation *best = nullptr;
    const Operation *bestAnyMethod = nullptr;
    for (const Operation &op : table().operations) {
        if (!segmentsMatch(op, segs))
            continue;
        if (!bestAnyMethod || op.literals > bestAnyMethod->literals)
            bestAnyMethod = &op;
        if (op.method == method && (!best || op.literals > best->literals))
            best = &op;
    }
    if (pathKnown)
        *pathKnown = bestAnyMethod != nullptr;
    // Only the winner is parsed, and before it leaves this function, so callers can read its
    // query, body and response at once.
    if (best)
        best->parse();
    return best;
}

// ---- Schemas --------------------------------------------------------------------------------------

// A PATCH body changes only the fields it names: the reference reuses the whole object's schema for it, so
// its `required` lists do not apply (types and values still do).
enum class Mode { Request, Patch, Response };

QJsonObject resolve(QJsonObject schema)
{
    // Follows a chain of references for at most 32 steps, so a cycle comes to an end. Keywords
    // written beside a "$ref" are dropped, because the referenced schema replaces the whole
    // object.
    for (int depth = 0; depth < 32 && schema.contains("$ref"); ++depth)
        schema = table().schema(schema.value("$ref").toString());
    return schema;
}

QString typeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return "null";
    case QJsonValue::Bool: return "boolean";
    case QJsonValue::Double: return "number";
    case QJsonValue::String: return "string";
    case QJsonValue::Array: return "array";
    case QJsonValue::Object: return "object";
    default: return "nothing";
    }
}

bool typeFits(const QJsonValue &v, const QString &type)
{
    if (type == "string")
        return v.isString();
    if (type == "boolean")
        return v.isBool();
    if (type == "number")
        return v.isDouble();
    // JSON has one number type, so whole numbers are told by value: 5.0 fits "integer", 5.5 does
    // not.
    if (type == "integer")
        return v.isDouble() && v.toDouble() == std::floor(v.toDouble());
    if (type == "object")
        return v.isObject();
    if (type == "array")
        return v.isArray();
    // An unknown or empty type name accepts every value, so it never produces a fault of its own.
    return true;
}

QString join(const QString &at, const QString &key)
{
    return at.isEmpty() ? key : at + "." + key;
}

// Whether a property is flagged readOnly (or writeOnly), looking through its $ref and allOf.
bool flagged(const QJsonObject &property, const char *flag)
{
    // Looks at the property and its direct allOf parts only; a flag nested deeper, or inside
    // anyOf, does not count.
    const QJsonObject s = resolve(property);
    if (s.value(flag).toBool())
        return true;
    for (const QJsonValue &part : s.value("allOf").toArray()) {
        if (resolve(part.toObject()).value(flag).toBool())
            return true;
    }
    return false;
}

// A property's schema from `properties` of this schema or of its allOf parts.
QJsonObject propertySchema(const QJsonObject &schema, const QString &key)
{
    // Expects a schema that is already resolved and resolves the allOf parts itself. The schema's
    // own properties win over those of its parts, and among the parts the first that has the key
    // wins.
    const QJsonObject props = schema.value("properties").toObject();
    if (props.contains(key))
        return props.value(key).toObject();
    for (const QJsonValue &part : schema.value("allOf").toArray()) {
        const QJsonObject found = propertySchema(resolve(part.toObject()), key);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// `optional`: the value is a property its object does not require. The reference marks few fields nullable
// that the API sends as null (a record's comment, a zone owner's id), so null passes for those.
void validate(const QJsonValue &value, QJsonObject schema, Mode mode, const QString &at, QStringList &errors,
              int depth = 0, bool optional = false)
{
    // Faults are added to `errors`, so an untouched list means that the value fits. A wrong type
    // or enum value ends the check of that value, while faults in different fields and elements
    // pile up.
    schema = resolve(schema);
    // An empty schema allows everything. The depth limit is needed because allOf and anyOf check
    // the same value again, so a schema that contains itself that way would never run out of data.
    if (schema.isEmpty() || depth > 40)
        return;
    const QString where = at.isEmpty() ? QStringLiteral("body") : at;
    // Nulls in requests always pass. In a response, a required `id` of type string that is null
    // gives "body.id: null, documented as string"; it would pass if marked nullable, if not
    // required, or if the schema named no type at this level. No later check sees a null.
    if (value.isNull()) {
        if (!schema.value("nullable").toBool() && !optional && schema.contains("type") && mode == Mode::Response)
            errors.append(where + ": null, documented as " + schema.value("type").toString());
        return;
    }
    if (schema.contains("type") && !typeFits(value, schema.value("type").toString())) {
        errors.append(where + ": " + typeName(value) + ", documented as " + schema.value("type").toString());
        return;
    }
    // The comparison respects types: the string "1" is not the number 1.
    if (schema.contains("enum") && !schema.value("enum").toArray().contains(value)) {
        // A bare number or boolean cannot be a JSON document, so it is wrapped in an array and the
        // message shows the brackets: 3 appears as "[3]".
        const QString shown = value.isString() ? value.toString() : QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
        // The end of this message is matched word for word further down to choose among
        // alternatives; change both together.
        errors.append(where + ": \"" + shown + "\" is not one of the documented values");
        return;
    }
    if (value.isDouble()) {
        // Both limits are inclusive: with a minimum of 1, 1 passes and 0 is a fault.
        if (schema.contains("minimum") && value.toDouble() < schema.value("minimum").toDouble())
            errors.append(where + ": " + QString::number(value.toDouble()) + " is below the documented minimum " +
                          QString::number(schema.value("minimum").toDouble()));
        if (schema.contains("maximum") && value.toDouble() > schema.value("maximum").toDouble())
            errors.append(where + ": " + QString::number(value.toDouble()) + " is above the documented maximum " +
                          QString::number(schema.value("maximum").toDouble()));
    }
    const QJsonArray alternatives = schema.value("anyOf").toArray();
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // A `required` list beside alternatives describes the stored object (the reference puts response
        // fields there); a request is held to the chosen alternative's list.
        if (mode == Mode::Response || (mode == Mode::Request && alternatives.isEmpty())) {
            for (const QJsonValue &key : schema.value("required").toArray()) {
                const QString k = key.toString();
                if (object.contains(k))
                    continue;
                // The property is looked up through allOf as well, since `required` and
                // `properties` may sit in different parts. Fields only the server sets are not
                // demanded of a request, nor fields only a client sends of a response. A key
                // described nowhere carries no flag and stays required.
                const QJsonObject property = propertySchema(schema, k);
                if (mode != Mode::Response && flagged(property, "readOnly"))
                    continue;
                if (mode == Mode::Response && flagged(property, "writeOnly"))
                    continue;
                errors.append(join(where, k) + ": required, missing");
            }
        }
        const QJsonObject props = schema.value("properties").toObject();
        const QJsonArray required = schema.value("required").toArray();
        for (auto it = props.begin(); it != props.end(); ++it) {
            // Only fields known to the schema are checked; a field it does not describe passes
            // without a fault. Whether a field is optional is read from the `required` list of
            // this same level, not from a neighbouring allOf part.
            if (object.contains(it.key()))
                validate(object.value(it.key()), it.value().toObject(), mode, join(where, it.key()), errors, depth + 1,
                         !required.contains(it.key()));
        }
    }
    // The index goes into the pointer, so a fault in the third element of a list reads
    // "body.list[2]: ...". An array whose schema has no `items` is not looked into.
    if (value.isArray() && schema.contains("items")) {
        const QJsonArray items = value.toArray();
        for (qsizetype i = 0; i < items.size(); ++i)
            validate(items[i], schema.value("items").toObject(), mode, where + "[" + QString::number(i) + "]", errors,
                     depth + 1);
    }
    // Every part has to hold, and all of them write into the same list, so a field that two parts
    // require is reported twice when missing.
    for (const QJsonValue &part : schema.value("allOf").toArray())
        validate(value, part.toObject(), mode, at, errors, depth + 1, optional);
    if (!alternatives.isEmpty()) {
        // Report the alternative the value names (a record's "type" fits its enum) before one it does not,
        // so a record missing a field hears of that field; then the one with the fewest faults.
        QStringList fewest;
        bool first = true;
        bool fewestNamed = false;
        const auto named = [](const QStringList &faults) {
            return std::none_of(faults.begin(), faults.end(),
                                [](const QString &f) { return f.endsWith(QLatin1String("is not one of the documented values")); });
        };
        for (const QJsonValue &alt : alternatives) {
            // A separate list keeps the faults of a rejected alternative out of the result while
            // the others are still being tried.
            QStringList altErrors;
            validate(value, alt.toObject(), mode, at, altErrors, depth + 1, optional);
            // One fitting alternative is enough: the faults of those tried before it are dropped,
            // but faults found above, outside anyOf, stay in `errors`.
            if (altErrors.isEmpty())
                return;
            const bool isNamed = named(altErrors);
            // Say the first alternative has 1 fault, a `type` outside its enum, and the second
            // lacks 2 fields but accepts the `type`. The second wins despite having more faults,
            // and a third with a single enum fault does not displace it. Within the same group the
            // smaller count wins, and a tie keeps the earlier one.
            if (first || (isNamed && !fewestNamed) || (isNamed == fewestNamed && altErrors.size() < fewest.size())) {
                fewest = altErrors;
                fewestNamed = isNamed;
            }
            first = false;
        }
        errors.append(fewest);
    }
}

// ---- Query parameters -----------------------------------------------------------------------------

// A query value as the JSON value its schema's type reads it as; Undefined when it cannot be.
QJsonValue typedQueryValue(const QString &text, const QString &type)
{
    if (type == "number" || type == "integer") {
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return QJsonValue(QJsonValue::Undefined);
        return d;
    }
    if (type == "boolean") {
        // Only these two spellings count: "1" and "True" are not booleans here.
        if (text == "true")
            return true;
        if (text == "false")
            return false;
        return QJsonValue(QJsonValue::Undefined);
    }
    return text;
}

// The fault of one query value against its schema, or an empty string.
QString checkQueryValue(const QString &name, const QString &text, QJsonObject schema, int depth = 0)
{
    schema = resolve(schema);
    // Schemas nested deeper than this are taken as fitting, which also ends one that refers to
    // itself.
    if (depth > 10)
        return {};
    const QJsonArray alternatives = schema.value("anyOf").toArray();
    // One alternative that accepts the text is enough. If none does, the fault of the first is
    // reported, and keywords beside the anyOf are not consulted.
    if (!alternatives.isEmpty()) {
        QString firstFault;
        for (const QJsonValue &alt : alternatives) {
            const QString fault = checkQueryValue(name, text, alt.toObject(), depth + 1);
            if (fault.isEmpty())
                return {};
            if (firstFault.isEmpty())
                firstFault = fault;
        }
        return firstFault;
    }
    for (const QJsonValue &part : schema.value("allOf").toArray()) {
        const QString fault = checkQueryValue(name, text, part.toObject(), depth + 1);
        if (!fault.isEmpty())
            return fault;
    }
    QString type = schema.value("type").toString();
    // A list is sent as one text with commas: "a,b" is checked as "a" and then "b", each against
    // `items`. In "a," the empty text after the comma is checked too.
    if (type == "array") {
        const QJsonObject items = schema.value("items").toObject();
        for (const QString &part : text.split(','))
            if (const QString fault = checkQueryValue(name, part, items, depth + 1); !fault.isEmpty())
                return fault;
        return {};
    }
    // Without a type, the first enum value decides. For an enum of 5 and 10 the text "5" must
    // become the number 5, because as a string it would equal neither.
    if (type.isEmpty()) {
        const QJsonArray e = schema.value("enum").toArray();
        type = !e.isEmpty() && e.first().isDouble() ? "number" : "string";
    }
    const QJsonValue value = typedQueryValue(text, type);
    if (value.isUndefined())
        return QStringLiteral("%1: \"%2\" is not a %3").arg(name, text, type);
    // Tested ahead of validate() so that the message quotes the text as sent: per_page with "1.5"
    // gives: per_page: "1.5" is not an integer.
    if (type == "integer" && value.toDouble() != std::floor(value.toDouble()))
        return QStringLiteral("%1: \"%2\" is not an integer").arg(name, text);
    QStringList errors;
    QJsonObject plain = schema;
    plain.remove("x-operators");
    validate(value, plain, Mode::Request, name, errors);
    if (!errors.isEmpty())
        return errors.first();
    if (schema.contains("x-operators")) {
        static const QRegularExpression operatorPrefix("^([a-z_]+):");
        // The operator is the run of lower-case letters and underscores before the first colon:
        // "contains:www" yields "contains", which must be in the list. A text without such a
        // prefix is a plain value and passes.
        const QRegularExpressionMatch m = operatorPrefix.match(text);
        QStringList ops;
        for (const QJsonValue &op : schema.value("x-operators").toArray())
            ops.append(op.toString());
        if (m.hasMatch() && !ops.contains(m.captured(1)))
            return QStringLiteral("%1: \"%2\" is not a documented filter operator (%3)")
                .arg(name, m.captured(1), ops.join(", "));
    }
    return {};
}

// A static inside a function is created on first use, so it is ready whenever the first violation
// is recorded.
QMutex &registryMutex()
{
    static QMutex m;
    return m;
}

// Callers must hold registryMutex() for as long as they use the returned reference.
QStringList &registry()
{
    static QStringList list;
    return list;
}

} // namespace

// Goes from the listed exceptions to the documented operations and collects every fault it meets;
// an empty list means that the request is accepted. Code 7003 marks a path or method that is not
// known and ends the check, while 1001 marks a fault in a query parameter or the body.
QList<Violation> check(const RequestParts &request)
{
    QList<Violation> out;
    const QString shownPath = QString::fromUtf8(request.method + " " + request.path);

    // Listed exceptions come first: they also correct the reference where it is wrong.
    if (const Unlisted *u = findUnlisted(request.method, request.path, request.outsideApi)) {
        for (const auto &[name, value] : request.query) {
            if (!u->query.contains(name))
                out.append({1001, name, QStringLiteral("%1: query parameter \"%2\" is not accepted").arg(shownPath, name)});
        }
        if (u->body) {
            // The part before the first colon becomes the pointer: "body.value: required" points
            // at "body.value".
            if (const QString fault = u->body(request.body); !fault.isEmpty())
                out.append({1001, fault.section(':', 0, 0), shownPath + ": " + fault});
        }
        // Leaving here is what makes an entry replace the reference: the documented query and body
        // are never consulted for it.
        return out;
    }

    // The table holds paths relative to /client/v4, so a path from outside must not be looked up
    // there, where it could match by chance.
    if (request.outsideApi) {
        out.append({7003, {}, shownPath + ": not under /client/v4"});
        return out;
    }
    bool pathKnown = false;
    const Operation *op = findOperation(request.method, request.path, &pathKnown);
    if (!op) {
        // Tells a wrong method on a known path from a path that no operation has.
        const QString why = pathKnown ? "the reference documents no " + QString::fromLatin1(request.method) + " for this path"
                                      : QStringLiteral("the reference documents no such path");
        out.append({7003, {}, shownPath + ": " + why});
        return out;
    }
    const QString opName = QString::fromLatin1(op->method) + " " + op->path;
    for (const auto &[name, value] : request.query) {
        if (!op->query.contains(name)) {
            out.append({1001, name,
                        QStringLiteral("%1: query parameter \"%2\" is not documented for %3").arg(shownPath, name, opName)});
            // Without a documented schema there is nothing to hold the value against.
            continue;
        }
        if (const QString fault = checkQueryValue(name, value, op->query.value(name).toObject()); !fault.isEmpty())
            out.append({1001, name, shownPath + ": " + fault + " (" + opName + ")"});
    }
    // A second pass over the documented parameters, since the loop above sees only what was sent
    // and cannot notice what is absent. Presence goes by name alone.
    for (auto it = op->query.begin(); it != op->query.end(); ++it) {
        if (!it.value().toObject().value("x-required").toBool())
            continue;
        const bool present = std::any_of(request.query.begin(), request.query.end(),
                                         [&](const auto &item) { return item.first == it.key(); });
        if (!present)
            out.append({1001, it.key(), QStringLiteral("%1: required query parameter \"%2\" is missing").arg(shownPath, it.key())});
    }
    if (op->body.isObject()) {
        // A body of blanks counts as empty, and is accepted unless the operation requires one.
        // "{}" is not empty and goes through the schema, where its missing fields are reported.
        const bool empty = request.body.trimmed().isEmpty();
        if (empty && op->bodyRequired) {
            out.append({1001, "body", shownPath + ": a JSON body is required (" + opName + ")"});
        } else if (!empty) {
            QJsonParseError parseError;
            const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
            if (parseError.error != QJsonParseError::NoError) {
                out.append({1001, "body", shownPath + ": the body is not JSON (" + parseError.errorString() + ")"});
            } else {
                QStringList errors;
                // A parsed document holds either an object or an array at the top, so these two
                // cases are enough.
                const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
                validate(value, op->body.toObject(), request.method == "PATCH" ? Mode::Patch : Mode::Request, {},
                         errors);
                for (const QString &e : errors)
                    out.append({1001, e.section(':', 0, 0), shownPath + ": " + e + " (" + opName + ")"});
            }
        }
    }
    return out;
}

// Returns the faults of an answer, and an empty list when it fits. The exceptions for requests are
// not consulted, so an endpoint known only from that list is reported as not documented.
QStringList checkResponse(const QByteArray &method, const QByteArray &path, const QJsonValue &body)
{
    const Operation *op = findOperation(method, path);
    if (!op)
        return {QString::fromUtf8(method + " " + path) + ": not a documented operation"};
    if (!op->response.isObject())
        return {QString::fromUtf8(method + " " + path) + ": the reference documents no success answer"};
    QStringList errors;
    // A corrected schema takes the place of the documented one entirely; the two are not merged.
    // The empty pointer makes faults start with "body".
    validate(body, correctedResponse(op->method, op->path).value_or(op->response.toObject()), Mode::Response, {}, errors);
    return errors;
}

// Turns a concrete path into the table's template, so that requests with different ids share one
// name. The result is empty if no operation fits both method and path.
QString operationPath(const QByteArray &method, const QByteArray &path)
{
    const Operation *op = findOperation(method, path);
    return op ? op->path : QString();
}

// Loads the table if nothing has yet. The figure covers reading and splitting it, not the JSON
// parsed later on demand.
qint64 loadMilliseconds()
{
    return table().loadMs;
}

void recordViolation(const QString &text)
{
    QMutexLocker lock(&registryMutex());
    registry().append(text);
}

QStringList takeViolations()
{
    QMutexLocker lock(&registryMutex());
    QStringList out;
    // Swapping with an empty list under the lock takes and clears in one step, so each violation
    // is handed out once and none recorded meanwhile is lost.
    out.swap(registry());
    return out;
}

} // namespace ApiContract
