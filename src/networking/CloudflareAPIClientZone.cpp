#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"

#include "networking/ErrorText.h"
#include "models/HiddenCharacters.h"
#include "platform/Cancellation.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// The reply to a cache purge: only whether it worked and why not.
struct CachePurgeResponse
{
    bool success = false;
    std::optional<QList<CloudflareError>> errors;

    static CachePurgeResponse decode(const JsonReader &r)
    {
        return {r.required<bool>("success"), CloudflareError::readList(r)};
    }
};

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

const QString zonesSegment = QStringLiteral("zones");
const QString recordsSegment = QStringLiteral("dns_records");

} // namespace

QCoro::Task<ZonesResponse> CloudflareAPIClient::listZones(std::optional<QString> accountId, int page, int perPage,
                                                          std::optional<QString> searchQuery) const
{
    Endpoint endpoint;
    endpoint.path = path({zonesSegment});
    if (accountId)
        endpoint.query.append({QStringLiteral("account.id"), *accountId});
    if (searchQuery && !searchQuery->isEmpty())
        endpoint.query.append({QStringLiteral("name"), QStringLiteral("contains:") + *searchQuery});
    endpoint.query.append({QStringLiteral("page"), QString::number(page)});
    endpoint.query.append({QStringLiteral("per_page"), QString::number(perPage)});
    endpoint.failure = failureChain({errorBodyReader(), strictEnvelopeReader<ZonesResponse>()});
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    auto listed = co_await decodeListingOffThread<ZonesResponse>(response.body, perPage);
    if (!listed.value.success)
        throw envelopeFailure(listed.value);
    listed.value.leftOut = listed.leftOut;
    co_return std::move(listed.value);
}

QCoro::Task<ZoneDetail> CloudflareAPIClient::getZoneDetails(QString zoneId) const
{
    Endpoint endpoint;
    endpoint.path = path({zonesSegment, zoneId});
    endpoint.failure = failureChain({errorBodyReader(), strictEnvelopeReader<ZoneDetailResponse>()});
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeOffThread<ZoneDetailResponse>(response.body);
    if (!envelope.success || !envelope.result)
        throw envelopeFailure(envelope);
    co_return *envelope.result;
}

QCoro::Task<DNSRecordsResponse> CloudflareAPIClient::listDNSRecords(QString zoneId) const
{
    const QString token = m_token; // the instance may be gone between pages
    const auto readWaitsEnd = m_readWaitsEnd;
    std::optional<DNSRecordsResponse> all;
    std::optional<qint64> pageLimit; // what the first page's total_count allows
    int leftOut = 0;
    for (qint64 page = 1;; ++page) {
        Endpoint endpoint;
        endpoint.path = path({zonesSegment, zoneId, recordsSegment});
        endpoint.query = {{QStringLiteral("page"), QString::number(page)},
                          {QStringLiteral("per_page"), QString::number(dnsRecordsPerPage)}};
        endpoint.recordsRateLimit = false;
        endpoint.failure = failureChain({errorBodyReader(), lenientEnvelopeReader<DNSRecordsResponse>()});
        const HttpResponse response = co_await perform(token, std::move(endpoint), readWaitsEnd);
        auto listed = co_await decodeListingOffThread<DNSRecordsResponse>(response.body, dnsRecordsPerPage);
        auto &envelope = listed.value;
        if (!envelope.success)
            throw envelopeFailure(envelope);
        leftOut += listed.leftOut;
        // A later page asks for what lay past this one; past the last, nothing does.
        const qsizetype pastPage = listed.beyondPage;

        // Items left out for a name past its limit were sent all the same: they count toward the page.
        const qint64 received = envelope.result.size() + listed.leftOut;
        std::optional<qint64> totalPages;
        qint64 perPage = dnsRecordsPerPage;
        if (envelope.resultInfo) {
            totalPages = envelope.resultInfo->totalPages;
            if (envelope.resultInfo->perPage.value_or(0) > 0)
                perPage = *envelope.resultInfo->perPage;
            if (const auto total = envelope.resultInfo->totalCount) {
                const qint64 countedPages = (*total + perPage - 1) / perPage;
                if (!totalPages)
                    totalPages = countedPages;
                if (!pageLimit)
                    pageLimit = countedPages;
            }
        }
        if (!all) {
            all = std::move(envelope);
            // One allocation for the whole list instead of a move of every record at each growth. The
            // count comes from the server, so a bogus one reserves no more than this.
            constexpr qint64 mostReserved = 100000;
            if (all->resultInfo && all->resultInfo->totalCount.value_or(0) > received)
                all->result.reserve(qsizetype(std::min(*all->resultInfo->totalCount, mostReserved)));
        } else {
            all->result.append(std::move(envelope.result));
            all->errors = envelope.errors;
            all->messages = envelope.messages;
        }
        // No paging information means this was the only page. A server may claim more pages than it
        // has, so an empty or short page ends the list too, and so does the total it first gave.
        const bool shortPage = received < perPage;
        const bool allArrived = all->resultInfo && all->resultInfo->totalCount
            && qint64(all->result.size()) + leftOut >= *all->resultInfo->totalCount;
        if (!totalPages || page >= *totalPages || received == 0 || shortPage || allArrived ||
            (pageLimit && page >= *pageLimit)) {
            all->pastLastPage = pastPage;
            break;
        }
    }
    if (all->resultInfo) {
        all->resultInfo->page = 1;
        all->resultInfo->perPage = all->result.size();
        all->resultInfo->count = all->result.size();
        all->resultInfo->totalPages = 1;
    }
    all->leftOut = leftOut;
    co_return std::move(*all);
}

