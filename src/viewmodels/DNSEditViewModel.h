#pragma once

#include "models/DNSRecord.h"
#include "networking/ChangeOutcome.h"
#include "viewmodels/DNSRecordFormViewModel.h"
#include "viewmodels/DNSRecordRules.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

// The request behind the "Edit DNS Record" sheet: a partial update of one record. Owned by
// std::shared_ptr: a running request keeps the model (and its completion) alive after the sheet is gone,
// so the follow-ups of a save still run.
class DNSEditViewModel : public DNSRecordFormViewModel, public std::enable_shared_from_this<DNSEditViewModel>
{
    Q_OBJECT
public:
    using Completion = std::function<void(bool success, std::optional<ToldEnd> error)>;

    static inline const QString updateFailedText = QStringLiteral("Failed to update DNS record");

    explicit DNSEditViewModel(QObject *parent = nullptr);

    // Sends the update dictionary. Returns at once; `completion` runs once on the main thread.
    // A success is the answer read or cut after its success status. A save that got no answer of the API's
    // own is settled by the zone's records read back: saved when `record` (as it was before) holds every
    // field sent (its name qualified by `zoneName`), not saved when it still holds what it held of them,
    // else (or when that read fails) still unknown.
    void updateDNSRecord(const DNSRecord &record, const QString &zoneId, const QString &token,
                         const QJsonObject &updateData, Completion completion, QString zoneName = {});

    // The record as it is after a successful save of `values` (the API answers only with success):
    // id, type, proxiable, locked, zone, dates and tags from `original`; name and content as typed; the
    // TTL as read (automatic, 1, for a proxied record, as the server stores it); the priority as read for MX and SRV, else unchanged; proxied as sent for proxiable
    // types, else unchanged; the comment as typed, absent when empty; an SRV's or CAA's data as read
    // from the content.
    static DNSRecord updatedRecord(const DNSRecord &original, const DNSRecordRules::FormValues &values);
    // The form's starting values for `record`: TTL "1" without one, empty priority and comment without one
    // (an SRV's priority may come from its data).
    static DNSRecordRules::FormValues initialValues(const DNSRecord &record);

private:
    // What this sheet's last edit sent when it may or may not have been made: a retry of it reads first.
    std::optional<QJsonObject> m_sentUnsettled;
};
