/*
 * Turns JSON bytes into checked values and back. parseJson gives the root value; JsonValue and
 * JsonReader then hand out typed values, and throw DecodingError with the path to the place when a
 * type, a key or a number is wrong, or FieldPastLimit when something that may not be cut is too
 * large. Paths are chained up to a root that may hold a JsonDecodeContext. Through it a read at
 * any depth reaches the raw text, which tells exact large integers from rounded ones, and the
 * shared block that short strings are copied into.
 */
#include "models/JsonDecoder.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// From 2^53 on a double cannot hold every whole number (2^53 + 1 becomes 2^53), so a value this
// large may be the result of rounding.
constexpr qint64 kExactDoubleLimit = qint64(1) << 53;

QString describeFound(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a Boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    }
    return QStringLiteral("an unknown value");
}

QString numberText(double d)
{
    // 17 significant digits are enough to tell any two doubles apart.
    return QString::number(d, 'g', 17);
}

bool isNumberStart(char c)
{
    return c == '-' || (c >= '0' && c <= '9');
}

bool isNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

} // namespace

// ---- JsonAudit ---------------------------------------------------------------------------------------

namespace JsonAudit {

namespace {
// Each thread has its own count, so the reset, the decoding and the reading of the count must
// happen on the same thread.
thread_local int untabled = 0;
}

int untabledReads()
{
    return untabled;
}

void resetUntabledReads()
{
    untabled = 0;
}

void noteUntabledRead()
{
    ++untabled;
}

} // namespace JsonAudit

// ---- DecodingError ------------------------------------------------------------------------------------

DecodingError::DecodingError(Kind kind, QString codingPath, QString detail, QString key, QString typeName)
    : m_kind(kind)
    , m_codingPath(std::move(codingPath))
    , m_key(std::move(key))
    , m_typeName(std::move(typeName))
{
    m_context = detail;
    // Reads the member and not the parameter, which was moved from in the initializer list. The
    // parts join up as "Expected String but found null at result[2].name.", and the full stop is
    // added only if the text does not end in one.
    if (!m_codingPath.isEmpty())
        m_context += QStringLiteral(" at ") + m_codingPath;
    if (!m_context.endsWith(QLatin1Char('.')))
        m_context += QLatin1Char('.');
    m_what = (QStringLiteral("The data could not be read. ") + m_context).toStdString();
}

// ---- JsonPath -----------------------------------------------------------------------------------------

QString JsonPath::toString() const
{
    QList<const JsonPath *> chain;
    // Walks from this node up to the root and prepends, so the chain reads from the outside in.
    // The root has no parent and is left out, which makes its own path empty. Key "result", index
    // 2 and key "name" give "result[2].name". The links are plain pointers, so the parents must
    // still be alive here.
    for (const JsonPath *p = this; p && p->m_parent; p = p->m_parent)
        chain.prepend(p);
    QString out;
    for (const JsonPath *p : chain) {
        if (p->m_index >= 0) {
            out += QLatin1Char('[') + QString::number(p->m_index) + QLatin1Char(']');
        } else {
            if (!out.isEmpty())
                out += QLatin1Char('.');
            out += p->m_dynamicKey ? *p->m_dynamicKey : QString(p->m_key);
        }
    }
    return out;
}

const JsonDecodeContext *JsonPath::decodeContext() const
{
    // Only the context held by the root counts; the result is null when the root has none, and
    // callers must allow for that.
    const JsonPath *p = this;
    while (p->m_parent)
        p = p->m_parent;
    return p->m_context;
}

// ---- JsonDecodeContext --------------------------------------------------------------------------------

