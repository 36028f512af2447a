#include "viewmodels/DNSAddViewModel.h"

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/TaskGuard.h"

DNSAddViewModel::DNSAddViewModel(QObject *parent) : DNSRecordFormViewModel(parent) {}

void DNSAddViewModel::createDNSRecord(const QString &zoneId, const QString &token, const QJsonObject &recordData,
                                      Completion completion, ReadBack readBack)
{
    beginRequest();
    startTask(TaskGuard(this), [zoneId, token, recordData, completion = std::move(completion),
                                readBack = std::move(readBack)](TaskGuard<DNSAddViewModel> self) -> QCoro::Task<> {
        const CloudflareAPIClient client(token);
        auto settled = co_await settleChange(client.createDNSRecord(zoneId, recordData));
        // No answer of the API's own: a new record holding exactly what was sent shows that it was made.
        const ChangeOutcome::ReadBack holds = ChangeReadBack::recordCreated(
            client, zoneId, readBack.zoneName, recordData, readBack.before.value_or(QSet<QString>()));
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(settled.outcome, holds);
        std::optional<DNSRecord> record = std::move(settled.answer);
        if (outcome.answerLost()) {
            // Made, but its answer did not read: the id it would have told is read back, so that the
            // change can be rolled back; failing that, the record as sent.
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
        if (self && outcome.isUnknown())
            emit self->changeUnsettled();
    });
}
