#pragma once

#include "models/DecodingError.h"
#include "models/FieldLimits.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

// The one strict JSON reader of the app. Every API record and file record decodes through it with the
// same rules: a required field must be present, non-null and of its type; an optional field may be
// missing or null; a present value of the wrong type fails the whole value; unknown keys are ignored;
// integers must be whole numbers that fit in 64 bits exactly. Failures throw DecodingError.
//
// A record provides `static T decode(const JsonReader &r)` (and, when it is ever written, `QJsonObject
// toJson() const`):
//
//     struct Account {
//         QString id;
//         std::optional<QString> status;
//         static Account decode(const JsonReader &r)
//         {
//             return {r.required<QString>("id"), r.optional<QString>("status")};
//         }
//     };
//
//     const auto envelope = decodeJson<AccountsResponse>(replyBytes);   // throws DecodingError
//     const QByteArray out = encodeJson(zone);                            // compact JSON of zone.toJson()
//
// Value types that are not JSON objects (a text enumeration, for instance) specialise JsonCoder<T>
// with `typeName()`, `decode(const JsonValue &)` and, when written, `encode(const T &)`; see
// JsonEnumEntry below for the usual text enumeration.

class JsonDecodeContext;

// What a listing's decode keeps: at most `pageItems` items (the page the request asked for; negative: no
// bound), and how many of them it left out for a name or value past its field's limit.
struct ListingRead
{
    qsizetype pageItems = -1;
    int leftOut = 0;
    qsizetype beyondPage = 0; // items the answer held past pageItems, not kept
};

// Reads of a field by a bare key, outside FieldLimits' tables, on this thread: the decoders of answers make none
// (a test decodes every answer's record and checks). Files the app writes itself are read that way.
namespace JsonAudit {
int untabledReads();
void resetUntabledReads();
void noteUntabledRead();
} // namespace JsonAudit



// One step of the coding path. Nodes live on the stack of the reading code and point at their parent,
// so a path costs nothing until an error spells it out.
class JsonPath
{
public:
    explicit JsonPath(const JsonDecodeContext *context = nullptr) : m_context(context) {}
    JsonPath(const JsonPath &parent, QLatin1StringView key) : m_parent(&parent), m_key(key) {}
    JsonPath(const JsonPath &parent, const QString &key) : m_parent(&parent), m_dynamicKey(&key) {}
    JsonPath(const JsonPath &parent, qsizetype index) : m_parent(&parent), m_index(index) {}

    // "result[3].name"; empty at the top level.
    QString toString() const;
    const JsonDecodeContext *decodeContext() const;

private:
    const JsonPath *m_parent = nullptr;
    QLatin1StringView m_key;
    const QString *m_dynamicKey = nullptr;
    qsizetype m_index = -1;
    const JsonDecodeContext *m_context = nullptr;
};

// What one decode run knows besides the parsed tree: the raw bytes, so that integers beyond 2^53 can
// be checked against the text they came from.
class JsonDecodeContext
{
public:
    explicit JsonDecodeContext(const QByteArray &raw) : m_raw(raw) {}
    ~JsonDecodeContext();
    JsonDecodeContext(const JsonDecodeContext &) = delete;
    JsonDecodeContext &operator=(const JsonDecodeContext &) = delete;

    // True when the text held a number with a fraction or an exponent that the parser rounded to this
    // whole value: such a value is not the exact integer that was sent.
    bool isRoundedInteger(qint64 value) const;

    // An equal string whose characters live in a block shared with the other short texts of this run.
    // A big list holds tens of thousands of short texts; one allocation each fragments the heap badly
    // enough to slow the next parse several times over. The block is freed with its last string.
    QString pooledCopy(const QString &text) const;

    // The listing this run reads, when it reads one (null otherwise).
    void setListing(ListingRead *listing) { m_listing = listing; }
    ListingRead *listing() const { return m_listing; }

private:
    void releaseBlock() const;

    const QByteArray &m_raw;
    mutable std::optional<QSet<qint64>> m_rounded;
    mutable QTypedArrayData<char16_t> *m_block = nullptr;
    mutable char16_t *m_blockNext = nullptr;
    mutable qsizetype m_blockLeft = 0;
    ListingRead *m_listing = nullptr;
};

