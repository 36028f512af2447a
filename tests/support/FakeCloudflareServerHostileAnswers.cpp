/*
 * Rewrites the JSON answers of a fake server so that their strings, lists, nesting or numbers
 * reach or pass what a client expects, within a size the whole answer is steered towards. build
 * runs a Walk over the answer's result: one pass prices the growth by path, the budget is shared
 * out, and a second pass grows the values and leaves markers that spliced fills in. The grown
 * texts are remembered in m_made, from which arrived turns a grown name in a later request back
 * into the one the store knows. Finished GET answers may be kept by target, until a write or the
 * byte cap clears them.
 */
#include "support/FakeCloudflareServerHostile.h"

#include "models/BoundedText.h"
#include "models/FieldLimits.h"
#include "platform/HttpSession.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FakeCloudflareServerSSL.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

struct Dimension
{
    HostileDimension dimension;
    const char *name;
};

// dimensions(), dimensionName and dimensionNamed read only this table, so a dimension left out
// here can't be listed or found by name.
constexpr Dimension names[] = {
    {HostileDimension::stringsAtLimit, "StringsAtLimit"},
    {HostileDimension::stringsPastLimit, "StringsPastLimit"},
    {HostileDimension::stringsOfMillion, "StringsOfAMillion"},
    {HostileDimension::listsOfHundredThousand, "ListsOfAHundredThousand"},
    {HostileDimension::objectsThousandDeep, "ObjectsAThousandDeep"},
    {HostileDimension::numbersNegative, "NumbersNegative"},
    {HostileDimension::numbersHuge, "NumbersHuge"},
    {HostileDimension::numbersFractional, "NumbersFractional"},
    {HostileDimension::numbersNaNText, "NumbersNaNText"},
    {HostileDimension::numbersPast64Bits, "NumbersPast64Bits"},
};

bool isString(HostileDimension d)
{
    return d == HostileDimension::stringsAtLimit || d == HostileDimension::stringsPastLimit
        || d == HostileDimension::stringsOfMillion;
}

// Relies on the enum declaring numbersNegative before the other number dimensions and after the
// string, list and object ones; a new dimension that isn't about numbers has to go before it.
bool isNumber(HostileDimension d)
{
    return d >= HostileDimension::numbersNegative;
}

// A field's limits by its key, over every record the table names it in: a key with several limits is at the
// least of them and past the greatest, so that it is at or past the limit whichever record holds it.
struct Limits
{
    qsizetype least = BoundedText::fieldChars;
    qsizetype most = BoundedText::fieldChars;
    bool bytes = false;
};

// Built once, on first use, and then shared. A key named twice, with limits 100 and 500, ends up
// with least 100 and most 500.
const QHash<QString, Limits> &limitsByKey()
{
    static const QHash<QString, Limits> table = [] {
        QHash<QString, Limits> byKey;
        for (const FieldLimit &field : FieldLimits::table()) {
            const QString key = QString::fromLatin1(field.key);
            const bool bytes = field.unit == LimitUnit::utf8Bytes;
            auto it = byKey.find(key);
            if (it == byKey.end()) {
                byKey.insert(key, Limits{field.limit, field.limit, bytes});
            } else {
                it->least = std::min(it->least, field.limit);
                it->most = std::max(it->most, field.limit);
                it->bytes = it->bytes || bytes;
            }
        }
        return byKey;
    }();
    return table;
}

// A string inside a list is looked up as "key[]" first; a key the table does not name is shown text.
Limits limitsOf(const QString &key, bool element)
{
    const auto &table = limitsByKey();
    if (element) {
        if (auto it = table.find(key + QStringLiteral("[]")); it != table.end())
            return *it;
    }
    if (auto it = table.find(key); it != table.end())
        return *it;
    return {};
}

// Works on one UTF-16 unit: the mark U+0301 takes two bytes, the direction control U+202E three.
int utf8Bytes(QChar c)
{
    return c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
}

// What the text costs in the answer, escapes included.
qsizetype jsonBytes(const QString &text)
{
    // Starts at two for the surrounding quotes. A line break, a quote and a backslash are each
    // written as a two-character escape.
    qsizetype bytes = 2;
    for (const QChar c : text)
        bytes += c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char('\\') ? 2 : utf8Bytes(c);
    return bytes;
}

