/*
 * Turns what is typed in a record form into a request body and a record's stored values into
 * display text, colour and icon, keeping no state. recordData builds the body: numbers pass
 * through readTTL and readPriority, which share parseStrictInteger, and putDataOfContent then
 * reshapes the body for SRV and CAA. The display half looks types up in one table and cuts long
 * content between graphemes, not inside them.
 */
#include "viewmodels/DNSRecordRules.h"

#include "models/ZoneExport.h"

#include <QTextBoundaryFinder>

#include <limits>

QStringList DNSRecordRules::recordTypes()
{
    return {QStringLiteral("A"),  QStringLiteral("AAAA"), QStringLiteral("CNAME"), QStringLiteral("MX"),
            QStringLiteral("TXT"), QStringLiteral("NS"),  QStringLiteral("SRV"),   QStringLiteral("CAA")};
}

bool DNSRecordRules::isProxiableType(const QString &type)
{
    return type == QLatin1String("A") || type == QLatin1String("AAAA") || type == QLatin1String("CNAME");
}

// Wider than takesPriority: an SRV has a priority too, but it goes out inside `data`, so only an
// MX gets the top-level field.
bool DNSRecordRules::isPriorityType(const QString &type)
{
    return type == QLatin1String("MX") || type == QLatin1String("SRV");
}

bool DNSRecordRules::takesPriority(const QString &type)
{
    return type == QLatin1String("MX");
}

bool DNSRecordRules::isDataType(const QString &type)
{
    return type == QLatin1String("SRV") || type == QLatin1String("CAA");
}

std::optional<QJsonObject> DNSRecordRules::dataFromContent(const QString &type, const QString &content,
                                                           const QString &priorityText)
{
    return ExportedDNSRecord::dataFromContent(type, content, readPriority(priorityText));
}

// Does nothing unless the body's own `type` is SRV or CAA, so `type` and `content` must be in it
// first. The top-level priority and proxied are dropped even when the content cannot be read; then
// no `data` is added and `content` remains as typed.
void DNSRecordRules::putDataOfContent(QJsonObject &body, const QString &priorityText)
{
    const QString type = body.value(QStringLiteral("type")).toString();
    if (!isDataType(type))
        return;
    body.remove(QStringLiteral("priority"));
    body.remove(QStringLiteral("proxied"));
    if (const auto data = dataFromContent(type, body.value(QStringLiteral("content")).toString(), priorityText))
        body.insert(QStringLiteral("data"), *data);
}

QString DNSRecordRules::contentFormHint(const QString &type)
{
    if (type == QLatin1String("SRV"))
        return QStringLiteral("SRV content is \"weight port target\", e.g. 5 5060 sip.example.com.");
    if (type == QLatin1String("CAA"))
        return QStringLiteral("CAA content is \"flags tag value\", e.g. 0 issue \"letsencrypt.org\".");
    return {};
}

QString DNSRecordRules::contentPlaceholder(const QString &type)
{
    if (type == QLatin1String("SRV"))
        return QStringLiteral("5 5060 sip.example.com");
    if (type == QLatin1String("CAA"))
        return QStringLiteral("0 issue \"letsencrypt.org\"");
    return {};
}

// Accepts an optional sign followed by ASCII digits and nothing else: empty text, a lone sign,
// inner or outer spaces and values outside qint64 give nullopt.
std::optional<qint64> DNSRecordRules::parseStrictInteger(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-'))) {
        negative = text.at(0) == QLatin1Char('-');
        i = 1;
    }
    if (i >= text.size())
        return std::nullopt;
    // Accumulate towards the negative side, which holds one more value than the positive side.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Checked before multiplying, because signed overflow is undefined. With value at
        // -922337203685477580, digit 8 passes and lands exactly on the minimum, while digit 9
        // makes the bound -922337203685477579 and is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus is refused
    // here rather than overflowing in the negation below.
    if (value == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -value;
}

// Text that is no integer, such as "Auto" or an empty field, becomes 1, the value ttlText shows as
// Auto.
qint64 DNSRecordRules::readTTL(const QString &text)
{
    return parseStrictInteger(text).value_or(1);
}

// Out of range and unreadable look the same to callers: both give nullopt, and recordData then
// leaves the priority out.
std::optional<qint64> DNSRecordRules::readPriority(const QString &text)
{
    const auto value = parseStrictInteger(text.trimmed());
    if (!value || *value < minPriority || *value > maxPriority)
        return std::nullopt;
    return value;
}

