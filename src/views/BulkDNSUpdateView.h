#pragma once

#include "views/BulkDNSSheet.h"

#include "viewmodels/BulkDNSRules.h"
#include "viewmodels/BulkDNSUpdateViewModel.h"

class QCheckBox;

// The "Add Bulk DNS" sheet: one record, described once, created or updated in every selected zone.
class BulkDNSUpdateView : public BulkDNSSheet
{
    Q_OBJECT
public:
    BulkDNSUpdateView(QStringList selectedZoneIds, QList<Zone> allZones, std::function<void()> onComplete,
                      QWidget *parent = nullptr);

    std::shared_ptr<BulkDNSUpdateViewModel> viewModel() const { return m_viewModel; }

    // The form as typed, and the dictionary the run sends.
    BulkDNSRules::FormValues formValues() const;
    void setFormValues(const BulkDNSRules::FormValues &values);
    QJsonObject recordData() const { return BulkDNSRules::createRecordData(formValues()); }

    // The primary action ("Create DNS Records").
    void createDNSRecords();

    QWidget *priorityRow() const { return m_priorityRow; }

protected:
    void refreshPrimary() override;

private:
    std::shared_ptr<BulkDNSUpdateViewModel> m_viewModel;
    QLineEdit *m_name = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_content = nullptr;
    QLineEdit *m_ttl = nullptr;
    QCheckBox *m_proxied = nullptr;
    QLineEdit *m_priority = nullptr;
    QLineEdit *m_comment = nullptr;
    QWidget *m_priorityRow = nullptr;
};