class JsonReader;
class JsonValue;

template <typename T>
struct JsonCoder; // specialised below for the built-in types; records are handled by the JsonRecord case

template <typename T>
concept JsonRecord = requires(const JsonReader &r) {
    { T::decode(r) } -> std::same_as<T>;
};

// A record that is an item of a listing: a listing of it keeps only the page asked for (ListingRead) and
// leaves out, counting them, the items past a field's limit (FieldPastLimit); any other fault fails the whole.
template <typename T>
concept JsonListedRecord = JsonRecord<T> && requires {
    { T::listedItem } -> std::convertible_to<bool>;
};

// A list whose count nothing bounds but a ListLimit; a listing's items are bounded by its page instead.
template <typename T>
struct IsUnboundedList : std::false_type
{
};
template <typename T>
struct IsUnboundedList<QList<T>> : std::bool_constant<!JsonListedRecord<T>>
{
};

// A value whose size or range only a table entry bounds.
template <typename T>
inline constexpr bool untabledKind = std::is_same_v<T, QString> || std::is_same_v<T, QJsonObject>
    || std::is_same_v<T, QJsonValue> || std::is_same_v<T, qint64> || std::is_same_v<T, int>
    || std::is_same_v<T, double> || IsUnboundedList<T>::value;

template <typename T>
concept JsonWritableRecord = requires(const T &t) {
    { t.toJson() } -> std::same_as<QJsonObject>;
};

// A value at a known place in the document. The typed reads throw DecodingError on a mismatch.
class JsonValue
{
public:
    JsonValue(const QJsonValue &value, const JsonPath &path) : m_value(value), m_path(path) {}

    const QJsonValue &raw() const { return m_value; }
    const JsonPath &path() const { return m_path; }

    bool isNull() const { return m_value.isNull() || m_value.isUndefined(); }
    bool isString() const { return m_value.isString(); }
    bool isBool() const { return m_value.isBool(); }
    bool isNumber() const { return m_value.isDouble(); }
    bool isObject() const { return m_value.isObject(); }
    bool isArray() const { return m_value.isArray(); }

    QString toString() const;
    bool toBool() const;
    qint64 toInt64() const;
    double toDouble() const;
    JsonReader toObject() const;
    QJsonArray toArray() const;

    template <typename T>
    T to() const { return JsonCoder<T>::decode(*this); }

    [[noreturn]] void failTypeMismatch(const QString &expectedType) const;
    [[noreturn]] void failValueNotFound(const QString &expectedType) const;
    [[noreturn]] void failCorrupted(const QString &reason) const;

private:
    const QJsonValue &m_value;
    const JsonPath &m_path;
};

// The fields of one JSON object.
class JsonReader
{
public:
    JsonReader(QJsonObject object, const JsonPath &path) : m_object(std::move(object)), m_path(path) {}

    template <typename T>
    T required(const char *key) const
    {
        if constexpr (untabledKind<T>)
            JsonAudit::noteUntabledRead();
        return requiredAt<T>(QLatin1StringView(key));
    }
    template <typename T>
    std::optional<T> optional(const char *key) const
    {
        if constexpr (untabledKind<T>)
            JsonAudit::noteUntabledRead();
        return optionalAt<T>(QLatin1StringView(key));
    }

    // Keys known only at run time (maps keyed by names); the key must outlive the call.
    template <typename T>
    T required(const QString &key) const
    {
        if constexpr (untabledKind<T>)
            JsonAudit::noteUntabledRead();
        return requiredAt<T>(key);
    }
    template <typename T>
    std::optional<T> optional(const QString &key) const
    {
        if constexpr (untabledKind<T>)
            JsonAudit::noteUntabledRead();
        return optionalAt<T>(key);
    }

    // A string field read by its entry in FieldLimits: a shown text cut in its middle, a name or value kept
    // whole, or FieldPastLimit when it is past its limit.
    QString text(const FieldLimit &field) const;
    std::optional<QString> optionalText(const FieldLimit &field) const;
    // A list of such strings: each bounded by the field, their count by the list. A shown list keeps its first
    // entries and adds how many it left to `more`; a sent-back list past its count throws FieldPastLimit.
    std::optional<QStringList> optionalTexts(const FieldLimit &field, const ListLimit &list,
                                             qsizetype *more = nullptr) const;