qsizetype jsonBytes(const QJsonValue &value)
{
    if (value.isString())
        return jsonBytes(value.toString());
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).size();
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).size();
    return 24;
}

const QString opening = QStringLiteral("\u202E\u2066\u2067\u2068\u2069\n");
const QString filler = QStringLiteral(" reversed \u202Etext\u2069 isolated \u2066left\u2069 and a break\n");

// `original` made `size` long (UTF-16 units, or UTF-8 bytes): what it held stays at its start, then direction
// controls, a line break, a letter with many marks, and more of the same to the end.
QString blown(const QString &original, qsizetype size, bool bytes)
{
    // A text already longer than the size is only cut. Otherwise, for "abc" and a size of 100, the
    // opening and the letter bring it to 10 units, (100 - 10) / 4 gives 22 marks, and filler is
    // repeated to 100 or past it before the cut.
    QString text = original.left(size);
    if (text.size() < size) {
        text.reserve(size);
        text += opening;
        text += QLatin1Char('a');
        // With a small size the opening may already have overshot, which makes the difference
        // negative; the clamp turns that into no marks. At the other end it holds a long text to
        // 3000 marks.
        text += QString(std::clamp<qsizetype>((size - text.size()) / 4, 0, 3000), QChar(char16_t(0x0301)));
        while (text.size() < size)
            text += filler;
        text.truncate(size);
    }
    if (bytes) {
        // The text is exactly `size` units long here, and a unit takes one to three bytes, so it
        // fills the size or overshoots it. The longest start that fits is kept and the gap padded
        // with x: 10 bytes hold three three-byte characters and one x.
        qsizetype used = 0;
        qsizetype keep = 0;
        while (keep < text.size() && used + utf8Bytes(text.at(keep)) <= size)
            used += utf8Bytes(text.at(keep++));
        text.truncate(keep);
        text += QString(size - used, QLatin1Char('x'));
    }
    return text;
}

// The loop wraps an empty object one time fewer than the constant says, so the chain has that many
// objects, the innermost included.
const QJsonObject &thousandDeep()
{
    static const QJsonObject chain = [] {
        QJsonObject inner;
        for (int i = 1; i < HostileAnswers::thousandDeep; ++i)
            inner = QJsonObject{{QStringLiteral("nested"), inner}};
        return inner;
    }();
    return chain;
}

// What a list's entry costs on average.
qsizetype entryBytes(const QJsonArray &list)
{
    // The extra byte for each entry is its comma. The result is at least one, also for an empty
    // list, since walkList divides by it.
    qsizetype bytes = 0;
    for (const QJsonValue &entry : list)
        bytes += jsonBytes(entry) + 1;
    return std::max<qsizetype>(1, bytes / std::max<qsizetype>(1, list.size()));
}

// Measured once, on an empty original, and then used for every text of that length, so that need
// and blownString can price one without building it.
qsizetype millionBytes()
{
    static const qsizetype bytes = jsonBytes(blown(QString(), HostileAnswers::millionChars, false));
    return bytes;
}

// A level costs 11 bytes: two braces, eight for the quoted key "nested" and a colon.
constexpr qsizetype deepBytes = 11 * HostileAnswers::thousandDeep;

// `written` with each stand-in ("@@hostile-part-N@@", quotes included) replaced by its part, in one pass.
QByteArray spliced(const QByteArray &written, const QList<QByteArray> &parts)
{
    if (parts.isEmpty())
        return written;
    static const QByteArray open = "\"@@hostile-part-";
    static const QByteArray close = "@@\"";
    qsizetype total = written.size();
    for (const QByteArray &part : parts)
        total += part.size();
    QByteArray out;
    out.reserve(total);
    qsizetype from = 0;
    for (qsizetype at = written.indexOf(open); at >= 0; at = written.indexOf(open, from)) {
        // The digits between the two halves are the part's index, so "@@hostile-part-3@@" takes
        // parts.at(3). The search goes on in the written text, so the bytes of a part are never
        // searched themselves.
        const qsizetype number = at + open.size();
        const qsizetype end = written.indexOf(close, number);
        out.append(QByteArrayView(written).sliced(from, at - from));
        out.append(parts.at(QByteArrayView(written).sliced(number, end - number).toInt()));
        from = end + close.size();
    }
    out.append(QByteArrayView(written).sliced(from));
    return out;
}

