#pragma once

#include "views/BulkDNSSheet.h"

#include "viewmodels/BulkDNSRules.h"
#include "viewmodels/BulkDNSUpdateRecordsViewModel.h"

class QCheckBox;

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
    BulkDNSRules::FormValues formValues() const;
    void setFormValues(const BulkDNSRules::FormValues &values);
    QJsonObject updateData() const { return BulkDNSRules::updateRecordData(formValues()); }

    // The primary action ("Update DNS Records").
    void updateDNSRecords();

protected:
    void refreshPrimary() override;

private:
    std::shared_ptr<BulkDNSUpdateRecordsViewModel> m_viewModel;
    QLineEdit *m_searchName = nullptr;
    QComboBox *m_searchType = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_content = nullptr;
    QLineEdit *m_ttl = nullptr;
    QCheckBox *m_proxied = nullptr;
    QLineEdit *m_priority = nullptr;
    QLineEdit *m_comment = nullptr;
    QWidget *m_priorityRow = nullptr;
};
