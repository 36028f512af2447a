/*
 * Builds the errors for failed API calls and reads the JSON body such an answer may carry. An
 * APIError gets its text from its kind when it is made, while status and codes let callers judge
 * what the failure means. On the body's side, read turns a decoding failure into nothing, and
 * errorText builds on read to give one joined text.
 */
#include "networking/APIError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QVariant>
#include <QJsonObject>

#include <cmath>

APIError::APIError(Kind kind, int status, QString message)
    : m_kind(kind), m_status(status), m_message(std::move(message))
{
    // what() is noexcept and returns a pointer into m_what, so the text is made once here, after
    // the members it depends on are set.
    m_what = errorDescription().toStdString();
}

APIError APIError::httpError(int status, const QString &message, QList<qint64> codes)
{
    APIError error(Kind::httpError, status, message);
    error.m_codes = std::move(codes);
    return error;
}

APIError APIError::apiError(const QString &message)
{
    return APIError(Kind::apiError, 0, message);
}

APIError APIError::invalidURL()
{
    return APIError(Kind::invalidURL, 0, {});
}

APIError APIError::invalidResponse()
{
    return APIError(Kind::invalidResponse, 0, {});
}

APIError APIError::decodingError()
{
    return APIError(Kind::decodingError, 0, {});
}

QString APIError::errorDescription() const
{
    switch (m_kind) {
    case Kind::httpError:
    case Kind::apiError:
        return m_message;
    case Kind::invalidURL:
        return QStringLiteral("Invalid URL");
    case Kind::invalidResponse:
        return QStringLiteral("Invalid response");
    case Kind::decodingError:
        return QStringLiteral("Failed to decode response");
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // when a new kind is not handled.
    return m_message;
}

bool APIError::provesZoneGone() const
{
    if (m_kind != Kind::httpError)
        return false;
    // 7003 counts with 404 or 400, but 1001 only with 400. A 404 without codes gives false.
    return ((m_status == 404 || m_status == 400) && m_codes.contains(7003)) || (m_status == 400 && m_codes.contains(1001));
}

AnyCodable AnyCodable::fromJson(const QJsonValue &json)
{
    AnyCodable any;
    switch (json.type()) {
    case QJsonValue::Bool:
        any.value = json.toBool();
        break;
    case QJsonValue::Double: {
        // Qt keeps integers that fit 64 bits exact; anything else is a floating-point number.
        const double d = json.toDouble();
        const qint64 i = json.toInteger();
        // QJsonValue reports integers and fractions alike as Double, so the variant's type tells
        // them apart: 5 is kept as qint64, 2.5 as double.
        if (std::isfinite(d) && std::trunc(d) == d && json.toVariant().typeId() == QMetaType::LongLong)
            any.value = i;
        else
            any.value = d;
        break;
    }
    case QJsonValue::String:
        any.value = json.toString();
        break;
    case QJsonValue::Array: {
        Array elements;
        for (const QJsonValue &element : json.toArray())
            elements.push_back(fromJson(element));
        any.value = std::move(elements);
        break;
    }
    case QJsonValue::Object: {
        Object members;
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            members.emplace(it.key(), fromJson(it.value()));
        any.value = std::move(members);
        break;
    }
    // Null and undefined leave the value at its default, monostate.
    default:
        break;
    }
    return any;
}

CloudflareErrorResponse CloudflareErrorResponse::decode(const JsonReader &r)
{
    CloudflareErrorResponse response;
    response.success = r.optional<bool>("success");
    response.errors = CloudflareError::readList(r, &response.errorsMore);
    response.messages = APIMessage::readList(r);
    // Nothing acts on an error's result: one past its bound is dropped, and the errors still read.
    try {
        // Only FieldPastLimit is swallowed; another exception from here still fails the whole
        // reading.
        if (const auto result = r.value(FieldLimits::errorResult))
            response.result = AnyCodable::fromJson(*result);
    } catch (const FieldPastLimit &) {
    }
    return response;
}

std::optional<CloudflareErrorResponse> CloudflareErrorResponse::read(const QByteArray &body)
{
    try {
        return decodeJson<CloudflareErrorResponse>(body);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

std::optional<QString> CloudflareErrorResponse::errorText(const QByteArray &body)
{
    const auto response = read(body);
    // An unreadable body, a missing list and an empty list all give nothing, so a caller can tell
    // "no text" from a text.
    if (!response || !response->errors || response->errors->isEmpty())
        return std::nullopt;
    QStringList texts;
    for (const CloudflareError &error : *response->errors)
        texts << error.text();
    return CloudflareError::joinedTexts(texts, response->errorsMore);
}