// One walk over an answer's result. The bytes the answer may grow by are shared out between the fields, known
// by their path in the answer: a field that needs less than an equal share gets what it needs, the others split
// the rest; an object's nesting, which cannot be made smaller, takes from what is left over.
class Walk
{
public:
    Walk(HostileDimension dimension, QHash<QString, QString> &made) : m_dimension(dimension), m_made(made) {}

    // Meant for one call per Walk, as the sums by path, m_total and cut are not reset here. need
    // fills in what each path would like, the loop settles m_allowed, and walk spends against it.
    // A result that is an object starts out spared; in a listing only the first entry becomes so.
    QJsonValue run(const QJsonValue &result, qsizetype budget, bool pagedListing)
    {
        m_pagedListing = pagedListing;
        m_budget = budget;
        need(result, QString(), QString(), false, true, result.isObject());
        QList<QPair<qsizetype, QString>> byNeed;
        for (auto it = m_need.cbegin(); it != m_need.cend(); ++it)
            byNeed.append({it.value(), it.key()});
        // Smallest need first, so that what a modest field leaves over reaches the greedier ones.
        // With a budget of 100 and needs of 10, 50 and 80, the first gets its 10, and the other
        // two get 45 each of the 90 that remain.
        std::sort(byNeed.begin(), byNeed.end());
        qsizetype left = budget;
        for (qsizetype i = 0; i < byNeed.size(); ++i) {
            const qsizetype allowed = std::min(byNeed[i].first, left / (byNeed.size() - i));
            m_allowed.insert(byNeed[i].second, allowed);
            left -= allowed;
        }
        return walk(result, QString(), QString(), false, true, result.isObject());
    }

    int cut = 0; // values made smaller, or left as sent, for the bound
    // What stands in the answer for a grown list's copies or a long text, by its place here: the bytes go in
    // once the answer is written out (spliced), as a hundred thousand values, or a text of a million
    // characters copied into every object that holds it, take seconds under the sanitizers.
    QList<QByteArray> parts;

private:
    // The object read alone, and the first entry of its lists (or of the listing), keep the strings that name
    // them, so that a user can still open what they name and meet the dimension on the screens past it; every
    // other entry carries it, and the listing leaves it out or cuts it.
    static bool names(const QString &key)
    {
        return key == QLatin1String("id") || key == QLatin1String("name") || key == QLatin1String("title")
            || key == QLatin1String("key");
    }

    // What a walk of `value` would add, by path.
    void need(const QJsonValue &value, const QString &path, const QString &key, bool element, bool top, bool spared)
    {
        // Has to use the same conditions and paths as walk and walkList, or they would spend on a
        // path that was never given a share. All entries of a list share the path ending in "[]",
        // so in a listing "[].name" sums the names of all its records.
        if (value.isObject()) {
            if (m_dimension == HostileDimension::objectsThousandDeep)
                m_need[path] += deepBytes;
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                need(it.value(), path + '.' + it.key(), it.key(), false, false, spared);
        } else if (value.isArray()) {
            const QJsonArray list = value.toArray();
            if (m_dimension == HostileDimension::listsOfHundredThousand && !(top && m_pagedListing) && !list.isEmpty())
                m_need[path] += std::max<qsizetype>(0, HostileAnswers::hundredThousand - list.size()) * entryBytes(list);
            // Entries go by the list's own key, which limitsOf needs for its "key[]" lookup. Only
            // the first entry of a spared list, or of the top one, is spared.
            for (qsizetype i = 0; i < list.size(); ++i)
                need(list.at(i), path + QStringLiteral("[]"), key, true, false, (spared || top) && i == 0);
        } else if (value.isString() && isString(m_dimension) && !(spared && names(key))) {
            m_need[path] += m_dimension == HostileDimension::stringsOfMillion
                ? millionBytes()
                : jsonBytes(blown(value.toString(), sizeFor(limitsOf(key, element)), limitsOf(key, element).bytes));
        }
    }

    qsizetype sizeFor(const Limits &limits) const
    {
        return m_dimension == HostileDimension::stringsAtLimit     ? limits.least
             : m_dimension == HostileDimension::stringsPastLimit ? limits.most + 1
                                                                  : HostileAnswers::millionChars;
    }