QCoro::Task<bool> CloudflareAPIClient::updateDNSRecord(QString recordId, QString zoneId, QJsonObject updateData) const
{
    Endpoint endpoint;
    endpoint.method = "PATCH";
    endpoint.path = path({zonesSegment, zoneId, recordsSegment, recordId});
    endpoint.body = compact(updateData);
    endpoint.recordsRateLimit = false;
    endpoint.failure = failureChain({errorBodyReader(), strictEnvelopeReader<DNSRecordResponse>(),
                                     strictEnvelopeReader<DNSRecordsResponse>()});
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeOffThread<DNSRecordResponse>(response.body);
    if (!envelope.success)
        throw envelopeFailure(envelope);
    co_return true;
}

QCoro::Task<DNSRecord> CloudflareAPIClient::createDNSRecord(QString zoneId, QJsonObject recordData) const
{
    Endpoint endpoint;
    endpoint.method = "POST";
    endpoint.path = path({zonesSegment, zoneId, recordsSegment});
    endpoint.body = compact(recordData);
    endpoint.failure = failureChain({errorBodyReader(), strictEnvelopeReader<DNSRecordResponse>(),
                                     strictEnvelopeReader<DNSRecordsResponse>()});
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    // An answer that says "success": false was a refusal, however else it reads; any other 2xx that does
    // not read was a create that happened.
    const std::function<DNSRecordResponse(const QByteArray &)> read = [](const QByteArray &body) {
        const QJsonDocument answer = QJsonDocument::fromJson(body);
        const bool refused = answer.isObject() && answer.object().value(QStringLiteral("success")) == QJsonValue(false);
        return refused ? decodeJson<DNSRecordResponse>(body) : decodeChangeAnswer<DNSRecordResponse>(body);
    };
    const auto envelope = co_await readOffThread<DNSRecordResponse>(response.body, read);
    if (!envelope.success)
        throw envelopeFailure(envelope);
    co_return envelope.result;
}

QCoro::Task<bool> CloudflareAPIClient::deleteDNSRecord(QString recordId, QString zoneId) const
{
    Endpoint endpoint;
    endpoint.method = "DELETE";
    endpoint.path = path({zonesSegment, zoneId, recordsSegment, recordId});
    endpoint.failure = failureChain({errorBodyReader(), strictEnvelopeReader<DNSDeleteResponse>(), strictEnvelopeReader<DNSRecordResponse>(),
                                     strictEnvelopeReader<DNSRecordsResponse>()});
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeOffThread<DNSDeleteResponse>(response.body);
    if (!envelope.success)
        throw envelopeFailure(envelope);
    co_return true;
}

