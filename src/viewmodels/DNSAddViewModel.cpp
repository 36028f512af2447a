#include "viewmodels/DNSAddViewModel.h"

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/DNSRecordRules.h"
#include "viewmodels/TaskGuard.h"

DNSAddViewModel::DNSAddViewModel(QObject *parent) : DNSRecordFormViewModel(parent) {}

DNSRecord DNSAddViewModel::sentRecord(const QJsonObject &recordData)
{
    DNSRecord record;
    record.type = recordData.value(QStringLiteral("type")).toString();
    record.name = recordData.value(QStringLiteral("name")).toString();
    record.content = recordData.value(QStringLiteral("content")).toString();
    if (recordData.contains(QStringLiteral("ttl")))
        record.ttl = recordData.value(QStringLiteral("ttl")).toInteger();
    if (recordData.contains(QStringLiteral("priority")))
        record.priority = recordData.value(QStringLiteral("priority")).toInteger();
    if (recordData.contains(QStringLiteral("proxied")))
        record.proxied = recordData.value(QStringLiteral("proxied")).toBool();
    if (recordData.value(QStringLiteral("data")).isObject()) {
        record.data = recordData.value(QStringLiteral("data")).toObject();
        record.priority = DNSRecordRules::priorityOf(record); // an SRV's travels in its data
    }
    return record;
}

void DNSAddViewModel::createDNSRecord(const QString &zoneId, const QString &token, const QJsonObject &recordData,
                                      Completion completion, ReadBack readBack)
{
    beginRequest();
    startTask(TaskGuard(this), [zoneId, token, recordData, completion = std::move(completion),
                                readBack = std::move(readBack)](TaskGuard<DNSAddViewModel> self) -> QCoro::Task<> {
        const CloudflareAPIClient client(token);
        auto settled = co_await settleChange(client.createDNSRecord(zoneId, recordData));
        const ChangeOutcome &outcome = settled.outcome;
        std::optional<DNSRecord> record = std::move(settled.answer);
        if (outcome.answerLost()) {
            // Made, but its answer did not read: the id it would have told is read back, so that the
            // change can be rolled back; failing that, the record as sent.
            record = co_await ChangeReadBack::createdRecord(client, zoneId, readBack.zoneName, recordData,
                                                            readBack.before.value_or(QSet<QString>()));
            if (!record)
                record = sentRecord(recordData);
        } else if (outcome.isUnknown() && readBack.before) {
            // Perhaps made: a new record holding exactly what was sent shows that it was.
            record = co_await ChangeReadBack::createdRecord(client, zoneId, readBack.zoneName, recordData,
                                                            *readBack.before);
        }
        const std::optional<QString> failure =
            outcome.wasMade() ? std::nullopt : std::optional<QString>(outcome.failureTextWithStatus());
        if (self)
            self->endRequest(failure);
        if (completion)
            completion(outcome.wasMade(), std::move(record), failure);
    });
}
