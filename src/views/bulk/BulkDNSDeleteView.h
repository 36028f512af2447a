#pragma once

#include "views/bulk/BulkDNSSheet.h"

#include "viewmodels/BulkDNSDeleteViewModel.h"

// The "Delete Bulk DNS" sheet: deletes the records matching a name pattern, a type or both in every
// selected zone. Its destructive button starts the run at once, below the sheet's own warning.
class BulkDNSDeleteView : public BulkDNSSheet
{
    Q_OBJECT
public:
    BulkDNSDeleteView(QStringList selectedZoneIds, QList<Zone> allZones, std::function<void()> onComplete,
                      QWidget *parent = nullptr);

    std::shared_ptr<BulkDNSDeleteViewModel> viewModel() const { return m_viewModel; }

    QString recordName() const;
    void setRecordName(const QString &name);
    // Empty: "All Types".
    QString recordType() const;
    void setRecordType(const QString &type);

    // The primary action ("Delete DNS Records").
    void deleteDNSRecords();

protected:
    void refreshPrimary() override;

private:
    std::shared_ptr<BulkDNSDeleteViewModel> m_viewModel;
    QLineEdit *m_name = nullptr;
    QComboBox *m_type = nullptr;
};