    // What a value at `path` may still add.
    qsizetype room(const QString &path) const
    {
        // The lesser of what the path's share and the whole budget still hold. It can fall below
        // zero, since a shortened text may cost a little more than was left, hence the clamp in
        // blownString.
        return std::min(m_allowed.value(path) - m_spent.value(path), m_budget - m_total);
    }
    void spend(const QString &path, qsizetype bytes)
    {
        m_spent[path] += bytes;
        m_total += bytes;
    }

    QJsonValue walk(const QJsonValue &value, const QString &path, const QString &key, bool element, bool top, bool spared)
    {
        if (value.isObject()) {
            QJsonObject object = value.toObject();
            // The children come first, so that the chain added below isn't itself walked and
            // grown.
            for (auto it = object.begin(); it != object.end(); ++it)
                it.value() = walk(it.value(), path + '.' + it.key(), it.key(), false, false, spared);
            if (m_dimension == HostileDimension::objectsThousandDeep) {
                // When the path's share holds less than one chain, its first object may still take
                // one from the whole budget. With a share of three chains and ten objects, three
                // are nested and seven counted as cut.
                if (room(path) >= deepBytes || (m_spent.value(path) == 0 && m_budget - m_total >= deepBytes)) {
                    spend(path, deepBytes);
                    object.insert(QStringLiteral("nested"), thousandDeep());
                } else {
                    ++cut;
                }
            }
            return object;
        }
        if (value.isArray())
            return walkList(value.toArray(), path, key, top, spared);
        if (value.isString() && isString(m_dimension) && !(spared && names(key)))
            return blownString(value.toString(), path, key, element);
        // Numbers are replaced whatever their field and are not budgeted, being short however
        // large. NaN goes as a string because JSON has no number for it.
        if (value.isDouble() && isNumber(m_dimension)) {
            switch (m_dimension) {
            case HostileDimension::numbersNegative: return -1;
            case HostileDimension::numbersHuge: return 1e308;
            case HostileDimension::numbersFractional: return 2.5;
            case HostileDimension::numbersNaNText: return QStringLiteral("NaN");
            // Two to the 64th, one more than the largest unsigned 64-bit integer.
            default: return std::ldexp(1.0, 64);
            }
        }
        return value;
    }

    QJsonValue walkList(QJsonArray list, const QString &path, const QString &key, bool top, bool spared)
    {
        const qsizetype given = list.size();
        if (m_dimension != HostileDimension::listsOfHundredThousand || (top && m_pagedListing) || given == 0) {
            for (qsizetype i = 0; i < given; ++i)
                list[i] = walk(list.at(i), path + QStringLiteral("[]"), key, true, false, (spared || top) && i == 0);
            return list;
        }
        // Its entries over again, as many as its share holds; the lists inside the entries it was given grow too.
        const qsizetype bytes = entryBytes(list);
        // Three entries given at 100 bytes each, with room for 1000, make 3 + 1000 / 100 = 13
        // entries; that is short of the full count, so it is noted as cut.
        const qsizetype entries =
            std::clamp<qsizetype>(given + std::max<qsizetype>(room(path), 0) / bytes, given, HostileAnswers::hundredThousand);
        if (entries < HostileAnswers::hundredThousand)
            ++cut;
        // Spent before the entries are walked, so that the lists inside them see what is left of
        // the whole budget.
        spend(path, (entries - given) * bytes);
        QJsonArray grown = list;
        for (qsizetype i = 0; i < given; ++i)
            grown[i] = walk(list.at(i), path + QStringLiteral("[]"), key, true, false, (spared || top) && i == 0);
        if (entries == given)
            return grown;
        // The copies are written from `list`, not from `grown`: a grown entry may hold markers,
        // and spliced would not fill in those inside a part. So the copies repeat the entries as
        // sent, ids included.
        QList<QByteArray> written;
        for (const QJsonValue &entry : list)
            written.append(writtenOut(entry));
        QByteArray copies;
        copies.reserve((entries - given) * (written.first().size() + 1));
        for (qsizetype i = given; i < entries; ++i) {
            if (i > given)
                copies += ',';
            copies += written.at(i % given);
        }
        // A single string element takes the place of all the copies: its marker, quotes and all,
        // is replaced by their comma-separated bytes.
        grown.append(standIn(copies));
        return grown;
    }

