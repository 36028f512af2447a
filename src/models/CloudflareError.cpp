#include "models/CloudflareError.h"

#include "models/BoundedText.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

CloudflareErrorCause CloudflareErrorCause::decode(const JsonReader &r)
{
    CloudflareErrorCause c;
    c.code = r.number(FieldLimits::errorCode);
    c.message = r.text(FieldLimits::causeMessage);
    return c;
}

CloudflareError CloudflareError::decode(const JsonReader &r)
{
    CloudflareError e;
    if (!r.object().contains(QLatin1StringView("code")))
        r.failKeyNotFound(QStringLiteral("code"));
    e.code = r.number(FieldLimits::errorCode).value_or(0); // a code out of range matches none the app knows
    e.message = r.text(FieldLimits::errorMessage);
    // The chain's shape is observed, not promised: what cannot be read as a reason is skipped, so the
    // error's own message is never lost because of its chain.
    const QJsonValue chain = r.object().value(QStringLiteral("error_chain"));
    if (chain.isArray()) {
        QList<CloudflareErrorCause> causes;
        const QJsonArray entries = chain.toArray();
        // Its first entries only: the screen joins a few of them.
        for (qsizetype i = 0, n = std::min(entries.size(), FieldLimits::errorChainList.most); i < n; ++i) {
            const QJsonObject object = entries.at(i).toObject();
            const QJsonValue message = object.value(QStringLiteral("message"));
            if (!message.isString())
                continue;
            CloudflareErrorCause cause;
            cause.message = BoundedText::cut(message.toString(), FieldLimits::causeMessage.limit);
            const QJsonValue code = object.value(QStringLiteral("code"));
            const double number = code.toDouble(0.5);
            if (code.isDouble() && std::trunc(number) == number && std::fabs(number) <= double(FieldLimits::errorCode.most))
                cause.code = qint64(number);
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

QString CloudflareError::joinedTexts(const QStringList &texts, qsizetype alsoMore)
{
    return BoundedText::cut(BoundedText::joined(texts, QStringLiteral(", "), BoundedText::messagesJoined, alsoMore),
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
    const QJsonArray causes = object.value(QStringLiteral("error_chain")).toArray();
    for (qsizetype i = 0, n = std::min(causes.size(), FieldLimits::errorChainList.most); i < n; ++i) {
        const QJsonValue reason = causes.at(i).toObject().value(QStringLiteral("message"));
        if (reason.isString())
            chain << reason.toString();
    }
    return withChain(message.toString(), chain);
}

APIMessage JsonCoder<APIMessage>::decode(const JsonValue &v)
{
    if (v.isString())
        return {BoundedText::cut(v.toString(), FieldLimits::apiMessage.limit)};
    if (!v.isObject())
        v.failTypeMismatch(typeName());
    return {v.toObject().text(FieldLimits::apiMessage)};
}

std::optional<QList<CloudflareError>> CloudflareError::readList(const JsonReader &r, qsizetype *more)
{
    return r.optionalList<CloudflareError>(FieldLimits::errorList, more);
}

std::optional<QStringList> APIMessage::readList(const JsonReader &r, const char *key)
{
    ListLimit list = FieldLimits::messageList;
    list.key = key;
    const auto messages = r.optionalList<APIMessage>(list);
    if (!messages)
        return std::nullopt;
    QStringList texts;
    texts.reserve(messages->size());
    for (const APIMessage &m : *messages)
        texts << m.text;
    return texts;
}