bool JsonDecodeContext::isRoundedInteger(qint64 value) const
{
    // The set is built on the first call and kept. It holds values, not places: once the text
    // contains 9007199254740993.0, which rounds to 9007199254740992, that value is reported as
    // rounded wherever it stands.
    if (!m_rounded) {
        // Only reached for whole numbers of 2^53 or more, which are rare: scan the text once for numbers
        // written with a fraction or an exponent, or too long for 64 bits, and remember the whole values
        // the parser rounded them to.
        QSet<qint64> rounded;
        const char *data = m_raw.constData();
        const qsizetype n = m_raw.size();
        qsizetype i = 0;
        while (i < n) {
            const char c = data[i];
            if (c == '"') {
                // Strings are skipped whole, so digits inside quotes are not taken for numbers. A
                // backslash also skips the character after it, as an escaped quote does not end
                // the string.
                ++i;
                while (i < n && data[i] != '"') {
                    if (data[i] == '\\')
                        ++i;
                    ++i;
                }
                ++i;
            } else if (isNumberStart(c)) {
                const qsizetype start = i;
                bool fractionOrExponent = false;
                while (i < n && isNumberChar(data[i])) {
                    if (data[i] == '.' || data[i] == 'e' || data[i] == 'E')
                        fractionOrExponent = true;
                    ++i;
                }
                const QByteArray token(data + start, i - start);
                bool fitsExactly = false;
                // A token with a fraction or an exponent is not tried as an integer, so 1e16 goes
                // into the set as well, although it is whole.
                if (!fractionOrExponent)
                    token.toLongLong(&fitsExactly);
                if (!fitsExactly) {
                    bool ok = false;
                    const double d = token.toDouble(&ok);
                    // The upper bound is strict because 2^63 itself does not fit in qint64 and
                    // converting it would be undefined; -2^63 does fit and is let through.
                    if (ok && std::isfinite(d) && std::trunc(d) == d && std::fabs(d) >= double(kExactDoubleLimit)
                        && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
                        rounded.insert(qint64(d));
                }
            } else {
                ++i;
            }
        }
        m_rounded = std::move(rounded);
    }
    return m_rounded->contains(value);
}

JsonDecodeContext::~JsonDecodeContext()
{
    releaseBlock();
}

void JsonDecodeContext::releaseBlock() const
{
    // Gives up the context's own reference. The block is freed here only if no string uses it any
    // more; otherwise the last string to go frees it, so strings may outlive the context.
    if (m_block && !m_block->deref())
        QTypedArrayData<char16_t>::deallocate(m_block);
    m_block = nullptr;
    m_blockNext = nullptr;
    m_blockLeft = 0;
}

// Copies a short text into a block shared with its neighbours, so many small strings cost one
// allocation. Empty texts and those over 256 characters are returned as they came. Though const,
// it moves the write position without a lock, so two threads must not use one context at the same
// time.
QString JsonDecodeContext::pooledCopy(const QString &text) const
{
    // Big enough that a list needs few blocks, small enough that one text kept for long (an id in a
    // cache) holds on to little memory.
    constexpr qsizetype kBlockChars = 8 * 1024;
    constexpr qsizetype kLongestPooled = 256;
    const qsizetype n = text.size();
    if (n == 0 || n > kLongestPooled)
        return text;
    // Room is needed for the terminating zero too: a text of 32 characters takes 33 places. When
    // it does not fit, the rest of the old block stays unused.
    if (m_blockLeft < n + 1) {
        releaseBlock();
        const auto [block, start] = QTypedArrayData<char16_t>::allocate(kBlockChars);
        Q_CHECK_PTR(block);
        // A new block comes with one reference, which belongs to the context until releaseBlock
        // gives it back.
        m_block = block;
        m_blockNext = start;
        m_blockLeft = block->constAllocatedCapacity();
    }
    std::memcpy(m_blockNext, text.utf16(), size_t(n) * sizeof(char16_t));
    m_blockNext[n] = u'\0'; // every QString's characters are followed by a terminating zero
    // Each string holds a reference on the block, exactly as a string that shares its data does; a
    // string that changes while others still use the block detaches first.
    m_block->ref();
    // The data pointer takes over the reference counted just before and adds none itself. Without
    // that ref(), the first string destroyed would give back the context's reference and the block
    // could be freed while in use.
    QString out(QString::DataPointer(m_block, m_blockNext, n));
    m_blockNext += n + 1;
    m_blockLeft -= n + 1;
    return out;
}

// ---- JsonValue ----------------------------------------------------------------------------------------

void JsonValue::failTypeMismatch(const QString &expectedType) const
{
    // The fail functions throw and do not return; the reads below rely on this and convert the
    // value right after their check, with no else.
    throw DecodingError(DecodingError::Kind::typeMismatch, m_path.toString(),
                        QStringLiteral("Expected %1 but found %2").arg(expectedType, describeFound(m_value)), {},
                        expectedType);
}

void JsonValue::failValueNotFound(const QString &expectedType) const
{
    throw DecodingError(DecodingError::Kind::valueNotFound, m_path.toString(),
                        QStringLiteral("Expected %1 but found null").arg(expectedType), {}, expectedType);
}

void JsonValue::failCorrupted(const QString &reason) const
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, m_path.toString(), reason);
}

