#pragma once

#include "models/JsonDecoder.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// One entry of an error's "error_chain": the reason behind a refusal ("SRV record needs a data object.").
struct CloudflareErrorCause
{
    std::optional<qint64> code;
    QString message;

    static constexpr const char *jsonTypeName = "CloudflareErrorCause";
    static CloudflareErrorCause decode(const JsonReader &r);
};

// One entry of an API envelope's "errors".
struct CloudflareError
{
    qint64 code = 0;
    QString message;
    std::optional<QList<CloudflareErrorCause>> errorChain;

    // What a screen shows: the message, then ": " and the chain's messages joined by "; "
    // ("DNS Validation Error: SRV record needs a data object."). Empty messages are left out. Hidden
    // characters are written out, each part is cut in its middle, at most BoundedText::messagesJoined
    // reasons are named ("; and N more"), and the whole has at most BoundedText::messageChars characters.
    QString text() const;
    // The same text read leniently from one raw entry of "errors": nothing when its message is no text.
    // A chain that is not a list, and chain entries without a text message, are skipped.
    static std::optional<QString> textOf(const QJsonValue &entry);
    static QString withChain(const QString &message, const QStringList &chain);
    // Several errors' texts as one, as the client hands it on: empty ones left out, at most
    // BoundedText::messagesJoined joined by ", ", then "and N more" (`alsoMore` errors not read counted too); at
    // most BoundedText::errorChars.
    static QString joinedTexts(const QStringList &texts, qsizetype alsoMore = 0);

    static constexpr const char *jsonTypeName = "CloudflareError";
    static CloudflareError decode(const JsonReader &r);
    // An envelope's "errors", its first FieldLimits::errorList kept; how many more it held is added to `more`.
    static std::optional<QList<CloudflareError>> readList(const JsonReader &r, qsizetype *more = nullptr);
};

// One entry of an envelope's "messages": the API sends objects {code, message}; older answers and the
// local fake send plain texts. Either is read as its text; anything else fails the decode.
struct APIMessage
{
    QString text;

    // The "messages" of an envelope as texts, or nothing when the key is missing or null.
    static std::optional<QStringList> readList(const JsonReader &r, const char *key = "messages");
};

template <>
struct JsonCoder<APIMessage>
{
    static QString typeName() { return QStringLiteral("Message"); }
    static APIMessage decode(const JsonValue &v);
};
