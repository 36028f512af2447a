#pragma once

#include "viewmodels/BulkDNSRunViewModel.h"

#include <QCoroTask>

#include <memory>

template <typename Model>
class TaskGuard;

// The engine of "Delete Bulk DNS": in every given zone, deletes each listed record that matches the
// name pattern (itself, or a name below it) and the type, whichever of the two are given. With neither,
// nothing is selected. Every deletion is logged with the run's batch id.
class BulkDNSDeleteViewModel : public BulkDNSRunViewModel, public std::enable_shared_from_this<BulkDNSDeleteViewModel>
{
    Q_OBJECT
public:
    static inline const QString historyComment = QStringLiteral("Bulk delete");

    using BulkDNSRunViewModel::BulkDNSRunViewModel;

    void deleteDNSRecordsForZones(const QStringList &zoneIds, const QList<Zone> &zones, const QString &token,
                                  const std::optional<QString> &recordName, const std::optional<QString> &recordType,
                                  Completion completion);

    // The records of one zone a run deletes, in listed order.
    static QList<DNSRecord> matchingRecords(const QList<DNSRecord> &records, const std::optional<QString> &recordName,
                                            const std::optional<QString> &recordType, const QString &zoneName);

private:
    static QCoro::Task<> run(TaskGuard<BulkDNSDeleteViewModel> self, QStringList zoneIds, QList<Zone> zones,
                             std::optional<QString> recordName, std::optional<QString> recordType, QString batchId,
                             Completion completion);
};