QJsonObject DNSRecordRules::recordData(const FormValues &values, const std::optional<QString> &previousComment)
{
    QJsonObject data;
    data.insert(QStringLiteral("name"), values.name);
    data.insert(QStringLiteral("type"), values.type);
    data.insert(QStringLiteral("content"), values.content);
    data.insert(QStringLiteral("ttl"), readTTL(values.ttl));
    if (isProxiableType(values.type))
        data.insert(QStringLiteral("proxied"), values.proxied);
    if (takesPriority(values.type)) {
        if (const auto priority = readPriority(values.priority))
            data.insert(QStringLiteral("priority"), *priority);
    }
    putDataOfContent(data, values.priority);
    // An emptied comment is sent as "" only when there was one before: leaving the key out of a
    // partial update would keep the old comment. With no earlier comment the key is omitted.
    if (!values.comment.isEmpty())
        data.insert(QStringLiteral("comment"), values.comment);
    else if (previousComment && !previousComment->isEmpty())
        data.insert(QStringLiteral("comment"), QString());
    return data;
}

namespace {

struct TypeLook
{
    const char *type;
    DesignSystem::Color color;
    const char *icon;
};

const TypeLook typeLooks[] = {
    {"A", DesignSystem::Color::blue, "network"},
    {"AAAA", DesignSystem::Color::indigo, "network"},
    {"CNAME", DesignSystem::Color::purple, "arrow.turn.up.right"},
    {"MX", DesignSystem::Color::orange, "envelope.fill"},
    {"TXT", DesignSystem::Color::teal, "text.alignleft"},
    {"NS", DesignSystem::Color::green, "server.rack"},
    {"SRV", DesignSystem::Color::cyan, "bolt.horizontal.fill"},
    {"CAA", DesignSystem::Color::pink, "lock.shield.fill"},
};

// Ignores case, unlike the type checks above, which match exactly. The pointer leads into the
// static table and stays valid; null means an unlisted type, for which the callers supply gray and
// a document icon.
const TypeLook *lookFor(const QString &type)
{
    const QString upper = type.toUpper();
    for (const TypeLook &look : typeLooks)
        if (upper == QLatin1String(look.type))
            return &look;
    return nullptr;
}

} // namespace

DesignSystem::Color DNSRecordRules::typeColor(const QString &type)
{
    const TypeLook *look = lookFor(type);
    return look ? look->color : DesignSystem::Color::gray;
}

QString DNSRecordRules::typeIcon(const QString &type)
{
    const TypeLook *look = lookFor(type);
    return QString::fromLatin1(look ? look->icon : "doc.text.fill");
}

namespace {

// The first `limit` graphemes of `content` and "…", or `content` when it has no more, found in `looked` (a start
// of `content`): nothing when a grapheme may run past what was looked at.
std::optional<QString> shortenedFrom(const QString &content, const QString &looked, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, looked);
    int count = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() != -1) {
        // The end of a cut piece always counts as a boundary, though the grapheme there may
        // continue in the rest of `content`, so it proves nothing.
        if (finder.position() >= looked.size() && looked.size() < content.size())
            return std::nullopt;
        // The cut is noted at the limit but used only once one more grapheme is seen: with limit
        // 3, "abcd" becomes "abc…" while "abc" comes back whole.
        ++count;
        if (count == limit)
            cut = finder.position();
        else if (count > limit)
            return content.left(cut) + QChar(0x2026);
    }
    return content;
}

} // namespace

QString DNSRecordRules::shortenedContent(const QString &content, int limit)
{
    // Few contents are long: a text of at most `limit` UTF-16 units cannot hold more characters.
    if (content.size() <= limit)
        return content;
    // The finder works out every boundary of what it is given when it is made: a record of thousands of
    // characters (13,000 of them in a zone) is looked at only as far as its first characters. A boundary
    // depends on the characters before it and the one after, so those found before the piece's end hold.
    const qsizetype piece = qsizetype(limit) * 2 + 16;
    // For a limit of 40 the piece is 96 units, so content of 41 to 96 units skips this step and is
    // examined whole below.
    if (content.size() > piece) {
        if (const std::optional<QString> shortened = shortenedFrom(content, content.left(piece), limit))
            return *shortened;
        // Graphemes longer than the piece: rare enough to look at all.
    }
    // Dereferencing is sound because `looked` is all of `content`, and nullopt is returned only
    // when it is shorter.
    return *shortenedFrom(content, content, limit);
}

std::optional<QString> DNSRecordRules::ttlText(const std::optional<qint64> &ttl)
{
    if (!ttl)
        return std::nullopt;
    // So 1 reads "TTL: Auto" and 300 reads "TTL: 300s".
    if (*ttl == 1)
        return QStringLiteral("TTL: Auto");
    return QStringLiteral("TTL: ") + QString::number(*ttl) + QLatin1Char('s');
}