    QJsonValue blownString(const QString &text, const QString &path, const QString &key, bool element)
    {
        const Limits limits = limitsOf(key, element);
        qsizetype size = sizeFor(limits);
        const bool bytes = limits.bytes && m_dimension != HostileDimension::stringsOfMillion;
        const qsizetype left = std::max<qsizetype>(room(path), 0);
        // A million characters past its share is not built to be measured: its cost is known.
        QString made;
        QByteArray literal;
        qsizetype cost = millionBytes();
        if (m_dimension != HostileDimension::stringsOfMillion || cost <= left) {
            made = blown(text, size, bytes);
            literal = writtenOut(made);
            cost = literal.size();
        }
        if (cost > left) {
            // A text of 1,000,000 units priced at 1,200,000 bytes with 300,000 left becomes
            // 250,000 units. The at-limit and past-limit texts fall back to what was sent, as a
            // size one past the greatest limit can't shrink and still pass it.
            ++cut;
            // Shorter, in proportion, where that still passes the field's limit; otherwise as sent.
            size = qsizetype(double(size) * double(left) / double(cost));
            if (size <= limits.most)
                return text;
            made = blown(text, size, bytes);
            literal = writtenOut(made);
            cost = literal.size();
        }
        spend(path, cost);
        if (made == text)
            return text;
        m_made.insert(made, text);
        return standIn(literal);
    }

    static QByteArray writtenOut(const QJsonValue &value)
    {
        // QJsonDocument holds only an array or an object, so the value is wrapped in a list and
        // the two brackets are cut off again.
        const QByteArray one = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return one.mid(1, one.size() - 2);
    }

    QString standIn(const QByteArray &bytes)
    {
        parts.append(bytes);
        return QStringLiteral("@@hostile-part-%1@@").arg(parts.size() - 1);
    }

    HostileDimension m_dimension;
    QHash<QString, QString> &m_made;
    // These three are keyed by path: what all values there would add, the share they get, and what
    // they have used. m_total is the sum used over all paths.
    QHash<QString, qsizetype> m_need;
    QHash<QString, qsizetype> m_allowed;
    QHash<QString, qsizetype> m_spent;
    qsizetype m_budget = 0;
    qsizetype m_total = 0;
    bool m_pagedListing = false;
};

} // namespace

namespace Hostile {

HostileSeeded seedDemo(FakeCloudflareServer &server, const HostileStores &stores)
{
    // Comes first, as the account and zones used below are read back from the server. There has to
    // be at least one account, and a zone in it, since first() needs an entry.
    server.seedDemo();
    HostileSeeded seeded;
    seeded.accountId = server.accounts().first().id;
    const QString account = seeded.accountId;
    QList<QPair<QString, QString>> zones;
    for (const auto &zone : server.zones())
        if (zone.accountId == account)
            zones.append({zone.id, zone.name});
    seeded.zoneId = zones.first().first;
    seeded.zoneName = zones.first().second;
    server.kv().seedDemo(account);
    server.r2().seedDemo(account);
    if (stores.pages)
        stores.pages->seedDemo(account);
    if (stores.tunnels)
        stores.tunnels->seedDemo(account);
    if (stores.workers)
        stores.workers->seedDemo(account, zones);
    if (stores.ssl) {
        for (const auto &[zoneId, name] : zones) {
            const QJsonArray hosts{name, QStringLiteral("*.") + name};
            stores.ssl->setCertificatePacks(
                zoneId, QJsonArray{QJsonObject{{"id", QStringLiteral("0d6b7f2e-4c1a-4e3b-9a58-%1").arg(zoneId.left(12))},
                                               {"type", "universal"},
                                               {"hosts", hosts},
                                               {"status", "active"},
                                               {"validation_method", "txt"},
                                               {"validity_days", 90},
                                               {"certificate_authority", "lets_encrypt"},
                                               {"certificates", QJsonArray{QJsonObject{{"id", "1"},
                                                                                       {"hosts", hosts},
                                                                                       {"status", "active"},
                                                                                       {"expires_on", "2026-12-01T09:59:59.000000Z"}}}}}});
        }
    }
    return seeded;
}

QList<HostileDimension> dimensions()
{
    QList<HostileDimension> all;
    for (const Dimension &d : names)
        all << d.dimension;
    return all;
}

QString dimensionName(HostileDimension dimension)
{
    for (const Dimension &d : names)
        if (d.dimension == dimension)
            return QString::fromLatin1(d.name);
    return {};
}

std::optional<HostileDimension> dimensionNamed(const QString &name)
{
    for (const Dimension &d : names)
        if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0)
            return d.dimension;
    return std::nullopt;
}

} // namespace Hostile

