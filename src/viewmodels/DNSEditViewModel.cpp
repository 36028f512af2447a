#include "viewmodels/DNSEditViewModel.h"

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/TaskGuard.h"

namespace {

// Whether the zone's records, read again, hold the record with the sent name, type and content.
QCoro::Task<bool> holdsSent(CloudflareAPIClient client, QString zoneId, QString recordId, QJsonObject sent,
                            QString zoneName)
{
    try {
        for (const DNSRecord &record : (co_await client.listDNSRecords(zoneId)).result)
            if (record.id == recordId)
                co_return ChangeReadBack::holdsSent(record, sent, zoneName);
    } catch (...) {
    }
    co_return false; // unread or gone: nothing is known
}

} // namespace

DNSEditViewModel::DNSEditViewModel(QObject *parent) : DNSRecordFormViewModel(parent) {}

void DNSEditViewModel::updateDNSRecord(const QString &recordId, const QString &zoneId, const QString &token,
                                       const QJsonObject &updateData, Completion completion,
                                       std::function<void()> heldAfterAll, QString zoneName)
{
    beginRequest();
    startTask(TaskGuard(this), [recordId, zoneId, token, updateData, completion = std::move(completion),
                                heldAfterAll = std::move(heldAfterAll),
                                zoneName = std::move(zoneName)](TaskGuard<DNSEditViewModel> self) -> QCoro::Task<> {
        const CloudflareAPIClient client(token);
        const auto settled = co_await settleChange(client.updateDNSRecord(recordId, zoneId, updateData));
        const ChangeOutcome &outcome = settled.outcome;
        std::optional<QString> failure;
        if (!outcome.wasMade())
            failure = outcome.failureTextWithStatus();
        else if (settled.answer && !*settled.answer)
            failure = updateFailedText;
        if (self)
            self->endRequest(failure);
        if (completion)
            completion(!failure, failure);
        if (outcome.isUnknown() && heldAfterAll && co_await holdsSent(client, zoneId, recordId, updateData, zoneName))
            heldAfterAll();
    });
}

DNSRecord DNSEditViewModel::updatedRecord(const DNSRecord &original, const DNSRecordRules::FormValues &values)
{
    DNSRecord record = original;
    record.name = values.name;
    record.content = values.content;
    record.ttl = DNSRecordRules::readTTL(values.ttl);
    // A type that takes no priority (an SRV's travels in its data) sends none: the record keeps its own.
    if (DNSRecordRules::isPriorityType(original.type))
        record.priority = values.priority.isEmpty() ? std::nullopt : DNSRecordRules::readPriority(values.priority);
    if (DNSRecordRules::isProxiableType(original.type))
        record.proxied = values.proxied;
    record.comment = values.comment.isEmpty() ? std::nullopt : std::optional<QString>(values.comment);
    if (const auto data = DNSRecordRules::dataFromContent(original.type, values.content, values.priority))
        record.data = *data;
    return record;
}

DNSRecordRules::FormValues DNSEditViewModel::initialValues(const DNSRecord &record)
{
    DNSRecordRules::FormValues values;
    values.name = record.name;
    values.type = record.type;
    values.content = record.content;
    values.ttl = record.ttl ? QString::number(*record.ttl) : QStringLiteral("1");
    values.proxied = record.proxied.value_or(false);
    const std::optional<qint64> priority = record.priorityOrFromData();
    values.priority = priority ? QString::number(*priority) : QString();
    values.comment = record.comment.value_or(QString());
    return values;
}
