#pragma once

#include "viewmodels/BulkDNSRunViewModel.h"

#include <QJsonObject>

#include <QCoroTask>

#include <memory>

template <typename Model>
class TaskGuard;

// The engine of "Update Bulk DNS": in every given zone, rewrites each listed record whose name matches
// the search name (itself, or a name below it) and, when given, whose type is the search type, with the
// same new values. Never creates or deletes. Every update is logged with the run's batch id.
class BulkDNSUpdateRecordsViewModel : public BulkDNSRunViewModel,
                                      public std::enable_shared_from_this<BulkDNSUpdateRecordsViewModel>
{
    Q_OBJECT
public:
    static inline const QString historyComment = QStringLiteral("Bulk update within zone");

    using BulkDNSRunViewModel::BulkDNSRunViewModel;

    void updateDNSRecordsForZones(const QStringList &zoneIds, const QList<Zone> &zones, const QString &token,
                                  const std::optional<QString> &searchName, const std::optional<QString> &searchType,
                                  const QJsonObject &updateData, Completion completion);

    // The records of one zone a run updates, in listed order.
    static QList<DNSRecord> matchingRecords(const QList<DNSRecord> &records, const QString &searchName,
                                            const std::optional<QString> &searchType, const QString &zoneName);

private:
    static QCoro::Task<> run(TaskGuard<BulkDNSUpdateRecordsViewModel> self, QStringList zoneIds, QList<Zone> zones,
                             std::optional<QString> searchName, std::optional<QString> searchType,
                             QJsonObject updateData, QString batchId, Completion completion);
};
