#pragma once

#include "views/bulk/BulkDNSSheet.h"

#include "viewmodels/BulkDNSUpdateRecordsViewModel.h"

// The "Update Bulk DNS" sheet: finds the records matching a search name (and type) in every selected
// zone and gives them all the same new values.
class BulkDNSUpdateRecordsView : public BulkDNSSheet
{
    Q_OBJECT
public:
    BulkDNSUpdateRecordsView(QStringList selectedZoneIds, QList<Zone> allZones, std::function<void()> onComplete,
                             QWidget *parent = nullptr);

    std::shared_ptr<BulkDNSUpdateRecordsViewModel> viewModel() const { return m_viewModel; }

    QString searchName() const;
    void setSearchName(const QString &name);
    // Empty: "All Types".
    QString searchType() const;
    void setSearchType(const QString &type);
    BulkDNSRules::FormValues formValues() const { return m_fields.values(); }
    void setFormValues(const BulkDNSRules::FormValues &values) { m_fields.setValues(values); }
    QJsonObject updateData() const { return BulkDNSRules::updateRecordData(formValues()); }

    // The primary action ("Update DNS Records").
    void updateDNSRecords();

protected:
    void refreshPrimary() override;

private:
    std::shared_ptr<BulkDNSUpdateRecordsViewModel> m_viewModel;
    QLineEdit *m_searchName = nullptr;
    QComboBox *m_searchType = nullptr;
    RecordFields m_fields;
};
