#include "models/CloudflareError.h"

#include "models/BoundedText.h"

#include <QJsonArray>
#include <QJsonObject>

CloudflareErrorCause CloudflareErrorCause::decode(const JsonReader &r)
{
    CloudflareErrorCause c;
    c.code = r.optional<qint64>("code");
    c.message = r.required<QString>("message");
    return c;
}

CloudflareError CloudflareError::decode(const JsonReader &r)
{
    CloudflareError e;
    e.code = r.required<qint64>("code");
    e.message = r.required<QString>("message");
    // The chain's shape is observed, not promised: what cannot be read as a reason is skipped, so the
    // error's own message is never lost because of its chain.
    const QJsonValue chain = r.object().value(QStringLiteral("error_chain"));
    if (chain.isArray()) {
        QList<CloudflareErrorCause> causes;
        for (const QJsonValue &entry : chain.toArray()) {
            const QJsonObject object = entry.toObject();
            const QJsonValue message = object.value(QStringLiteral("message"));
            if (!message.isString())
                continue;
            CloudflareErrorCause cause;
            cause.message = message.toString();
            const QJsonValue code = object.value(QStringLiteral("code"));
            if (code.isDouble() && code.toDouble() == static_cast<double>(code.toInteger()))
                cause.code = code.toInteger();
            causes << cause;
        }
        e.errorChain = std::move(causes);
    }
    return e;
}

QString CloudflareError::withChain(const QString &message, const QStringList &chain)
{
    // The API echoes names it was sent: a hidden character in one is written out, as in every name drawn, so
    // it cannot reorder the sentence around it. Each part is bounded before it is joined, and so is the whole:
    // an answer may hold a message of megabytes or thousands of reasons.
    QStringList reasons;
    for (const QString &reason : chain)
        reasons << BoundedText::shown(reason, BoundedText::messageChars);
    const QString joined = BoundedText::joined(reasons, QStringLiteral("; "), BoundedText::messagesJoined);
    if (joined.isEmpty())
        return BoundedText::shown(message, BoundedText::messageChars);
    if (message.isEmpty())
        return BoundedText::cut(joined, BoundedText::messageChars);
    return BoundedText::cut(BoundedText::shown(message, BoundedText::messageChars) + QStringLiteral(": ") + joined,
                            BoundedText::messageChars);
}

QString CloudflareError::joinedTexts(const QStringList &texts)
{
    return BoundedText::cut(BoundedText::joined(texts, QStringLiteral(", "), BoundedText::messagesJoined),
                            BoundedText::errorChars);
}

QString CloudflareError::text() const
{
    QStringList chain;
    if (errorChain) {
        for (const CloudflareErrorCause &cause : *errorChain)
            chain << cause.message;
    }
    return withChain(message, chain);
}

std::optional<QString> CloudflareError::textOf(const QJsonValue &entry)
{
    const QJsonObject object = entry.toObject();
    const QJsonValue message = object.value(QStringLiteral("message"));
    if (!message.isString())
        return std::nullopt;
    QStringList chain;
    for (const QJsonValue &cause : object.value(QStringLiteral("error_chain")).toArray()) {
        const QJsonValue reason = cause.toObject().value(QStringLiteral("message"));
        if (reason.isString())
            chain << reason.toString();
    }
    return withChain(message.toString(), chain);
}

APIMessage JsonCoder<APIMessage>::decode(const JsonValue &v)
{
    if (v.isString())
        return {v.toString()};
    if (!v.isObject())
        v.failTypeMismatch(typeName());
    return {v.toObject().required<QString>("message")};
}

std::optional<QStringList> APIMessage::readList(const JsonReader &r, const char *key)
{
    const auto messages = r.optional<QList<APIMessage>>(key);
    if (!messages)
        return std::nullopt;
    QStringList texts;
    texts.reserve(messages->size());
    for (const APIMessage &m : *messages)
        texts << m.text;
    return texts;
}
