#include "networking/ChangeOutcome.h"

#include "networking/APIError.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "platform/HttpSession.h"

#include <QHostAddress>

#include <algorithm>

namespace {

// A gateway's answer in the API's stead: the request reached it, and whether the API made the change is not
// told. 502, 503 and 504 are what gateways send; any other 5xx counts when its body is no API envelope.
bool isGatewayFailure(const APIError &e)
{
    if (e.kind() != APIError::Kind::httpError || e.status() < 500 || e.status() > 599)
        return false;
    const int s = e.status();
    return s == 502 || s == 503 || s == 504 || e.message() == CloudflareAPIClient::httpErrorFallback(s);
}

// The cause in an unknown transfer's text, which ends by saying the change may or may not have been made.
QString causeOf(const TransportError &e)
{
    QString text = e.text();
    const QString tail = QLatin1Char(' ') + QString::fromUtf8(ChangeOutcome::mayOrMayNotText);
    if (text.endsWith(tail))
        text.chop(tail.size());
    return text;
}

} // namespace

ChangeOutcome ChangeOutcome::of(std::exception_ptr error)
{
    ChangeOutcome outcome;
    outcome.m_error = error;
    if (!error)
        return outcome;
    try {
        std::rethrow_exception(error);
    } catch (const ChangeAnswerUnreadable &) {
        outcome.m_kind = Kind::madeAnswerLost;
    } catch (const TransportError &e) {
        outcome.m_kind = e.outcomeUnknown() ? Kind::unknown : Kind::notSent;
        if (e.outcomeUnknown())
            outcome.m_cause = causeOf(e);
    } catch (const APIError &e) {
        outcome.m_kind = isGatewayFailure(e) ? Kind::unknown : Kind::refused;
        if (outcome.m_kind == Kind::unknown)
            outcome.m_cause = QStringLiteral("A gateway answered HTTP %1 in place of the server.").arg(e.status());
    } catch (...) {
        outcome.m_kind = Kind::refused;
    }
    return outcome;
}

QString ChangeOutcome::failureText() const
{
    if (m_kind == Kind::unknown)
        return m_cause + QLatin1Char(' ') + QString::fromUtf8(mayOrMayNotText);
    if (m_kind == Kind::notMade)
        return m_cause + QLatin1Char(' ') + QString::fromUtf8(notMadeText);
    return m_error ? errorMessageOnly(m_error) : QString();
}

QString ChangeOutcome::failureTextWithStatus() const
{
    if (m_kind == Kind::unknown || m_kind == Kind::notMade)
        return failureText();
    return m_error ? errorMessageWithStatus(m_error) : QString();
}

QCoro::Task<ChangeOutcome> ChangeOutcome::settledByReading(ChangeOutcome outcome, ReadBack holds)
{
    if (outcome.m_kind != Kind::unknown || !holds)
        co_return outcome;
    const std::optional<bool> held = co_await holds();
    if (held)
        outcome.m_kind = *held ? Kind::madeAnswerLost : Kind::notMade;
    co_return outcome;
}

QCoro::Task<ChangeOutcome> settleChange(QCoro::Task<> change)
{
    std::exception_ptr error;
    try {
        co_await std::move(change);
    } catch (...) {
        error = std::current_exception();
    }
    co_return ChangeOutcome::of(error);
}

