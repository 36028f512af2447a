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
        auto settled = co_await settleChange(client.createDNSRecord(zoneId, recordData));
        // No answer of the API's own: a new record holding exactly what was sent shows that it was made, and
        // the same read tells its id.
        const auto found = std::make_shared<std::optional<DNSRecord>>();
        const ChangeOutcome::ReadBack holds = ChangeReadBack::recordCreatedKeeping(
            client, zoneId, readBack.zoneName, recordData, readBack.before.value_or(QSet<QString>()), found);
        const bool wasRead = settled.outcome.isUnknown(); // then `holds` reads the zone
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(settled.outcome, holds);
        std::optional<DNSRecord> record = std::move(settled.answer);
        if (outcome.answerLost()) {
            // Made, but its answer did not read: the id it would have told is read back, so that the
            // change can be rolled back; failing that, the record as sent.
            record = *found;
            if (!record && !wasRead)
                record = co_await ChangeReadBack::createdRecord(client, zoneId, readBack.zoneName, recordData,
                                                                readBack.before.value_or(QSet<QString>()));
            if (!record)
                record = ChangeReadBack::sentRecord(recordData);
        }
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
