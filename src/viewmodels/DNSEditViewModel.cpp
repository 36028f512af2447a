#include "viewmodels/DNSEditViewModel.h"

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/DNSHistoryService.h"
#include "services/ZoneRecordsRead.h"
#include "viewmodels/TaskGuard.h"

#include <algorithm>

DNSEditViewModel::DNSEditViewModel(QObject *parent) : DNSRecordFormViewModel(parent) {}

void DNSEditViewModel::updateDNSRecord(const DNSRecord &record, const QString &zoneId, const QString &token,
                                       const QJsonObject &updateData, Completion completion, QString zoneName)
{
    beginRequest();
    // An earlier try of this edit that may or may not have been made: this sheet's, or one History holds
    // unconfirmed (sent from a sheet since closed).
    bool retry = m_sentUnsettled == updateData;
    for (const DNSHistoryEntry &entry : DNSHistoryService::shared().unconfirmedEntries(zoneId))
        retry = retry || (entry.action == DNSHistoryAction::edited && !entry.reversesEntryId
                          && entry.recordId == record.id && entry.sent == updateData);
    startTask(TaskGuard(this), [record, zoneId, token, updateData, retry, completion = std::move(completion),
                                zoneName = std::move(zoneName)](TaskGuard<DNSEditViewModel> self) -> QCoro::Task<> {
        const CloudflareAPIClient client(token);
        // No answer of the API's own: the record holding what was sent shows that it was saved, and still
        // holding what it held that it was not.
        const ChangeOutcome::ReadBack holds = ChangeReadBack::recordUpdated(client, zoneId, record, updateData, zoneName);
        // A retry after "may or may not": the zone read first (which settles History's entry of the earlier
        // try); the record holding what was sent, the earlier try was made and nothing is sent again. Unread,
        // nothing is sent either: the earlier try may yet land, and the sheet says why.
        if (retry) {
            const ZoneRecordsRead read = co_await readZoneRecords(client, zoneId);
            std::optional<ToldEnd> unread;
            // The earlier try is History's: the DNS tab records an edit left unknown.
            if (!read)
                unread = ChangeOutcome::unreadRetry(read.failure, true);
            const bool made = read && std::any_of(read.records->begin(), read.records->end(), [&](const DNSRecord &r) {
                return r.id == record.id && ChangeReadBack::holdsEverySent(r, updateData, zoneName);
            });
            if (unread || made) {
                if (self)
                    self->endRequest(unread ? std::optional<QString>(unread->text) : std::nullopt);
                if (completion)
                    completion(made, unread);
                co_return;
            }
        }
        const auto settled = co_await settleChange(client.updateDNSRecord(record.id, zoneId, updateData));
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(settled.outcome, holds);
        if (self)
            self->m_sentUnsettled = outcome.isUnknown() ? std::optional<QJsonObject>(updateData) : std::nullopt;
        std::optional<ToldEnd> failure;
        if (!outcome.wasMade())
            failure = outcome.told(outcome.failureTextKeptInHistory());
        else if (settled.answer && !*settled.answer)
            failure = ToldEnd{ToldEnd::Kind::failed, updateFailedText};
        if (self)
            self->endRequest(failure ? std::optional<QString>(failure->text) : std::nullopt);
        if (completion)
            completion(!failure, failure);
        if (self && outcome.isUnknown())
            emit self->changeUnsettled(updateData);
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
    // The server stores a proxied record's TTL as automatic, whatever was sent.
    if (record.proxied.value_or(false))
        record.ttl = 1;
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
    // Automatic (1) is written as the list shows it; the field reads "Auto" back as 1.
    values.ttl = record.ttl && *record.ttl != 1 ? QString::number(*record.ttl) : QStringLiteral("Auto");
    values.proxied = record.proxied.value_or(false);
    const std::optional<qint64> priority = record.priorityOrFromData();
    values.priority = priority ? QString::number(*priority) : QString();
    values.comment = record.comment.value_or(QString());
    return values;
}
