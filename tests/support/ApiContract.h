#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The Cloudflare API's contract as the reference documents it, for the test fake.
//
// The table (support/contract/cloudflare-contract.tsv, generated from the OpenAPI reference by
// tools/contract/generate_contract.py) is read once per process. Endpoints the reference lacks are listed
// in ApiContract.cpp (`unlistedEndpoints`), the one place that says what they accept and why.
namespace ApiContract {

struct Violation
{
    int code = 1001;      // 1001: a parameter or body field; 7003: no such route or method
    QString parameter;    // "per_page", "body.type", ... (empty for a route)
    QString message;      // names the parameter and what the reference says
};

struct RequestParts
{
    QByteArray method;
    QByteArray path;                      // relative to /client/v4, as sent (percent-encoded)
    bool outsideApi = false;              // the path was not under /client/v4 (then `path` is the whole path)
    QList<QPair<QString, QString>> query; // decoded
    QByteArray body;
    QByteArray contentType;
};

// Empty when the request keeps the contract.
QList<Violation> check(const RequestParts &request);

// Errors of a success answer against the documented response schema of the operation
// ("result.name_servers: missing"); empty when it fits. Fails with one error when the operation is unknown.
QStringList checkResponse(const QByteArray &method, const QByteArray &path, const QJsonValue &body);

// The documented operation a path matches, e.g. "/zones/{zone_id}" (empty when none).
QString operationPath(const QByteArray &method, const QByteArray &path);

// Milliseconds the table took to load in this process (0 until loaded).
qint64 loadMilliseconds();

// ---- Process-wide record of violations, for the test listener --------------------------------------
void recordViolation(const QString &text);
QStringList takeViolations();

} // namespace ApiContract
