#include "viewmodels/DNSAddViewModel.h"

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/DNSHistoryService.h"
#include "viewmodels/TaskGuard.h"

DNSAddViewModel::DNSAddViewModel(QObject *parent) : DNSRecordFormViewModel(parent) {}

void DNSAddViewModel::createDNSRecord(const QString &zoneId, const QString &token, const QJsonObject &recordData,
                                      Completion completion, ReadBack readBack)
{
    beginRequest();
    startTask(TaskGuard(this), [zoneId, token, recordData, completion = std::move(completion),
                                readBack = std::move(readBack)](TaskGuard<DNSAddViewModel> self) -> QCoro::Task<> {
        const CloudflareAPIClient client(token);
        // A retry after this sheet's create went unsettled, or while an earlier change of the zone is
        // unconfirmed: the zone read first settles it, and a record the server already holds as sent is not
        // sent again (a read since may have confirmed it already).
        if ((self && self->m_sentUnsettled) || !DNSHistoryService::shared().unconfirmedEntries(zoneId).isEmpty()) {
            std::optional<DNSRecord> held;
            try {
                const QList<DNSRecord> records = (co_await client.listDNSRecords(zoneId)).result;
                DNSHistoryService::shared().settle(zoneId, records);
                // Only a record History holds as made by the app: one made otherwise the server refuses.
                for (const DNSRecord &record : records)
                    if (ChangeReadBack::holdsEverySent(record, recordData, readBack.zoneName)
                        && DNSHistoryService::shared().recordsAddition(zoneId, record.id))
                        held = record;
            } catch (...) {
                // Unread: sent as asked; the server refuses a record it already holds.
            }
            if (held) {
                if (self)
                    self->endRequest(std::nullopt);
                if (completion)
                    completion(true, std::move(held), std::nullopt);
                co_return;
            }
        }
        const auto answered = co_await settleChange(client.createDNSRecord(zoneId, recordData));
        // No answer of the API's own: a new record holding exactly what was sent shows that it was made, and
        // the same read tells its id, so that the change can be rolled back.
        const QSet<QString> before = readBack.before.value_or(QSet<QString>());
        auto settled = co_await ChangeReadBack::settledCreate(client, zoneId, readBack.zoneName, recordData, before,
                                                              answered);
        const ChangeOutcome outcome = settled.outcome;
        std::optional<DNSRecord> record = std::move(settled.answer);
        const std::optional<QString> failure =
            outcome.wasMade() ? std::nullopt : std::optional<QString>(outcome.failureTextWithStatus());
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
