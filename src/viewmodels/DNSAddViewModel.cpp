#include "viewmodels/DNSAddViewModel.h"

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/DNSHistoryService.h"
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
    startTask(TaskGuard(this), [zoneId, token, recordData, completion = std::move(completion),
                                readBack = std::move(readBack)](TaskGuard<DNSAddViewModel> self) -> QCoro::Task<> {
        const CloudflareAPIClient client(token);
        const auto held = [&](const QList<DNSRecord> &records) -> std::optional<DNSRecord> {
            // Only a record History holds as made by the app: one made otherwise the server refuses.
            for (const DNSRecord &record : records)
                if (ChangeReadBack::holdsSent(record, recordData, readBack.zoneName)
                    && DNSHistoryService::shared().recordsAddition(zoneId, record.id))
                    return record;
            return std::nullopt;
        };
        const auto readZone = [&]() -> QCoro::Task<std::optional<QList<DNSRecord>>> {
            try {
                const auto readStart = DNSHistoryService::ReadStart::now();
                const QList<DNSRecord> records = (co_await client.listDNSRecords(zoneId)).result;
                DNSHistoryService::shared().settle(zoneId, records, readStart);
                co_return records;
            } catch (...) {
                co_return std::nullopt;
            }
        };
        // What the zone held before: the screen's whole listing, else a read first. A retry after this
        // sheet's create went unsettled, or while an earlier change of the zone is unconfirmed, reads first
        // too: that read settles the earlier try, and a record the server already holds as sent is not sent
        // again (a read since may have confirmed it already).
        const bool retry = (self && self->m_sentUnsettled)
            || !DNSHistoryService::shared().unconfirmedEntries(zoneId).isEmpty();
        std::optional<QSet<QString>> before;
        if (readBack.listed)
            before = ChangeReadBack::sameTypeAndNameIds(*readBack.listed, recordData, readBack.zoneName);
        if (!before || retry) {
            if (const auto records = co_await readZone()) {
                before = ChangeReadBack::sameTypeAndNameIds(*records, recordData, readBack.zoneName);
                if (const auto found = held(*records); found && retry) {
                    if (self)
                        self->endRequest(std::nullopt);
                    if (completion)
                        completion(true, found, std::nullopt);
                    co_return;
                }
            }
            // Unread: sent as asked, and only a record holding every field sent shows it made.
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
        // Refused as a record already there, on a retry of a create that went unsettled: the earlier try was
        // made. The zone read settles it, and its record is the one made.
        if (retry && outcome.kind() == ChangeOutcome::Kind::refused && isAlreadyThere(outcome.failureText())) {
            if (const auto records = co_await readZone())
                if (const auto found = held(*records)) {
                    if (self)
                        self->endRequest(std::nullopt);
                    if (completion)
                        completion(true, found, std::nullopt);
                    co_return;
                }
        }
        const std::optional<QString> failure =
            outcome.wasMade() ? std::nullopt : std::optional<QString>(outcome.failureTextKeptInHistory());
        if (self)
            self->endRequest(failure);
        if (completion)
            completion(outcome.wasMade(), std::move(record), failure);
        if (self && outcome.isUnknown()) {
            self->m_sentUnsettled = true;
            emit self->changeUnsettled(recordData);
        }
    });
}