HostileAnswers::HostileAnswers(std::optional<HostileDimension> dimension, qsizetype bound)
    : m_dimension(dimension), m_bound(bound)
{
}

// Without a dimension the filter passes bodies through unchanged. It has to be owned by a
// shared_ptr, as answeringAside calls weak_from_this.
std::shared_ptr<HostileAnswers> HostileAnswers::install(FakeCloudflareServer &server,
                                                        std::optional<HostileDimension> dimension)
{
    auto filter = std::make_shared<HostileAnswers>(dimension);
    server.setFilter(filter);
    return filter;
}

qsizetype HostileAnswers::answerBound()
{
    return HttpSession::defaultAnswerLimit - 1024 * 1024;
}

// Works from its arguments alone and touches no member, so answeringAside can run it apart from
// the filter. A body that isn't a JSON object, or has neither "result" nor "data", comes back
// unchanged.
HostileAnswers::Built HostileAnswers::build(HostileDimension dimension, qsizetype bound, const QByteArray &body)
{
    Built built;
    built.body = body;
    QJsonObject envelope = QJsonDocument::fromJson(body).object();
    const QString key = envelope.contains(QStringLiteral("result")) ? QStringLiteral("result") : QStringLiteral("data");
    if (!envelope.contains(key))
        return built;
    built.transformed = true;
    // A result_info with something in it marks the result as one page of a listing, which the walk
    // then doesn't lengthen.
    const QJsonValue info = envelope.value(QStringLiteral("result_info"));
    const bool paged = info.isObject() && !info.toObject().isEmpty();
    const QJsonValue result = envelope.value(key);
    qsizetype answerBytes = body.size();
    // Each round starts again from the result as sent, with a new Walk whose part numbers begin at
    // zero. With a bound of 1000 and a body of 200 the first budget is 600; if the answer comes
    // out at 1100, answerBytes rises by 200 to 400 and the next budget is 450.
    for (int round = 0; round < 4; ++round) {
        // Three quarters of what is left, as the estimate of a value's cost leaves out the commas and keys of
        // lists and objects; the whole is measured and this halved when it is still too much.
        Walk walk(dimension, built.made);
        envelope.insert(key, walk.run(result, std::max<qsizetype>((bound - answerBytes) * 3 / 4, 0), paged));
        built.cut = walk.cut;
        built.body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
        built.body = spliced(built.body, walk.parts);
        if (built.body.size() <= bound)
            break;
        answerBytes += (built.body.size() - bound) * 2; // less room, then again
    }
    return built;
}

// Carries a finished build over into the members. m_dimension can be read here because only a
// build made with one is `transformed`.
void HostileAnswers::took(Built &built)
{
    if (!built.transformed)
        return;
    m_made.insert(built.made);
    m_largest = std::max(m_largest, built.body.size());
    if (built.cut > 0)
        m_notes << QStringLiteral("%1: %2 values smaller, or as sent, to stay within the answer bound")
                       .arg(Hostile::dimensionName(*m_dimension))
                       .arg(built.cut);
}

QByteArray HostileAnswers::transformBody(const QByteArray &body)
{
    if (!m_dimension)
        return body;
    Built built = build(*m_dimension, m_bound, body);
    took(built);
    return built.body;
}

