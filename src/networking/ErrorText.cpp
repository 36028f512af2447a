/*
 * Turns a caught exception into one line of message text. The overloads taking an exception_ptr
 * rethrow it to get at the object, those taking a reference look at it directly, and the wording
 * is chosen by the exception's dynamic type. Except for the spelled-out decoding errors, all of
 * them end in the two describe helpers, which differ from call to call only in whether an HTTP
 * status may be put in front.
 */
#include "networking/ErrorText.h"

#include "models/DecodingError.h"
#include "networking/APIError.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"

namespace {

const QString unknownErrorText = QStringLiteral("An unknown error occurred.");

// withStatus matters only for an httpError whose message is its own: status 404 with the message
// "No such zone" gives "HTTP 404: No such zone" when true, and the errorDescription() text when
// false.
QString describe(const std::exception &error, bool withStatus)
{
    if (const auto *api = dynamic_cast<const APIError *>(&error)) {
        // A gateway's page in the API's stead is named so on every road.
        if (api->kind() == APIError::Kind::httpError && api->status() >= 502 && api->status() <= 504
            && api->message() == CloudflareAPIClient::httpErrorFallback(api->status()))
            return ChangeOutcome::gatewayText(api->status());
        // A message that is only the fallback already names the status: it is not said twice.
        if (withStatus && api->kind() == APIError::Kind::httpError &&
            api->message() != CloudflareAPIClient::httpErrorFallback(api->status()))
            return QStringLiteral("HTTP ") + QString::number(api->status()) + QStringLiteral(": ") + api->message();
        return api->errorDescription();
    }
    return QString::fromUtf8(error.what());
}

QString describe(std::exception_ptr error, bool withStatus)
{
    // Rethrowing a null exception_ptr is undefined, so null has to be answered before the try.
    if (!error)
        return unknownErrorText;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describe(e, withStatus);
    } catch (...) {
        // Something thrown that is not a std::exception carries no text that could be read here.
        return unknownErrorText;
    }
}

} // namespace

QString errorMessageWithStatus(std::exception_ptr error)
{
    return describe(std::move(error), true);
}

QString errorMessageOnly(std::exception_ptr error)
{
    return describe(std::move(error), false);
}

// The status is added only to an httpError without API codes; with codes, the API's own message
// stands alone.
QString readFailureText(std::exception_ptr error)
{
    if (!error)
        return unknownErrorText;
    try {
        std::rethrow_exception(error);
    } catch (const APIError &api) {
        // Without the API's error codes the body did not read as the API's answer.
        return describe(api, api.kind() == APIError::Kind::httpError && api.codes().isEmpty());
    } catch (...) {
    }
    // Other exceptions arrive here after the empty catch; rethrowing used a copy of the pointer,
    // so error still holds its exception.
    return describe(std::move(error), false);
}

QString errorMessageWithStatus(const std::exception &error)
{
    return describe(error, true);
}

QString errorMessageOnly(const std::exception &error)
{
    return describe(error, false);
}

QString errorMessageSpellingOutDecoding(const std::exception &error)
{
    if (const auto *decoding = dynamic_cast<const DecodingError *>(&error)) {
        switch (decoding->kind()) {
        case DecodingError::Kind::typeMismatch:
            // Both values go into one arg() call, so a "%2" inside the first is not taken for a
            // placeholder.
            return QStringLiteral("Type mismatch for %1. %2").arg(decoding->typeName(), decoding->context());
        case DecodingError::Kind::valueNotFound:
            return QStringLiteral("Value not found for %1. %2").arg(decoding->typeName(), decoding->context());
        case DecodingError::Kind::keyNotFound:
            return QStringLiteral("Missing field: %1. %2").arg(decoding->key(), decoding->context());
        case DecodingError::Kind::dataCorrupted:
            return QStringLiteral("Data corrupted: %1").arg(decoding->context());
        }
        return decoding->message();
    }
    return errorMessageOnly(error);
}

QString errorMessageSpellingOutDecoding(std::exception_ptr error)
{
    if (!error)
        return errorMessageOnly(error);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorMessageSpellingOutDecoding(e);
    } catch (...) {
        // A non-standard exception ends as the fixed unknown-error text.
        return errorMessageOnly(std::current_exception());
    }
}
