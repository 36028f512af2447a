#pragma once

#include "models/JsonDecoder.h"

#include <QString>
#include <QStringList>

#include <optional>

// One entry of an API envelope's "errors".
struct CloudflareError
{
    qint64 code = 0;
    QString message;

    static constexpr const char *jsonTypeName = "CloudflareError";
    static CloudflareError decode(const JsonReader &r);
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