    // A list of records inside this object, its count bounded as optionalTexts' is.
    template <typename T>
    std::optional<QList<T>> optionalList(const ListLimit &list, qsizetype *more = nullptr) const
    {
        const QLatin1StringView key(list.key);
        const QJsonValue found = m_object.value(key);
        if (found.isUndefined() || found.isNull())
            return std::nullopt;
        const JsonPath child(m_path, key);
        const QJsonArray array = JsonValue(found, child).toArray();
        const qsizetype n = keptCount(array.size(), list, child, more);
        QList<T> out;
        out.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            const QJsonValue element = array.at(i);
            const JsonPath path(child, i);
            if (element.isNull() || element.isUndefined())
                JsonValue(element, path).failValueNotFound(JsonCoder<T>::typeName());
            out.append(JsonCoder<T>::decode(JsonValue(element, path)));
        }
        return out;
    }
    template <typename T>
    QList<T> requiredList(const ListLimit &list) const
    {
        auto out = optionalList<T>(list);
        if (!out) {
            if (!m_object.contains(QLatin1StringView(list.key)))
                failKeyNotFound(QString::fromLatin1(list.key));
            JsonValue(QJsonValue(), JsonPath(m_path, QLatin1StringView(list.key)))
                .failValueNotFound(JsonCoder<QList<T>>::typeName());
        }
        return std::move(*out);
    }

    // A whole number within its range. One outside it, or not a number at all, reads as nothing and sets
    // `unreadable` (when given), so that it is never shown as a figure nor sent back; the record still reads.
    std::optional<qint64> number(const NumberRange &range, bool *unreadable = nullptr) const;

    // A number within its range, fractions allowed; otherwise as number().
    std::optional<double> decimal(const NumberRange &range, bool *unreadable = nullptr) const;

    // A value kept whole to be sent back, within its limit's bytes and depth; past them FieldPastLimit.
    std::optional<QJsonValue> value(const ValueLimit &limit) const;

    // Present and not null.
    bool has(const char *key) const;
    QStringList keys() const { return m_object.keys(); }
    const QJsonObject &object() const { return m_object; }
    const JsonPath &path() const { return m_path; }

    [[noreturn]] void failKeyNotFound(const QString &key) const;

private:
    // How many of `size` entries a list keeps: all within its count; a shown list its first ones (the rest added
    // to `more`); a sent-back one past its count throws FieldPastLimit.
    static qsizetype keptCount(qsizetype size, const ListLimit &list, const JsonPath &path, qsizetype *more);

    QString bounded(const QString &text, const FieldLimit &field) const;

    template <typename T, typename Key>
    T requiredAt(const Key &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined())
            failKeyNotFound(QString(key));
        const JsonPath child(m_path, key);
        if (value.isNull())
            JsonValue(value, child).failValueNotFound(JsonCoder<T>::typeName());
        return JsonCoder<T>::decode(JsonValue(value, child));
    }

    template <typename T, typename Key>
    std::optional<T> optionalAt(const Key &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        const JsonPath child(m_path, key);
        return JsonCoder<T>::decode(JsonValue(value, child));
    }

    QJsonObject m_object;
    const JsonPath &m_path;
};

// ---- Built-in coders ------------------------------------------------------------------------------

template <>
struct JsonCoder<QString>
{
    static QString typeName() { return QStringLiteral("String"); }
    static QString decode(const JsonValue &v) { return v.toString(); }
    static QJsonValue encode(const QString &s) { return s; }
};

template <>
struct JsonCoder<bool>
{
    static QString typeName() { return QStringLiteral("Bool"); }
    static bool decode(const JsonValue &v) { return v.toBool(); }
    static QJsonValue encode(bool b) { return b; }
};

template <>
struct JsonCoder<qint64>
{
    static QString typeName() { return QStringLiteral("Int"); }
    static qint64 decode(const JsonValue &v) { return v.toInt64(); }
    static QJsonValue encode(qint64 n) { return n; }
};