namespace ChangeReadBack {

DNSRecord sentRecord(const QJsonObject &sent)
{
    DNSRecord record;
    record.type = sent.value(QStringLiteral("type")).toString();
    record.name = sent.value(QStringLiteral("name")).toString();
    record.content = sent.value(QStringLiteral("content")).toString();
    if (sent.contains(QStringLiteral("ttl")))
        record.ttl = sent.value(QStringLiteral("ttl")).toInteger();
    if (sent.contains(QStringLiteral("priority")))
        record.priority = sent.value(QStringLiteral("priority")).toInteger();
    if (sent.contains(QStringLiteral("proxied")))
        record.proxied = sent.value(QStringLiteral("proxied")).toBool();
    if (sent.value(QStringLiteral("data")).isObject()) {
        record.data = sent.value(QStringLiteral("data")).toObject();
        record.priority = record.priorityOrFromData(); // an SRV's travels in its data
    }
    return record;
}

namespace {

QString withoutTrailingDot(QString name)
{
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

// The same content: the same text, or for an address record the same address however it is written (the
// API stores an IPv6 address in its short form).
bool sameContent(const QString &type, const QString &stored, const QString &sent)
{
    if (stored == sent)
        return true;
    if (type.compare(QLatin1String("A"), Qt::CaseInsensitive) != 0 && type.compare(QLatin1String("AAAA"), Qt::CaseInsensitive) != 0)
        return false;
    const QHostAddress a(stored);
    const QHostAddress b(sent);
    return !a.isNull() && a == b;
}

} // namespace

QString qualifiedName(const QString &name, const QString &zoneName)
{
    const QString zone = withoutTrailingDot(zoneName.trimmed()).toLower();
    const QString given = withoutTrailingDot(name.trimmed()).toLower();
    if (given.isEmpty() || given == QLatin1String("@"))
        return zone;
    if (zone.isEmpty() || given == zone || given.endsWith(QLatin1Char('.') + zone))
        return given;
    return given + QLatin1Char('.') + zone;
}

bool holdsSent(const DNSRecord &record, const QJsonObject &sent, const QString &zoneName)
{
    const QString type = sent.value(QStringLiteral("type")).toString();
    if (!type.isEmpty() && record.type.compare(type, Qt::CaseInsensitive) != 0)
        return false;
    if (sent.contains(QStringLiteral("name"))
        && qualifiedName(record.name, zoneName) != qualifiedName(sent.value(QStringLiteral("name")).toString(), zoneName))
        return false;
    if (sent.contains(QStringLiteral("content"))
        && !sameContent(record.type, record.content, sent.value(QStringLiteral("content")).toString()))
        return false;
    return true;
}

namespace {

// The zone's records, or nothing when the read fails.
QCoro::Task<std::optional<QList<DNSRecord>>> zoneRecords(CloudflareAPIClient client, QString zoneId)
{
    try {
        co_return (co_await client.listDNSRecords(zoneId)).result;
    } catch (...) {
        co_return std::nullopt;
    }
}

// The id of the zone named exactly `name` (in the account, when given), empty when there is none; nothing
// when the read fails.
QCoro::Task<std::optional<std::optional<QString>>> zoneNamed(CloudflareAPIClient client, QString name,
                                                             std::optional<QString> accountId)
{
    const QString wanted = withoutTrailingDot(name.trimmed()).toLower();
    try {
        const ZonesResponse zones = co_await client.listZones(accountId, 1, 50, wanted);
        for (const Zone &zone : zones.result)
            if (zone.name.toLower() == wanted)
                co_return std::optional<QString>(zone.id);
        co_return std::optional<QString>();
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<std::optional<DNSRecord>> createdRecord(const CloudflareAPIClient &client, QString zoneId,
                                                    QString zoneName, QJsonObject sent, QSet<QString> before)
{
    // Without a name and a type nothing identifies the record.
    if (!sent.contains(QStringLiteral("name")) || !sent.contains(QStringLiteral("type")))
        co_return std::nullopt;
    const auto records = co_await zoneRecords(client, zoneId);
    if (!records)
        co_return std::nullopt;
    std::optional<DNSRecord> found;
    for (const DNSRecord &record : *records) {
        if (before.contains(record.id) || !holdsSent(record, sent, zoneName))
            continue;
        if (found)
            co_return std::nullopt; // two candidates: neither is known to be the one sent
        found = record;
    }
    co_return found;
}

QCoro::Task<std::optional<QString>> zoneIdByName(const CloudflareAPIClient &client, QString name,
                                                 std::optional<QString> accountId)
{
    const auto found = co_await zoneNamed(client, std::move(name), std::move(accountId));
    co_return found ? *found : std::nullopt;
}

bool holdsEverySent(const DNSRecord &record, const QJsonObject &sent, const QString &zoneName)
{
    if (!holdsSent(record, sent, zoneName))
        return false;
    const QJsonValue ttl = sent.value(QStringLiteral("ttl"));
    if (ttl.isDouble() && record.ttl && *record.ttl != ttl.toInteger())
        return false;
    const QJsonValue proxied = sent.value(QStringLiteral("proxied"));
    if (proxied.isBool() && record.proxied && *record.proxied != proxied.toBool())
        return false;
    const QJsonValue priority = sent.value(QStringLiteral("priority"));
    if (priority.isDouble() && record.priorityOrFromData() != priority.toInteger())
        return false;
    return true;
}

namespace {

QCoro::Task<std::optional<bool>> readCreated(CloudflareAPIClient client, QString zoneId, QString zoneName,
                                             QJsonObject sent, QSet<QString> before)
{
    const auto records = co_await zoneRecords(client, zoneId);
    if (!records)
        co_return std::nullopt;
    co_return std::any_of(records->begin(), records->end(), [&](const DNSRecord &record) {
        return !before.contains(record.id) && holdsSent(record, sent, zoneName);
    });
}

QCoro::Task<std::optional<bool>> readUpdated(CloudflareAPIClient client, QString zoneId, QString recordId,
                                             QJsonObject sent, QString zoneName)
{
    const auto records = co_await zoneRecords(client, zoneId);
    if (!records)
        co_return std::nullopt;
    for (const DNSRecord &record : *records)
        if (record.id == recordId)
            co_return holdsEverySent(record, sent, zoneName);
    co_return false; // gone: not as sent
}

QCoro::Task<std::optional<bool>> readDeleted(CloudflareAPIClient client, QString zoneId, QString recordId)
{
    const auto records = co_await zoneRecords(client, zoneId);
    if (!records)
        co_return std::nullopt;
    co_return std::none_of(records->begin(), records->end(), [&](const DNSRecord &r) { return r.id == recordId; });
}

QCoro::Task<std::optional<bool>> readZoneCreated(CloudflareAPIClient client, QString name,
                                                 std::optional<QString> accountId)
{
    const auto found = co_await zoneNamed(std::move(client), std::move(name), std::move(accountId));
    if (!found)
        co_return std::nullopt;
    co_return found->has_value();
}

QCoro::Task<std::optional<bool>> readZoneDeleted(CloudflareAPIClient client, QString zoneId)
{
    try {
        co_await client.getZoneDetails(zoneId);
        co_return false;
    } catch (const APIError &e) {
        if (e.kind() == APIError::Kind::httpError && e.status() == 404)
            co_return true;
    } catch (...) {
    }
    co_return std::nullopt;
}

} // namespace

ChangeOutcome::ReadBack recordCreated(CloudflareAPIClient client, QString zoneId, QString zoneName, QJsonObject sent,
                                      QSet<QString> before)
{
    return [=] { return readCreated(client, zoneId, zoneName, sent, before); };
}

ChangeOutcome::ReadBack recordUpdated(CloudflareAPIClient client, QString zoneId, QString recordId, QJsonObject sent,
                                      QString zoneName)
{
    return [=] { return readUpdated(client, zoneId, recordId, sent, zoneName); };
}

ChangeOutcome::ReadBack recordDeleted(CloudflareAPIClient client, QString zoneId, QString recordId)
{
    return [=] { return readDeleted(client, zoneId, recordId); };
}

ChangeOutcome::ReadBack zoneCreated(CloudflareAPIClient client, QString name, std::optional<QString> accountId)
{
    return [=] { return readZoneCreated(client, name, accountId); };
}

ChangeOutcome::ReadBack zoneDeleted(CloudflareAPIClient client, QString zoneId)
{
    return [=] { return readZoneDeleted(client, zoneId); };
}

} // namespace ChangeReadBack

namespace ChangeReadBack {

namespace {

QCoro::Task<std::optional<bool>> readCreatedKeeping(CloudflareAPIClient client, QString zoneId, QString zoneName,
                                                    QJsonObject sent, QSet<QString> before,
                                                    std::shared_ptr<std::optional<DNSRecord>> found)
{
    if (auto record = co_await createdRecord(client, zoneId, zoneName, sent, before)) {
        *found = std::move(record);
        co_return true;
    }
    // None, several, or the read failed: judged as any create is. Named, not a temporary inside the
    // co_await: the compiler mishandles those.
    const ChangeOutcome::ReadBack judged = recordCreated(client, zoneId, zoneName, sent, before);
    co_return co_await judged();
}

} // namespace

ChangeOutcome::ReadBack recordCreatedKeeping(CloudflareAPIClient client, QString zoneId, QString zoneName,
                                             QJsonObject sent, QSet<QString> before,
                                             std::shared_ptr<std::optional<DNSRecord>> found)
{
    return [=] { return readCreatedKeeping(client, zoneId, zoneName, sent, before, found); };
}

} // namespace ChangeReadBack
