#pragma once

#include "models/DNSRecord.h"
#include "viewmodels/DNSAddViewModel.h"
#include "views/zone/DNSRecordSheet.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The "Add DNS Record" sheet of a zone's DNS tab. It sends the typed record; on success it shows a toast
// and, 1.5 s later, hands the created record to `onRecordCreated` and closes. That follow-up runs even
// when the sheet was closed or destroyed meanwhile (it never touches a destroyed sheet). A failure is
// announced and its text cleared, so the same failure is announced again next time.
class DNSAddView : public DNSRecordSheet
{
    Q_OBJECT
public:
    // The text inputs that take the keyboard focus, in this order.
    enum class Field { name, content, ttl, priority, comment };

    using OnRecordCreated = std::function<void(const DNSRecord &record)>;

    // Said of a create made whose record could not be read back.
    static constexpr const char *createdUnreadText =
        "DNS record created, but it could not be read back. History fills it in at the next read of the zone.";

    DNSAddView(QString zoneId, QString zoneName, OnRecordCreated onRecordCreated, QWidget *parent = nullptr);
    DNSAddView(QString zoneId, QString zoneName, OnRecordCreated onRecordCreated,
               std::shared_ptr<DNSAddViewModel> viewModel, QWidget *parent = nullptr);

    std::shared_ptr<DNSAddViewModel> viewModel() const { return m_viewModel; }
    QString zoneId() const { return m_zoneId; }
    QString zoneName() const { return m_zoneName; }
    // The ids of the records the zone is known to hold: a create whose connection failed before any answer
    // is handed to `onRecordCreated` when the records read again hold a new one exactly as sent.
    void setKnownRecords(QList<DNSRecord> records) { m_knownRecords = std::move(records); }

    // The Create action.
    void createRecord() { save(); }

    QString type() const { return currentType(); }
    void setType(const QString &type);

    QLineEdit *nameField() const { return m_nameEdit; }
    QComboBox *typePicker() const { return m_typePicker; }
    QLineEdit *contentField() const { return m_contentEdit; }

    // Time before the error text is cleared (0.1 s).
    void setErrorClearDelay(std::chrono::milliseconds delay) { m_errorClearDelay = delay; }

protected:
    void send(const QString &token, const DNSRecordRules::FormValues &values) override;

private:
    QString m_zoneId;
    QString m_zoneName;
    OnRecordCreated m_onRecordCreated;
    std::optional<QList<DNSRecord>> m_knownRecords;
    std::shared_ptr<DNSAddViewModel> m_viewModel;
    std::chrono::milliseconds m_errorClearDelay{100};
};