QCoro::Task<bool> CloudflareAPIClient::deleteZone(QString zoneId) const
{
    Endpoint endpoint;
    endpoint.method = "DELETE";
    endpoint.path = path({zonesSegment, zoneId});
    endpoint.failure =
        failureChain({strictEnvelopeReader<ZoneDeleteResponse>(), strictEnvelopeReader<ZoneDetailResponse>()});
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeOffThread<ZoneDeleteResponse>(response.body);
    if (!envelope.success)
        throw envelopeFailure(envelope);
    co_return true;
}

QCoro::Task<ZoneDetail> CloudflareAPIClient::createZone(QString name, std::optional<QString> accountId,
                                                        QString type) const
{
    // The API creates a zone only inside an account; say so here rather than send what it refuses.
    if (!accountId)
        throw APIError::apiError(QStringLiteral("Choose an account for the new zone."));
    QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("type"), type}};
    body.insert(QStringLiteral("account"), QJsonObject{{QStringLiteral("id"), *accountId}});
    Endpoint endpoint;
    endpoint.method = "POST";
    endpoint.path = path({zonesSegment});
    endpoint.body = compact(body);
    endpoint.failure = failureChain({strictEnvelopeReader<ZoneDetailResponse>()});
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeOffThread<ZoneDetailResponse>(response.body);
    if (!envelope.success || !envelope.result)
        throw envelopeFailure(envelope);
    co_return *envelope.result;
}

QCoro::Task<bool> CloudflareAPIClient::checkZoneActivation(QString zoneId) const
{
    Endpoint endpoint;
    endpoint.method = "PUT";
    endpoint.path = path({zonesSegment, zoneId, QStringLiteral("activation_check")});
    endpoint.failure = failureChain({strictEnvelopeReader<ZoneDetailResponse>()});
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    // Loose reading: only a Boolean "success" (or the numbers 1 and 0) can say no.
    const std::function<bool(const QByteArray &)> read = [](const QByteArray &body) {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (!document.isObject())
            return true;
        const QJsonValue success = document.object().value(QStringLiteral("success"));
        if (success.isBool())
            return success.toBool();
        if (success.isDouble() && (success.toDouble() == 0.0 || success.toDouble() == 1.0))
            return success.toDouble() == 1.0;
        return true;
    };
    co_return co_await readOffThread<bool>(response.body, read);
}

QCoro::Task<void> CloudflareAPIClient::purgeEverything(QString zoneId) const
{
    Endpoint endpoint;
    endpoint.method = "POST";
    endpoint.path = path({zonesSegment, zoneId, QStringLiteral("purge_cache")});
    endpoint.body = compact(QJsonObject{{QStringLiteral("purge_everything"), true}});
    endpoint.failure = failureChain({errorBodyReader()}, [](int) { return QStringLiteral("Failed to purge cache"); });
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    const auto envelope = co_await decodeOffThread<CachePurgeResponse>(response.body);
    if (!envelope.success)
        throw envelopeFailure(envelope, QStringLiteral("Unknown error purging cache"));
}

QCoro::Task<ZoneExportData> CloudflareAPIClient::exportZones(QStringList zoneIds, std::shared_ptr<Cancellation> cancel,
                                                             ExportProgress progress) const
{
    // The caller's instance may go while this runs; a read waiting to go again ends with the export too.
    const CloudflareAPIClient self(m_token, cancel ? cancel : m_readWaitsEnd);
    ZoneExportData data;
    int read = 0;
    // Many zones are a fan-out: every request keeps to the budget shared with every screen.
    const std::function<void(std::optional<Clock::Instant>)> waiting = [&progress, &read](std::optional<Clock::Instant> until) {
        if (progress)
            progress(read, until);
    };
    const auto stopped = [] {
        return TransportError(QNetworkReply::OperationCanceledError, QString::fromLatin1(HttpSession::cancelledText));
    };
    for (const QString &zoneId : zoneIds) {
        if (!co_await RequestBudget::shared().fanOutTurn(cancel, waiting))
            throw stopped();
        const ZoneDetail detail = co_await self.getZoneDetails(zoneId);
        if (!co_await RequestBudget::shared().fanOutTurn(cancel, waiting))
            throw stopped();
        const DNSRecordsResponse records = co_await self.listDNSRecords(zoneId);
        // Records past a page the server overfilled were not kept: a file without them would pass for the zone.
        if (records.pastLastPage > 0)
            throw APIError::apiError(QStringLiteral("The server sent more records for %1 than a page holds, so the "
                                                    "export would not be whole, and nothing was saved.")
                                         .arg(shownName(detail.name)));
        QList<ExportedDNSRecord> exported;
        exported.reserve(records.result.size());
        for (const DNSRecord &record : records.result)
            exported.append(ExportedDNSRecord::from(record));
        data.zones.append(ExportedZone::from(detail, std::move(exported)));
        ++read;
        if (progress)
            progress(read, std::nullopt);
    }
    data.version = QStringLiteral("1.0");
    data.exportDate = QDateTime::currentDateTimeUtc();
    co_return data;
}