QString JsonValue::toString() const
{
    if (!m_value.isString())
        failTypeMismatch(JsonCoder<QString>::typeName());
    // The string Qt hands out is freed right away, so its allocation is reused by the next one.
    const QString text = m_value.toString();
    // Without a context there is no block to copy into, and Qt's own string is returned.
    if (const JsonDecodeContext *context = m_path.decodeContext())
        return context->pooledCopy(text);
    return text;
}

bool JsonValue::toBool() const
{
    if (!m_value.isBool())
        failTypeMismatch(JsonCoder<bool>::typeName());
    return m_value.toBool();
}

qint64 JsonValue::toInt64() const
{
    if (!m_value.isDouble())
        failTypeMismatch(JsonCoder<qint64>::typeName());
    // The parser keeps every whole number that fits in 64 bits as an integer; toInteger() gives the
    // default only for a fraction or a number out of range.
    const qint64 i = m_value.toInteger(0);
    const double d = m_value.toDouble();
    // A 0 from toInteger is either a real zero or a failure, and the double tells which. 1.5 is
    // reported as a type mismatch, while 1e30 is whole but too large and is reported as corrupted.
    if (i == 0 && d != 0) {
        if (!std::isfinite(d) || std::trunc(d) == d)
            failCorrupted(QStringLiteral("Number %1 does not fit in Int").arg(numberText(d)));
        throw DecodingError(DecodingError::Kind::typeMismatch, m_path.toString(),
                            QStringLiteral("Expected Int but found the non-integral number %1").arg(numberText(d)),
                            {}, JsonCoder<qint64>::typeName());
    }
    // Smaller values cannot have lost digits, so the raw text is scanned only from 2^53 on, in
    // either direction. With no context the value is returned as parsed.
    if (i >= kExactDoubleLimit || i <= -kExactDoubleLimit) {
        const JsonDecodeContext *context = m_path.decodeContext();
        if (context && context->isRoundedInteger(i))
            failCorrupted(QStringLiteral("Number near %1 is not an exact Int").arg(i));
    }
    return i;
}

double JsonValue::toDouble() const
{
    if (!m_value.isDouble())
        failTypeMismatch(JsonCoder<double>::typeName());
    return m_value.toDouble();
}

JsonReader JsonValue::toObject() const
{
    if (!m_value.isObject())
        failTypeMismatch(JsonCoder<QJsonObject>::typeName());
    // The reader gets this value's path, so errors about its keys name the whole way from the
    // root.
    return JsonReader(m_value.toObject(), m_path);
}

QJsonArray JsonValue::toArray() const
{
    if (!m_value.isArray())
        failTypeMismatch(QStringLiteral("Array"));
    return m_value.toArray();
}

// ---- JsonReader ---------------------------------------------------------------------------------------

bool JsonReader::has(const char *key) const
{
    const QJsonValue v = m_object.value(QLatin1StringView(key));
    // A missing key reads as Undefined. It and an explicit null both count as absent, here as in
    // number, decimal and value below.
    return !v.isUndefined() && !v.isNull();
}

QString JsonReader::bounded(const QString &text, const FieldLimit &field) const
{
    // Text meant for showing may be shortened. Any other kind is refused when too long, since a
    // cut text would be a different value.
    if (field.kind == FieldKind::shown)
        return BoundedText::cut(text, field.limit);
    if (!FieldLimits::withinLimit(text, field))
        throw FieldPastLimit(JsonPath(m_path, QLatin1StringView(field.key)).toString(), field);
    return text;
}

QString JsonReader::text(const FieldLimit &field) const
{
    return bounded(requiredAt<QString>(QLatin1StringView(field.key)), field);
}

// An absent text stays absent and is not an error; a present one goes through the same limit as in
// text().
std::optional<QString> JsonReader::optionalText(const FieldLimit &field) const
{
    auto text = optionalAt<QString>(QLatin1StringView(field.key));
    if (text)
        *text = bounded(*text, field);
    return text;
}

qsizetype JsonReader::keptCount(qsizetype size, const ListLimit &list, const JsonPath &path, qsizetype *more)
{
    // With a limit of 100, a list of 130 gives 100 and adds 30 to *more. The count is added to,
    // not set, so one counter can serve several lists and the caller must start it at zero. A list
    // that is sent back throws instead, as sending it shortened would lose entries.
    if (size <= list.most)
        return size;
    if (list.kind == FieldKind::sentBack)
        throw FieldPastLimit(path.toString(), list);
    if (more)
        *more += size - list.most;
    return list.most;
}

