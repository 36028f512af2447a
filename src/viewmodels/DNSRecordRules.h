#pragma once

#include "config/DesignSystem.h"
#include "models/DNSRecord.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The rules shared by the DNS tab and its record forms: which types the forms offer, how the typed TTL
// and priority texts are read, the record dictionary sent to the API, and how a record is shown (type
// colour and icon, shortened content, TTL text). Pure functions, no state.
class DNSRecordRules
{
public:
    DNSRecordRules() = delete;

    // The types the add form offers, in this order.
    static QStringList recordTypes();
    // "A", "AAAA", "CNAME", compared exactly: only these show and send "proxied".
    static bool isProxiableType(const QString &type);
    // "MX", "SRV", compared exactly: only these show the priority field.
    static bool isPriorityType(const QString &type);
    // "MX": the one offered type whose record takes a "priority" of its own (an SRV's goes in its data).
    static bool takesPriority(const QString &type);
    // "SRV", "CAA": the API makes these from "data" only; their "content" is read-only.
    static bool isDataType(const QString &type);
    // The "data" of an SRV or CAA record read from the typed content, as an import reads it: SRV
    // "weight port target" with the priority beside it, or "priority weight port target"; CAA
    // "flags tag value". Nothing for other types or a content of another form.
    static std::optional<QJsonObject> dataFromContent(const QString &type, const QString &content,
                                                      const QString &priorityText);
    // For SRV and CAA: the data read from the body's "content" (see above) goes in as "data", and
    // "priority" and "proxied", which these types do not take, come out. Other types are left alone.
    static void putDataOfContent(QJsonObject &body, const QString &priorityText);
    // What the form says under Content while an SRV or CAA content does not read; empty for other types.
    static QString contentFormHint(const QString &type);
    // An example content for the Content field of an SRV or CAA record; empty for other types.
    static QString contentPlaceholder(const QString &type);

    // An optional "+" or "-" followed by one or more ASCII digits and nothing else, within 64 bits.
    // " 300", "3 00", "1e3", "" and "99999999999999999999" are not integers.
    static std::optional<qint64> parseStrictInteger(const QString &text);
    // The TTL text as sent: its integer, or 1 (automatic) when it is not one ("Auto" among them).
    static qint64 readTTL(const QString &text);
    // The priority text as sent: its whole number once surrounding spaces are trimmed, or nothing when it
    // is not one or lies outside the API's range.
    static std::optional<qint64> readPriority(const QString &text);
    static constexpr qint64 minPriority = 0;
    static constexpr qint64 maxPriority = 65535;

    // What the add and edit forms hold when they send.
    struct FormValues
    {
        QString name;
        QString type;
        QString content;
        QString ttl;
        bool proxied = false;
        QString priority;
        QString comment;
    };
    // The body of a create or update: "name", "type", "content", "ttl" always; "proxied" only for a
    // proxiable type; "priority" only for a type that takes one, when the text reads; "data" for SRV and
    // CAA (putDataOfContent); "comment" when it is not empty. Texts go out exactly as typed.
    //
    // `previousComment` is the comment of the record being edited: when it had one and the field is now
    // empty, "comment": "" is sent so the server really drops it (a partial update keeps left-out keys).
    static QJsonObject recordData(const FormValues &values, const std::optional<QString> &previousComment = std::nullopt);

    // Colour and symbol of a record type; the type is upper-cased first, unknown types get gray and
    // "doc.text.fill".
    static DesignSystem::Color typeColor(const QString &type);
    static QString typeIcon(const QString &type);

    // Row and card limits of the shortened content.
    static constexpr int rowContentLimit = 60;
    static constexpr int cardContentLimit = 55;
    // `content` unchanged when it has at most `limit` user-perceived characters, else its first `limit`
    // of them and "…". Never cuts inside a character (emoji sequences, combining marks).
    static QString shortenedContent(const QString &content, int limit);
    // Nothing without a TTL; "TTL: Auto" for 1; "TTL: <n>s" otherwise (0 included).
    static std::optional<QString> ttlText(const std::optional<qint64> &ttl);
};
