#pragma once

#include "views/bulk/BulkDNSSheet.h"

#include "viewmodels/BulkDNSUpdateViewModel.h"

// The "Add Bulk DNS" sheet: one record, described once, created or updated in every selected zone.
class BulkDNSUpdateView : public BulkDNSSheet
{
    Q_OBJECT
public:
    BulkDNSUpdateView(QStringList selectedZoneIds, QList<Zone> allZones, std::function<void()> onComplete,
                      QWidget *parent = nullptr);

    std::shared_ptr<BulkDNSUpdateViewModel> viewModel() const { return m_viewModel; }

    // The form as typed, and the dictionary the run sends.
    BulkDNSRules::FormValues formValues() const { return m_fields.values(); }
    void setFormValues(const BulkDNSRules::FormValues &values) { m_fields.setValues(values); }
    QJsonObject recordData() const { return BulkDNSRules::createRecordData(formValues()); }

    // The primary action ("Create DNS Records").
    void createDNSRecords();

    QWidget *priorityRow() const { return m_fields.priorityRow; }
    QWidget *proxiedRow() const { return m_fields.proxiedRow; }

protected:
    void refreshPrimary() override;

private:
    std::shared_ptr<BulkDNSUpdateViewModel> m_viewModel;
    RecordFields m_fields;
};