namespace {

constexpr const char *cutReadText = "The server sent more records than a page holds, so the read was not the whole zone.";

// The record types the API documents for a new record.
bool isDNSRecordType(const QString &type)
{
    static const QStringList types{"A",   "AAAA", "CAA",   "CERT", "CNAME",  "DNSKEY", "DS",   "HTTPS", "LOC", "MX",
                                   "NAPTR", "NS", "PTR", "SMIMEA", "SRV", "SSHFP", "SVCB", "TLSA", "TXT", "URI"};
    return types.contains(type);
}

} // namespace

QCoro::Task<ImportResult> CloudflareAPIClient::importZones(ZoneExportData exportData, std::optional<QString> accountId,
                                                           std::chrono::milliseconds pauseBeforeRecords,
                                                           std::shared_ptr<ImportTries> tries) const
{
    const CloudflareAPIClient self = *this;
    ImportResult result;
    for (const ExportedZone &zone : exportData.zones) {
        ZoneImportResult zoneResult;
        zoneResult.zoneName = zone.name;

        const std::optional<QString> zoneAccount = accountId ? accountId : zone.accountId;
        const QString triedKey = zoneAccount.value_or(QString()) + QLatin1Char('/') + zone.name;
        // A zone of that name may be there already; one the create leaves unknown is settled by a zone of
        // that name that was not, so that no records go into the one that was. (Without an account nothing
        // is sent.)
        std::optional<QSet<QString>> before;
        std::optional<ZoneDetail> created;
        // Run again: the zone an earlier run made (or may have made) is found by its name among those that
        // were not there before the first run, and not created twice.
        bool madeEarlier = false;
        if (tries && tries->contains(triedKey)) {
            before = tries->value(triedKey);
            if (const auto id = co_await ChangeReadBack::zoneIdByName(self, zone.name, zoneAccount, *before)) {
                created.emplace();
                created->id = *id;
                created->name = zone.name;
                madeEarlier = true;
            }
        } else if (zoneAccount) {
            before = co_await ChangeReadBack::zoneIdsByName(self, zone.name, zoneAccount);
            if (before && tries)
                tries->insert(triedKey, *before);
        }
        SettledChange<ZoneDetail> settled;
        if (!created) {
            settled = co_await settleChange(self.createZone(zone.name, zoneAccount, zone.type));
            // No answer of the API's own: a new zone found by its name shows that it was made. Without knowing
            // what was there before, the name tells nothing.
            const ChangeOutcome::ReadBack zoneHeld =
                before ? ChangeReadBack::zoneCreated(self, zone.name, zoneAccount, before) : ChangeOutcome::ReadBack();
            settled.outcome = co_await ChangeOutcome::settledByReading(settled.outcome, zoneHeld);
            created = std::move(settled.answer);
        }
        if (settled.outcome.answerLost()) {
            // Made, but its answer did not read: the zone's id is read back by its name for its records.
            if (const auto id = co_await ChangeReadBack::zoneIdByName(self, zone.name, zoneAccount,
                                                                      before.value_or(QSet<QString>()))) {
                created.emplace();
                created->id = *id;
                created->name = zone.name;
            }
        }
        if (!created) {
            // Made, it counts as created; unknown, it is neither created nor failed, and its records wait for a
            // run that finds it.
            zoneResult.success = settled.outcome.wasMade();
            zoneResult.zoneUnknown = settled.outcome.isUnknown();
            // Unknown, its records wait for a run that finds it: neither failed nor left unsent for good.
            zoneResult.untriedRecords = zoneResult.zoneUnknown ? 0 : zone.dnsRecords.size();
            zoneResult.errors = settled.outcome.wasMade()
                ? QStringLiteral("The zone was created, but its id could not be read back, so its records were not imported.")
                : settled.outcome.failureTextWithStatus();
            result.results.append(zoneResult);
            continue;
        }

        // What the zone holds before its records are sent, so that a record there already is never taken for
        // one sent now: a zone this run created with its answer read holds none of them; any other is read
        // first (what an earlier run sent is then not sent again), and unread, nothing is sent into it.
        const bool createdNow = !madeEarlier && settled.outcome.kind() == ChangeOutcome::Kind::made;
        QList<DNSRecord> known;
        if (!createdNow) {
            try {
                DNSRecordsResponse listed = co_await self.listDNSRecords(created->id);
                // A record past a page the server overfilled is not kept, and would be sent again.
                if (listed.pastLastPage > 0)
                    throw APIError::apiError(QString::fromUtf8(cutReadText));
                known = std::move(listed.result);
            } catch (...) {
                zoneResult.zoneId = created->id;
                zoneResult.success = true;
                zoneResult.untriedRecords = zone.dnsRecords.size();
                zoneResult.errors = QString::fromUtf8(ChangeOutcome::zoneUnreadText) + QLatin1Char(' ')
                    + ChangeOutcome::asSentence(errorMessageOnly(std::current_exception()));
                result.results.append(zoneResult);
                continue;
            }
        }

        if (!madeEarlier && pauseBeforeRecords > std::chrono::milliseconds::zero()) {
            // On the budget's clock, so that it ends at quit like every other wait (what follows then fails
            // without sending).
            co_await RequestBudget::shared().wait(pauseBeforeRecords, self.m_readWaitsEnd);
        }

        QStringList lines;
        for (const ExportedDNSRecord &record : zone.dnsRecords) {
            // A type the API does not know (or spells otherwise: it takes capitals only) is refused here.
            if (!isDNSRecordType(record.type)) {
                ++zoneResult.failedRecords;
                lines << QStringLiteral("Failed to import %1 (%2): DNS record type is invalid.").arg(shownName(record.name), shownName(record.type));
                continue;
            }
            // As a zone name is: a name that could read as another is not sent.
            if (hasHiddenCharacters(record.name)) {
                ++zoneResult.failedRecords;
                lines << QStringLiteral("Failed to import %1 (%2): the name contains control or text-direction "
                                        "characters (shown here as <U+…>).").arg(shownName(record.name), record.type);
                continue;
            }
            const QJsonObject body = record.importBody();
            if (madeEarlier && std::any_of(known.cbegin(), known.cend(), [&](const DNSRecord &listed) {
                    return ChangeReadBack::holdsSent(listed, body, zone.name);
                })) {
                ++zoneResult.importedRecords;
                continue;
            }
            const QSet<QString> before = ChangeReadBack::sameTypeAndNameIds(known, body, zone.name);
            const auto answered = co_await settleChange(self.createDNSRecord(created->id, body));
            // No answer of the API's own: a new record since `before` holding what was sent shows it made.
            const ChangeOutcome::ReadBack recordHeld =
                ChangeReadBack::recordCreated(self, created->id, zone.name, body, before);
            const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(answered.outcome, recordHeld);
            if (answered.answer)
                known.append(*answered.answer); // there before the zone's next record of that type and name
            if (outcome.wasMade()) {
                ++zoneResult.importedRecords;
            } else if (outcome.isUnknown()) {
                ++zoneResult.unknownRecords;
                lines << QStringLiteral("%1 (%2): ").arg(shownName(record.name), record.type) + outcome.failureText();
            } else {
                ++zoneResult.failedRecords;
                lines << QStringLiteral("Failed to import %1 (%2): ").arg(shownName(record.name), record.type) + outcome.failureText();
            }
        }
        zoneResult.zoneId = created->id;
        zoneResult.success = true;
        if (!lines.isEmpty())
            zoneResult.errors = lines.join(QLatin1Char('\n'));
        result.results.append(zoneResult);
    }
    co_return result;
}
