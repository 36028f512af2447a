#pragma once

#include "models/CloudflareError.h"
#include "models/JsonDecoder.h"

#include <QByteArray>
#include <QList>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// A failed Cloudflare API call that got an answer (or could not be formed). what() is the text a screen
// shows; the HTTP status is kept apart so the screens can add it where they want it.
class APIError : public std::exception
{
public:
    enum class Kind { httpError, apiError, invalidURL, invalidResponse, decodingError };

    // `codes`: the codes of the answer's "errors", where its body was read whole.
    static APIError httpError(int status, const QString &message, QList<qint64> codes = {});
    static APIError apiError(const QString &message);
    static APIError invalidURL();
    static APIError invalidResponse();
    static APIError decodingError();

    Kind kind() const { return m_kind; }
    // The status of an httpError; 0 for the other kinds.
    int status() const { return m_status; }
    // The payload text of httpError and apiError; empty for the others.
    QString message() const { return m_message; }
    // The codes of an httpError's "errors"; empty when its body did not read.
    const QList<qint64> &codes() const { return m_codes; }
    // The user-facing text: the message alone for httpError/apiError, a fixed text for the others.
    QString errorDescription() const;
    // For a request whose only identifier is a zone's (the zone, its records' list), the answer proves the zone
    // does not exist: "Could not route" (7003, answered 404 or 400), or "Invalid zone identifier" (1001, 400).
    // Nothing else does: a gateway's or proxy's 404, a cut body, a refusal of access say nothing of the zone.
    bool provesZoneGone() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    APIError(Kind kind, int status, QString message);

    Kind m_kind;
    int m_status;
    QString m_message;
    QList<qint64> m_codes;
    std::string m_what;
};

// A change the server accepted (a 2xx answer) whose answer could not be read. The change was made: a screen
// counts it as done and reloads what it shows rather than report a failure that a retry would turn into a
// duplicate. what() is the reading failure's text.
class ChangeAnswerUnreadable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Decodes the 2xx answer of a change; a reading failure becomes ChangeAnswerUnreadable.
template <typename Envelope>
Envelope decodeChangeAnswer(const QByteArray &body)
{
    try {
        return decodeJson<Envelope>(body);
    } catch (const DecodingError &e) {
        throw ChangeAnswerUnreadable(e.what());
    }
}

// Any JSON value, read from an error body's "result". Kinds are tried in order: Boolean, 64-bit
// integer, floating point, text, array, object; JSON null holds the null marker (monostate).
struct AnyCodable
{
    using Array = std::vector<AnyCodable>;
    using Object = std::map<QString, AnyCodable>;
    std::variant<std::monostate, bool, qint64, double, QString, Array, Object> value;

    static AnyCodable fromJson(const QJsonValue &json);
    bool isNull() const { return std::holds_alternative<std::monostate>(value); }
};

// The typed form of an API error body. Every field may be missing or null; a present field of the
// wrong type fails the whole reading.
struct CloudflareErrorResponse
{
    std::optional<bool> success;
    std::optional<QList<CloudflareError>> errors;
    qsizetype errorsMore = 0; // errors past those kept, counted in the text
    std::optional<QList<QString>> messages;
    std::optional<AnyCodable> result;

    static constexpr const char *jsonTypeName = "CloudflareErrorResponse";
    static CloudflareErrorResponse decode(const JsonReader &r);
    // Nothing when the body is not JSON or does not read as this record.
    static std::optional<CloudflareErrorResponse> read(const QByteArray &body);
    // The joined messages of a readable body with a non-empty errors list, else nothing.
    static std::optional<QString> errorText(const QByteArray &body);
};
