#pragma once

#include "models/DNSRecord.h"
#include "viewmodels/DNSAddViewModel.h"
#include "viewmodels/DNSRecordRules.h"
#include "views/components/ModalSheet.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class ModalFooterButtons;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class RecordSwitch;
class SheetLoadingOverlay;

// The "Add DNS Record" sheet of a zone's DNS tab. It sends the typed record; on success it shows a toast
// and, 1.5 s later, hands the created record to `onRecordCreated` and closes. That follow-up runs even
// when the sheet was closed or destroyed meanwhile (it never touches a destroyed sheet). The sheet cannot
// be closed (close control, Cancel, Escape) while its request runs; Return in a field submits nothing.
class DNSAddView : public ModalSheet
{
    Q_OBJECT
public:
    // The text inputs that take the keyboard focus, in this order.
    enum class Field { name, content, ttl, priority, comment };

    using OnRecordCreated = std::function<void(const DNSRecord &record)>;

    DNSAddView(QString zoneId, QString zoneName, OnRecordCreated onRecordCreated, QWidget *parent = nullptr);
    DNSAddView(QString zoneId, QString zoneName, OnRecordCreated onRecordCreated,
               std::shared_ptr<DNSAddViewModel> viewModel, QWidget *parent = nullptr);

    std::shared_ptr<DNSAddViewModel> viewModel() const { return m_viewModel; }
    QString zoneId() const { return m_zoneId; }
    QString zoneName() const { return m_zoneName; }

    // The Create action.
    void createRecord();
    // Cancel and the close control.
    void cancel();

    // What the form holds now.
    DNSRecordRules::FormValues values() const;
    QString type() const;
    void setType(const QString &type);

    QLineEdit *nameField() const { return m_name; }
    QComboBox *typePicker() const { return m_type; }
    QLineEdit *contentField() const { return m_content; }
    QLineEdit *ttlField() const { return m_ttl; }
    RecordSwitch *proxiedSwitch() const { return m_proxied; }
    QLineEdit *priorityField() const { return m_priority; }
    QPlainTextEdit *commentEditor() const { return m_comment; }
    ModalFooterButtons *footerButtons() const { return m_footer; }
    bool isProxiedRowShown() const;
    bool isPriorityRowShown() const;
    bool isLoadingOverlayShown() const;

    // Time between a success and the hand-over (1.5 s) and before the error text is cleared (0.1 s).
    void setFollowUpDelay(std::chrono::milliseconds delay) { m_followUpDelay = delay; }
    void setErrorClearDelay(std::chrono::milliseconds delay) { m_errorClearDelay = delay; }

private:
    void build();
    void refreshState();
    void refreshTypeRows();

    QString m_zoneId;
    QString m_zoneName;
    OnRecordCreated m_onRecordCreated;
    std::shared_ptr<DNSAddViewModel> m_viewModel;
    std::chrono::milliseconds m_followUpDelay{1500};
    std::chrono::milliseconds m_errorClearDelay{100};

    QLineEdit *m_name = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_content = nullptr;
    QLineEdit *m_ttl = nullptr;
    RecordSwitch *m_proxied = nullptr;
    QLineEdit *m_priority = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    QWidget *m_proxiedRow = nullptr;
    QWidget *m_priorityRow = nullptr;
    ModalFooterButtons *m_footer = nullptr;
    SheetLoadingOverlay *m_overlay = nullptr;
};
