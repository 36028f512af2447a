#include "viewmodels/BulkDNSDeleteViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/DNSHistoryService.h"
#include "viewmodels/BulkDNSRules.h"
#include "viewmodels/TaskGuard.h"

#include <QUuid>

BulkDNSDeleteViewModel::BulkDNSDeleteViewModel(QObject *parent) : BulkDNSRunViewModel(parent) {}

QList<DNSRecord> BulkDNSDeleteViewModel::matchingRecords(const QList<DNSRecord> &records,
                                                         const std::optional<QString> &recordName,
                                                         const std::optional<QString> &recordType,
                                                         const QString &zoneName)
{
    const bool nameGiven = recordName && !recordName->isEmpty();
    const bool typeGiven = recordType && !recordType->isEmpty();
    if (!nameGiven && !typeGiven)
        return {};
    const QString target = nameGiven ? BulkDNSRules::searchTarget(*recordName, zoneName) : QString();
    QList<DNSRecord> matches;
    for (const DNSRecord &record : records) {
        if (nameGiven && !BulkDNSRules::matchesSearch(record.name, target))
            continue;
        if (typeGiven && record.type != *recordType)
            continue;
        matches << record;
    }
    return matches;
}

void BulkDNSDeleteViewModel::deleteDNSRecordsForZones(const QStringList &zoneIds, const QList<Zone> &zones,
                                                      const QString &token, const std::optional<QString> &recordName,
                                                      const std::optional<QString> &recordType, Completion completion)
{
    beginRun(token);
    m_lastBatchId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    startTask(TaskGuard(this), [zoneIds, zones, recordName, recordType, batchId = m_lastBatchId,
                                completion = std::move(completion)](TaskGuard<BulkDNSDeleteViewModel> self) {
        return run(std::move(self), zoneIds, zones, recordName, recordType, batchId, completion);
    });
}

QCoro::Task<> BulkDNSDeleteViewModel::run(TaskGuard<BulkDNSDeleteViewModel> self, QStringList zoneIds,
                                          QList<Zone> zones, std::optional<QString> recordName,
                                          std::optional<QString> recordType, QString batchId, Completion completion)
{
    int successCount = 0;
    QStringList errorLines;
    for (const QString &zoneId : zoneIds) {
        const std::optional<Zone> found = findZone(zones, zoneId);
        if (!found) {
            errorLines << QStringLiteral("Zone not found: ") + zoneId;
            continue;
        }
        const Zone zone = *found;
        QList<DNSRecord> records;
        try {
            const auto client = self->apiClient();
            records = (co_await client->listDNSRecords(zone.id)).result;
        } catch (...) {
            errorLines << zone.name + QStringLiteral(": ") + errorMessageWithStatus(std::current_exception());
            continue;
        }
        for (const DNSRecord &record : matchingRecords(records, recordName, recordType, zone.name)) {
            const QString what = record.name + QStringLiteral(" (") + record.type + QLatin1Char(')');
            bool deleted = false;
            try {
                const auto client = self->apiClient();
                deleted = co_await client->deleteDNSRecord(record.id, zone.id);
            } catch (...) {
                errorLines << zone.name + QStringLiteral(": Error deleting ") + what + QStringLiteral(": ")
                                  + errorMessageWithStatus(std::current_exception());
                continue;
            }
            if (!deleted) {
                errorLines << zone.name + QStringLiteral(": Failed to delete ") + what;
                continue;
            }
            ++successCount;
            try {
                auto entry = DNSHistoryEntry::make(zone.name, zone.id, DNSHistoryAction::deleted, record.type, record.name);
                entry.oldValue = record.content;
                entry.comment = historyComment;
                entry.recordId = record.id;
                entry.oldTTL = record.ttl;
                entry.oldProxied = record.proxied;
                // Kept so a rollback re-creates an MX/SRV record with its priority.
                entry.priority = record.priority;
                entry.batchId = batchId;
                DNSHistoryService::shared().record(entry);
            } catch (...) {
            }
        }
    }
    const int errorCount = int(errorLines.size());
    self->finishRun(BulkDNSRules::deleteSummary(successCount, errorCount, int(zones.size())),
                    BulkDNSRules::changeSucceeded(successCount, errorCount));
    if (completion)
        completion(successCount, errorCount, errorLines);
}
