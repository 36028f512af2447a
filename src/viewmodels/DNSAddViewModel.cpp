#include "viewmodels/DNSAddViewModel.h"

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/DNSHistoryService.h"
#include "services/ZoneRecordsRead.h"
#include "viewmodels/TaskGuard.h"

namespace {

// The API's refusal of a record that exists already (codes 81053, 81057, 81058).
bool isAlreadyThere(const QString &failure)
{
    return failure.contains(QLatin1String("already exists"), Qt::CaseInsensitive);
}

} // namespace

DNSAddViewModel::DNSAddViewModel(QObject *parent) : DNSRecordFormViewModel(parent) {}

void DNSAddViewModel::createDNSRecord(const QString &zoneId, const QString &token, const QJsonObject &recordData,
                                      Completion completion, ReadBack readBack)
{
    beginRequest();
    m_settleRead.reset();
    // The earlier try of this change: this sheet's own, else History's unconfirmed add of the same body in
    // this zone. Only it, judged by the ids kept with it, is ever taken for this create made.
    std::optional<Sent> earlier;
    if (m_unsettled && m_unsettled->body == recordData)
        earlier = m_unsettled;
    else
        earlier = unconfirmedTry(zoneId, recordData);
    startTask(TaskGuard(this), [zoneId, token, recordData, earlier, completion = std::move(completion),
                                readBack = std::move(readBack)](TaskGuard<DNSAddViewModel> self) -> QCoro::Task<> {
        const CloudflareAPIClient client(token);
        const auto finish = [&](bool made, std::optional<DNSRecord> record, std::optional<ToldEnd> failure) {
            if (self)
                self->endRequest(failure ? std::optional<QString>(failure->text) : std::nullopt);
            if (completion)
                completion(made, std::move(record), std::move(failure));
        };
        std::exception_ptr readFailure;
        const auto readZone = [&]() -> QCoro::Task<std::optional<QList<DNSRecord>>> {
            ZoneRecordsRead read = co_await readZoneRecords(client, zoneId);
            if (!read)
                readFailure = read.failure;
            co_return std::move(read.records);
        };
        // The earlier try's record among `records`: a new one since its ids before holding what it sent.
        const auto earlierMade = [&](const QList<DNSRecord> &records) -> std::optional<DNSRecord> {
            if (!earlier || !earlier->before)
                return std::nullopt;
            const auto judged = ChangeReadBack::judgeCreated(records, recordData, readBack.zoneName, earlier->before);
            if (judged.made != true)
                return std::nullopt;
            return judged.record ? judged.record : std::optional<DNSRecord>(ChangeReadBack::sentRecord(recordData));
        };
        // What the zone held before: the screen's whole listing, else a read first. A retry reads first too:
        // that read settles the earlier try, and when it shows it made nothing is sent again.
        std::optional<QSet<QString>> before;
        if (readBack.listed && !earlier)
            before = ChangeReadBack::sameTypeAndNameIds(*readBack.listed, recordData, readBack.zoneName);
        else if (const auto records = co_await readZone()) {
            if (const auto found = earlierMade(*records)) {
                // The read that found it is the zone as it is now: the screen shows it rather than reading again.
                if (self) {
                    self->m_lastSent = *earlier;
                    self->m_unsettled.reset();
                    self->m_settleRead = *records;
                }
                finish(true, found, std::nullopt);
                co_return;
            }
            before = ChangeReadBack::sameTypeAndNameIds(*records, recordData, readBack.zoneName);
        } else {
            // Sent blind, a record there already could be taken for this one: nothing goes out. A retry's earlier
            // try stays open, History's to settle (the DNS tab keeps every create left unknown).
            finish(false, std::nullopt,
                   earlier ? ChangeOutcome::unreadRetry(readFailure, true) : ChangeOutcome::zoneUnread(readFailure));
            co_return;
        }
        if (self)
            self->m_lastSent = {recordData, before};
        const auto answered = co_await settleChange(client.createDNSRecord(zoneId, recordData));
        // No answer of the API's own: a new record holding what was sent shows that it was made, and the same
        // read tells its id, so that the change can be rolled back.
        auto settled = co_await ChangeReadBack::settledCreate(client, zoneId, readBack.zoneName, recordData, before,
                                                              answered);
        ChangeOutcome outcome = settled.outcome;
        std::optional<DNSRecord> record = std::move(settled.answer);
        // Refused as a record already there, on a retry: the earlier try may be the one there. The zone read
        // settles it, and only a record new since the earlier try's ids before is taken for it.
        if (earlier && outcome.kind() == ChangeOutcome::Kind::refused && isAlreadyThere(outcome.failureText())) {
            if (const auto records = co_await readZone())
                if (const auto found = earlierMade(*records)) {
                    if (self) {
                        self->m_lastSent = *earlier;
                        self->m_unsettled.reset();
                        self->m_settleRead = *records;
                    }
                    finish(true, found, std::nullopt);
                    co_return;
                }
        }
        const std::optional<ToldEnd> failure =
            outcome.wasMade() ? std::nullopt : std::optional<ToldEnd>(outcome.told(outcome.failureTextKeptInHistory()));
        if (self) {
            if (outcome.isUnknown())
                self->m_unsettled = Sent{recordData, before};
            else if (outcome.wasMade())
                self->m_unsettled.reset();
            if (outcome.wasMade())
                self->m_settleRead = std::move(settled.read);
        }
        finish(outcome.wasMade(), std::move(record), failure);
        if (self && outcome.isUnknown())
            emit self->changeUnsettled(recordData);
    });
}

std::optional<DNSAddViewModel::Sent> DNSAddViewModel::unconfirmedTry(const QString &zoneId, const QJsonObject &body)
{
    for (const DNSHistoryEntry &entry : DNSHistoryService::shared().unconfirmedEntries(zoneId)) {
        if (entry.action != DNSHistoryAction::added || entry.reversesEntryId || !entry.sent || *entry.sent != body)
            continue;
        std::optional<QSet<QString>> before;
        if (entry.before)
            before = QSet<QString>(entry.before->begin(), entry.before->end());
        return Sent{body, before};
    }
    return std::nullopt;
}