template <>
struct JsonCoder<int>
{
    static QString typeName() { return QStringLiteral("Int32"); }
    static int decode(const JsonValue &v);
    static QJsonValue encode(int n) { return n; }
};

template <>
struct JsonCoder<double>
{
    static QString typeName() { return QStringLiteral("Double"); }
    static double decode(const JsonValue &v) { return v.toDouble(); }
    static QJsonValue encode(double d) { return d; }
};

// An instant as ISO 8601 internet date-time text: "2025-01-31T08:00:00Z" (an offset such as "+02:00"
// is read too); no fractional seconds. Always written in UTC to whole seconds.
template <>
struct JsonCoder<QDateTime>
{
    static QString typeName() { return QStringLiteral("Date"); }
    static QDateTime decode(const JsonValue &v);
    static QJsonValue encode(const QDateTime &d);
    // The strict text reading on its own; an invalid QDateTime when the text is not of that form.
    static QDateTime parse(const QString &text);
    static QString format(const QDateTime &d);
};

// Any JSON value, unchecked (null is still "not found" for a required field).
template <>
struct JsonCoder<QJsonValue>
{
    static QString typeName() { return QStringLiteral("JSON"); }
    static QJsonValue decode(const JsonValue &v) { return v.raw(); }
    static QJsonValue encode(const QJsonValue &v) { return v; }
};

template <>
struct JsonCoder<QJsonObject>
{
    static QString typeName() { return QStringLiteral("Dictionary"); }
    static QJsonObject decode(const JsonValue &v);
    static QJsonValue encode(const QJsonObject &o) { return o; }
};

template <typename T>
struct JsonCoder<QList<T>>
{
    static QString typeName() { return QStringLiteral("Array<") + JsonCoder<T>::typeName() + QLatin1Char('>'); }
    static QList<T> decode(const JsonValue &v)
    {
        const QJsonArray array = v.toArray();
        QList<T> out;
        const qsizetype n = array.size();
        if (n == 0)
            return out; // no allocation for the common empty list
        out.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            const QJsonValue element = array.at(i);
            const JsonPath path(v.path(), i);
            if (element.isNull() || element.isUndefined())
                JsonValue(element, path).failValueNotFound(JsonCoder<T>::typeName());
            out.append(JsonCoder<T>::decode(JsonValue(element, path)));
        }
        return out;
    }
    static QJsonValue encode(const QList<T> &list)
    {
        QJsonArray array;
        for (const T &item : list)
            array.append(JsonCoder<T>::encode(item));
        return array;
    }
};


void countLeftOut(const JsonPath &path);

template <JsonListedRecord T>
struct JsonCoder<QList<T>>
{
    static QString typeName() { return QStringLiteral("Array<") + JsonCoder<T>::typeName() + QLatin1Char('>'); }
    static QList<T> decode(const JsonValue &v)
    {
        const QJsonArray array = v.toArray();
        QList<T> out;
        qsizetype n = array.size();
        const JsonDecodeContext *context = v.path().decodeContext();
        if (ListingRead *listing = context ? context->listing() : nullptr; listing && listing->pageItems >= 0) {
            listing->beyondPage += std::max<qsizetype>(0, n - listing->pageItems);
            n = std::min(n, listing->pageItems);
        }
        if (n == 0)
            return out;
        out.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            const QJsonValue element = array.at(i);
            const JsonPath path(v.path(), i);
            if (element.isNull() || element.isUndefined())
                JsonValue(element, path).failValueNotFound(JsonCoder<T>::typeName());
            try {
                out.append(JsonCoder<T>::decode(JsonValue(element, path)));
            } catch (const FieldPastLimit &) {
                countLeftOut(v.path());
            }
        }
        return out;
    }
    static QJsonValue encode(const QList<T> &list)
    {
        QJsonArray array;
        for (const T &item : list)
            array.append(JsonCoder<T>::encode(item));
        return array;
    }
};

template <typename T>
concept JsonNamedRecord = requires {
    { T::jsonTypeName } -> std::convertible_to<const char *>;
};

