#pragma once

#include "models/DNSRecord.h"
#include "viewmodels/DNSRecordFormViewModel.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

// The request behind the "Add DNS Record" sheet: creates one record. Owned by std::shared_ptr: a running
// request keeps the model (and its completion) alive after the sheet is gone, so the follow-ups of a
// create still run.
class DNSAddViewModel : public DNSRecordFormViewModel, public std::enable_shared_from_this<DNSAddViewModel>
{
    Q_OBJECT
public:
    // (success, created record, failure text): the record on success, the text otherwise.
    using Completion = std::function<void(bool success, std::optional<DNSRecord> record, std::optional<QString> error)>;

    explicit DNSAddViewModel(QObject *parent = nullptr);

    // Sends the record dictionary. Returns at once; `completion` runs once on the main thread.
    void createDNSRecord(const QString &zoneId, const QString &token, const QJsonObject &recordData,
                         Completion completion);

    // The record a create sent, for when the server made it but its answer could not be read: no id.
    static DNSRecord sentRecord(const QJsonObject &recordData);
};