std::optional<QStringList> JsonReader::optionalTexts(const FieldLimit &field, const ListLimit &list,
                                                     qsizetype *more) const
{
    auto texts = optionalList<QString>(list, more);
    if (texts) {
        // The limit applies to each text by itself. An error raised here names the field but not
        // the position of the text in the list.
        for (QString &text : *texts)
            text = bounded(text, field);
    }
    return texts;
}

// Reads leniently where JsonValue::toInt64 throws: a wrong type, a fraction, a rounded value or
// one out of range gives nothing and sets *unreadable. An absent value gives nothing and leaves
// the flag alone. The flag is never cleared here, so one flag can cover several fields if the
// caller starts it at false.
std::optional<qint64> JsonReader::number(const NumberRange &range, bool *unreadable) const
{
    const QJsonValue found = m_object.value(QLatin1StringView(range.key));
    if (found.isUndefined() || found.isNull())
        return std::nullopt;
    // The parser keeps a whole number that fits in 64 bits exactly; anything else gives the sentinel, which lies
    // outside every range.
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    const qint64 whole = found.isDouble() ? found.toInteger(none) : none;
    if (whole != none && whole >= range.least && whole <= range.most) {
        // The context is fetched only for values that may have been rounded; for the rest it stays
        // null, which accepts them without a scan. A rounded value falls through and is marked
        // unreadable.
        const JsonDecodeContext *context = whole >= kExactDoubleLimit || whole <= -kExactDoubleLimit
            ? m_path.decodeContext()
            : nullptr;
        if (!context || !context->isRoundedInteger(whole))
            return whole;
    }
    if (unreadable)
        *unreadable = true;
    return std::nullopt;
}

std::optional<double> JsonReader::decimal(const NumberRange &range, bool *unreadable) const
{
    const QJsonValue found = m_object.value(QLatin1StringView(range.key));
    if (found.isUndefined() || found.isNull())
        return std::nullopt;
    // NaN stands in for anything that is not a number; it fails the isfinite test and so ends up
    // as unreadable. Both bounds are included, so a range of 0 to 1 accepts 0, 0.5 and 1.
    const double d = found.isDouble() ? found.toDouble() : std::numeric_limits<double>::quiet_NaN();
    if (std::isfinite(d) && d >= double(range.least) && d <= double(range.most))
        return d;
    if (unreadable)
        *unreadable = true;
    return std::nullopt;
}

std::optional<QJsonValue> JsonReader::value(const ValueLimit &limit) const
{
    const QLatin1StringView key(limit.key);
    QJsonValue found = m_object.value(key);
    if (found.isUndefined() || found.isNull())
        return std::nullopt;
    // A value past its limit is refused and not cut, whatever its kind.
    if (!FieldLimits::withinLimit(found, limit))
        throw FieldPastLimit(JsonPath(m_path, key).toString(), limit);
    return found;
}

void countLeftOut(const JsonPath &path)
{
    // Does nothing when the path's root has no context or the context has no listing, so it can be
    // called from any decoding.
    if (const JsonDecodeContext *context = path.decodeContext(); context && context->listing())
        ++context->listing()->leftOut;
}

void JsonReader::failKeyNotFound(const QString &key) const
{
    // The path is that of the object lacking the key; the key itself goes into the message and
    // into its own field.
    throw DecodingError(DecodingError::Kind::keyNotFound, m_path.toString(),
                        QStringLiteral("No value for the required key \"%1\"").arg(key), key);
}

// ---- Coders -------------------------------------------------------------------------------------------

int JsonCoder<int>::decode(const JsonValue &v)
{
    // toInt64 has already refused fractions and other types, so only the range is left to check.
    // 3000000000 passes there and is refused here, where the cast would otherwise change its
    // value.
    const qint64 n = v.toInt64();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        v.failCorrupted(QStringLiteral("Number %1 does not fit in Int32").arg(n));
    return int(n);
}

QJsonObject JsonCoder<QJsonObject>::decode(const JsonValue &v)
{
    if (!v.isObject())
        v.failTypeMismatch(typeName());
    return v.raw().toObject();
}