template <JsonRecord T>
struct JsonCoder<T>
{
    static QString typeName()
    {
        if constexpr (JsonNamedRecord<T>)
            return QString::fromLatin1(T::jsonTypeName);
        else
            return QStringLiteral("Dictionary");
    }
    static T decode(const JsonValue &v)
    {
        if (!v.isObject())
            v.failTypeMismatch(typeName());
        return T::decode(JsonReader(v.raw().toObject(), v.path()));
    }
    static QJsonValue encode(const T &t)
        requires JsonWritableRecord<T>
    {
        return t.toJson();
    }
};

// A text enumeration: a table of (JSON text, case). Reading accepts exactly these texts (case-sensitive).
template <typename E>
struct JsonEnumEntry
{
    const char *text;
    E value;
};

template <typename E, std::size_t N>
E decodeJsonEnum(const JsonValue &v, const JsonEnumEntry<E> (&table)[N], const QString &typeName)
{
    if (!v.isString())
        v.failTypeMismatch(typeName);
    const QString text = v.raw().toString();
    for (const auto &entry : table) {
        if (text == QLatin1StringView(entry.text))
            return entry.value;
    }
    v.failCorrupted(QStringLiteral("Cannot initialize %1 from invalid String value \"%2\"").arg(typeName, text));
}

template <typename E, std::size_t N>
QString jsonEnumText(E value, const JsonEnumEntry<E> (&table)[N])
{
    for (const auto &entry : table) {
        if (entry.value == value)
            return QString::fromLatin1(entry.text);
    }
    return {};
}

// Builds an object: required fields always, optional ones only when they hold a value (never null).
class JsonWriter
{
public:
    template <typename T>
    JsonWriter &set(const char *key, const T &value)
    {
        m_object.insert(QLatin1StringView(key), JsonCoder<T>::encode(value));
        return *this;
    }
    template <typename T>
    JsonWriter &setIfPresent(const char *key, const std::optional<T> &value)
    {
        if (value)
            m_object.insert(QLatin1StringView(key), JsonCoder<T>::encode(*value));
        return *this;
    }
    QJsonObject object() const { return m_object; }

private:
    QJsonObject m_object;
};

// ---- Entry points -----------------------------------------------------------------------------------

// Parses bytes as a JSON object or array; anything else throws DecodingError (dataCorrupted).
QJsonValue parseJson(const QByteArray &bytes);

// Decodes bytes as T by the rules above. Throws DecodingError.
template <typename T>
T decodeJson(const QByteArray &bytes)
{
    const QJsonValue root = parseJson(bytes);
    const JsonDecodeContext context(bytes);
    const JsonPath path(&context);
    return JsonCoder<T>::decode(JsonValue(root, path));
}

// A listing decoded as T: its listed items cut to `listing.pageItems`, those past a limit counted in it.
template <typename T>
T decodeListing(const QByteArray &bytes, ListingRead &listing)
{
    const QJsonValue root = parseJson(bytes);
    JsonDecodeContext context(bytes);
    context.setListing(&listing);
    const JsonPath path(&context);
    return JsonCoder<T>::decode(JsonValue(root, path));
}

// Decodes an already parsed value as T (integers beyond 2^53 are taken as the parser kept them).
template <typename T>
T decodeJsonValue(const QJsonValue &value)
{
    const JsonPath path;
    if (value.isNull() || value.isUndefined())
        throw DecodingError(DecodingError::Kind::valueNotFound, {},
                            QStringLiteral("Expected %1 but found null at the top level.")
                                .arg(JsonCoder<T>::typeName()),
                            {}, JsonCoder<T>::typeName());
    return JsonCoder<T>::decode(JsonValue(value, path));
}

// Compact JSON of a written value (a record's toJson(), a list of records, an enum value...).
template <typename T>
QJsonValue toJsonValue(const T &value)
{
    return JsonCoder<T>::encode(value);
}

QByteArray encodeJsonValue(const QJsonValue &value, bool indented = false);

template <typename T>
QByteArray encodeJson(const T &value, bool indented = false)
{
    return encodeJsonValue(JsonCoder<T>::encode(value), indented);
}