// A client that was shown a grown name sends it back in later requests, but the store knows only
// the original. Whole values are matched: path segments, query values and string values in a JSON
// body.
void HostileAnswers::arrived(QByteArray &target, QByteArray &body)
{
    if (m_made.isEmpty())
        return;
    const auto original = [this](const QString &text) { return m_made.value(text, text); };
    const qsizetype q = target.indexOf('?');
    // Split before decoding, so that an encoded slash inside a name stays within its segment. A
    // segment that isn't in the map keeps its bytes as sent.
    QList<QByteArray> segments = (q < 0 ? target : target.left(q)).split('/');
    for (QByteArray &segment : segments) {
        const QString text = QString::fromUtf8(QByteArray::fromPercentEncoding(segment));
        if (m_made.contains(text))
            segment = QUrl::toPercentEncoding(original(text));
    }
    QByteArray rewritten = segments.join('/');
    if (q >= 0) {
        QList<QByteArray> items = target.mid(q + 1).split('&');
        for (QByteArray &item : items) {
            const qsizetype eq = item.indexOf('=');
            if (eq < 0)
                continue;
            QByteArray value = item.mid(eq + 1);
            // A plus stands for a space in a query; replacing it before the percent-decoding
            // leaves an encoded plus, %2B, as a plus.
            value.replace('+', ' ');
            const QString text = QString::fromUtf8(QByteArray::fromPercentEncoding(value));
            if (m_made.contains(text))
                item = item.left(eq + 1) + QUrl::toPercentEncoding(original(text));
        }
        rewritten += '?' + items.join('&');
    }
    target = rewritten;
    // A body naming what was listed names the original too.
    if (body.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    bool changed = false;
    // A std::function so that the lambda can call itself. It maps string values at any depth, but
    // not the keys of objects.
    const std::function<QJsonValue(const QJsonValue &)> back = [&](const QJsonValue &value) -> QJsonValue {
        if (value.isString() && m_made.contains(value.toString())) {
            changed = true;
            return original(value.toString());
        }
        if (value.isArray()) {
            QJsonArray list = value.toArray();
            for (qsizetype i = 0; i < list.size(); ++i)
                list[i] = back(list.at(i));
            return list;
        }
        if (value.isObject()) {
            QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                it.value() = back(it.value());
            return object;
        }
        return value;
    };
    const QJsonValue mapped = back(document.object());
    if (changed)
        body = QJsonDocument(mapped.toObject()).toJson(QJsonDocument::Compact);
}

std::optional<FakeCloudflareServer::Response> HostileAnswers::kept(const FakeCloudflareServer::Request &request)
{
    if (request.method != "GET")
        return std::nullopt;
    // Looked up by the whole target, query included, so another page of the same listing is
    // another entry.
    const auto it = m_kept.constFind(request.target);
    if (it == m_kept.constEnd())
        return std::nullopt;
    return *it;
}

void HostileAnswers::answering(const FakeCloudflareServer::Request &request, FakeCloudflareServer::Response &response)
{
    // Other content, such as a KV value sent as application/octet-stream, is left alone. The body
    // is changed before keep, so what is kept is the grown answer.
    if (response.contentType.startsWith("application/json"))
        response.body = transformBody(response.body);
    keep(request, response);
}

// Does the work of answering in two steps: the returned function makes the slow build from copies,
// and the function that one returns applies the result. An empty function means there is nothing
// to grow.
std::function<FakeCloudflareServer::Filter::Apply()> HostileAnswers::answeringAside(
    const FakeCloudflareServer::Request &request, const FakeCloudflareServer::Response &response)
{
    if (!m_dimension || !response.contentType.startsWith("application/json"))
        return {};
    // Done now as well as in keep, which isn't reached until the result is applied.
    if (request.method != "GET")
        forget(); // the store may have changed
    return [self = weak_from_this(), dimension = *m_dimension, bound = m_bound, body = response.body,
            request]() -> FakeCloudflareServer::Filter::Apply {
        auto built = std::make_shared<Built>(build(dimension, bound, body));
        return [self, built, request](FakeCloudflareServer::Response &answer) {
            answer.body = built->body;
            // The filter may be gone by now; the answer still gets its body and only the
            // bookkeeping is skipped.
            if (auto answers = self.lock()) {
                answers->took(*built);
                answers->keep(request, answer);
            }
        };
    };
}

void HostileAnswers::keep(const FakeCloudflareServer::Request &request, const FakeCloudflareServer::Response &response)
{
    if (request.method != "GET") {
        forget(); // the store may have changed
        return;
    }
    if (!m_keeping || response.status != 200)
        return;
    // A long session of the fake program reads many targets: what is kept stays within a few answers' bytes.
    if (m_keptBytes + response.body.size() > 8 * HttpSession::defaultAnswerLimit) {
        // Everything kept goes at once, and the count starts again with the answer now being
        // added.
        m_kept.clear();
        m_keptBytes = 0;
    }
    m_keptBytes += response.body.size();
    m_kept.insert(request.target, response);
}
