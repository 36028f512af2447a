#pragma once

#include "viewmodels/BulkDNSRunViewModel.h"

#include <QJsonObject>

#include <QCoroTask>

#include <memory>

template <typename Model>
class TaskGuard;

// The engine of "Add Bulk DNS": makes one record exist in every given zone. The first listed record of
// the same (qualified) name and type is updated, otherwise the record is created; a new A/AAAA/CNAME
// beside another of these on the same name is refused, and a create rejected as a duplicate is retried
// once as an update after listing again. Every change is logged with the run's batch id.
class BulkDNSUpdateViewModel : public BulkDNSRunViewModel, public std::enable_shared_from_this<BulkDNSUpdateViewModel>
{
    Q_OBJECT
public:
    static inline const QString historyComment = QStringLiteral("Bulk create/update across zones");

    using BulkDNSRunViewModel::BulkDNSRunViewModel;

    void updateDNSForZones(const QStringList &zoneIds, const QList<Zone> &zones, const QString &token,
                           const QJsonObject &recordData, Completion completion);

private:
    struct RunState;
    static QCoro::Task<> run(TaskGuard<BulkDNSUpdateViewModel> self, QStringList zoneIds, QList<Zone> zones,
                             QJsonObject recordData, QString batchId, Completion completion);
    static QCoro::Task<> processZone(TaskGuard<BulkDNSUpdateViewModel> self, RunState &state, Zone zone,
                                     QJsonObject recordData);
    static QCoro::Task<bool> updateRecord(TaskGuard<BulkDNSUpdateViewModel> self, RunState &state, const Zone &zone,
                                          const DNSRecord &record, const QJsonObject &body);
};
