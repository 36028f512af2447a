#pragma once

#include "models/DNSRecord.h"
#include "viewmodels/DNSEditViewModel.h"
#include "views/zone/DNSRecordSheet.h"

#include <QString>

#include <functional>
#include <memory>

// The "Edit DNS Record" sheet: edits one record of one zone (its type is shown, not changed) and sends
// the values as a partial update. On success it shows a toast and, 1.5 s later, hands the updated record
// (built from the record it was opened with and the values it sent) to `onUpdate` and closes. That
// follow-up runs even when the sheet was closed or destroyed meanwhile. It writes no history.
//
// Any screen can present it:
//     auto *sheet = new DNSEditView(record, zoneId, [](const DNSRecord &updated) { ... }, parentWidget);
//     sheet->setAttribute(Qt::WA_DeleteOnClose);
//     sheet->open();
// `onUpdate` may run after the presenter is gone: capture a QPointer to it, not `this`.
class DNSEditView : public DNSRecordSheet
{
    Q_OBJECT
public:
    using OnUpdate = std::function<void(const DNSRecord &updated)>;

    DNSEditView(const DNSRecord &record, QString zoneId, OnUpdate onUpdate, QWidget *parent = nullptr);
    DNSEditView(const DNSRecord &record, QString zoneId, OnUpdate onUpdate, std::shared_ptr<DNSEditViewModel> viewModel,
                QWidget *parent = nullptr);

    std::shared_ptr<DNSEditViewModel> viewModel() const { return m_viewModel; }
    const DNSRecord &record() const { return m_record; }
    QString zoneId() const { return m_zoneId; }

    // The Save action.
    void saveRecord() { save(); }

    FormField *nameField() const { return m_nameField; }
    FormField *contentField() const { return m_contentField; }

protected:
    void send(const QString &token, const DNSRecordRules::FormValues &values) override;
    void noteMissingToken() override;

private:
    DNSRecord m_record;
    QString m_zoneId;
    OnUpdate m_onUpdate;
    std::shared_ptr<DNSEditViewModel> m_viewModel;
};