QDateTime JsonCoder<QDateTime>::parse(const QString &text)
{
    // "YYYY-MM-DDTHH:MM:SS" then "Z" or "+HH:MM"/"-HH:MM", ASCII digits only. Read by hand: a long list
    // reads one per record, and a regular expression also costs a compile the first time it is used.
    const QStringView s(text);
    const qsizetype n = s.size();
    // The date and time take 19 characters, followed by 1 for "Z" or 6 for an offset. The
    // positions read below are fixed, so this check keeps them inside the text. It also turns away
    // fractions of a second: ".123" before the "Z" makes 24.
    if (n != 20 && n != 25)
        return {};
    // Writes to out only when every character was a digit. At most four are read at a time, so the
    // sum cannot overflow.
    const auto digits = [s](qsizetype at, qsizetype count, int &out) {
        int value = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + int(c - u'0');
        }
        out = value;
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(0, 4, year) || s[4] != u'-' || !digits(5, 2, month) || s[7] != u'-' || !digits(8, 2, day)
        || s[10] != u'T' || !digits(11, 2, hour) || s[13] != u':' || !digits(14, 2, minute) || s[16] != u':'
        || !digits(17, 2, second))
        return {};
    int offsetSeconds = 0;
    if (n == 20) {
        if (s[19] != u'Z')
            return {};
    } else {
        const char16_t sign = s[19].unicode();
        int offsetHours = 0, offsetMinutes = 0;
        if ((sign != u'+' && sign != u'-') || !digits(20, 2, offsetHours) || s[22] != u':'
            || !digits(23, 2, offsetMinutes))
            return {};
        // Needed besides the limit of 14 hours, which an offset such as +00:99 (5940 seconds)
        // would pass.
        if (offsetHours > 23 || offsetMinutes > 59)
            return {};
        offsetSeconds = offsetHours * 3600 + offsetMinutes * 60;
        // The offsets a time zone can have: no more than 14 hours either way.
        if (offsetSeconds > 14 * 3600)
            return {};
        if (sign == u'-')
            offsetSeconds = -offsetSeconds;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // So far only digits and separators were checked; a month 13, a 30 February or an hour 24 is
    // caught here.
    if (!date.isValid() || !time.isValid())
        return {};
    // The wall time at that offset is the UTC time less the offset.
    const QDateTime utc(date, time, Qt::UTC);
    if (!utc.isValid())
        return {};
    // 12:00:00+02:00 has an offset of 7200 seconds and becomes 10:00:00 UTC; 12:00:00-05:30 has
    // -19800 and becomes 17:30:00.
    return offsetSeconds == 0 ? utc : utc.addSecs(-offsetSeconds);
}

QString JsonCoder<QDateTime>::format(const QDateTime &d)
{
    const QDateTime utc = d.toUTC();
    // Rebuilding the time from hour, minute and second drops the milliseconds: 59.9 seconds is
    // written as 59, not rounded up. For years of four digits the result is the 20-character form
    // that parse reads back.
    const QDateTime whole(utc.date(), QTime(utc.time().hour(), utc.time().minute(), utc.time().second()),
                          Qt::UTC);
    return whole.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QDateTime JsonCoder<QDateTime>::decode(const JsonValue &v)
{
    if (!v.isString())
        v.failTypeMismatch(typeName());
    // Takes the raw string, as the text is dropped after parsing and needs no place in the shared
    // block. parse gives an invalid date for any fault, so one message covers them all.
    const QDateTime d = parse(v.raw().toString());
    if (!d.isValid())
        v.failCorrupted(QStringLiteral("Expected date string to be ISO8601-formatted"));
    return d;
}

QJsonValue JsonCoder<QDateTime>::encode(const QDateTime &d)
{
    return format(d);
}

// ---- Entry points -------------------------------------------------------------------------------------

QJsonValue parseJson(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Errors from here carry an empty path, as there is no value yet to point to; the parser's
    // offset in the bytes takes its place.
    if (error.error != QJsonParseError::NoError || doc.isNull()) {
        const QString reason = error.error != QJsonParseError::NoError ? error.errorString()
                                                                       : QStringLiteral("empty document");
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            QStringLiteral("The given data was not valid JSON (%1 at offset %2)")
                                .arg(reason)
                                .arg(error.offset));
    }
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

QByteArray encodeJsonValue(const QJsonValue &value, bool indented)
{
    const auto format = indented ? QJsonDocument::Indented : QJsonDocument::Compact;
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(format);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(format);
    // A lone scalar: write it inside an array and take the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For 42 the wrapped text is "[42]", and mid(1, 2) leaves "42". This needs the compact form,
    // since the indented one puts line breaks and spaces inside the brackets; for a scalar the
    // indented argument therefore has no effect.
    return wrapped.mid(1, wrapped.size() - 2);
}
