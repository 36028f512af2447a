#pragma once

#include "models/DNSRecord.h"
#include "viewmodels/DNSEditViewModel.h"
#include "viewmodels/DNSRecordRules.h"
#include "views/components/ModalSheet.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class FormField;
class ModalFooterButtons;
class QLineEdit;
class QPlainTextEdit;
class RecordSwitch;
class SheetLoadingOverlay;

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
class DNSEditView : public ModalSheet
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
    void saveRecord();
    // Cancel and the close control.
    void cancel();

    DNSRecordRules::FormValues values() const;

    FormField *nameField() const { return m_name; }
    FormField *contentField() const { return m_content; }
    QLineEdit *ttlField() const { return m_ttl; }
    RecordSwitch *proxiedSwitch() const { return m_proxied; }
    QLineEdit *priorityField() const { return m_priority; }
    QPlainTextEdit *commentEditor() const { return m_comment; }
    ModalFooterButtons *footerButtons() const { return m_footer; }
    bool isProxiedRowShown() const { return m_proxied != nullptr; }
    bool isPriorityRowShown() const { return m_priority != nullptr; }
    bool isLoadingOverlayShown() const;

    // Time between a success and the hand-over (1.5 s).
    void setFollowUpDelay(std::chrono::milliseconds delay) { m_followUpDelay = delay; }

private:
    void build();
    void refreshState();

    DNSRecord m_record;
    QString m_zoneId;
    OnUpdate m_onUpdate;
    std::shared_ptr<DNSEditViewModel> m_viewModel;
    std::chrono::milliseconds m_followUpDelay{1500};
    // Values of rows the record's type does not show (kept as the record had them).
    DNSRecordRules::FormValues m_initial;

    FormField *m_name = nullptr;
    FormField *m_content = nullptr;
    QLineEdit *m_ttl = nullptr;
    RecordSwitch *m_proxied = nullptr;
    QLineEdit *m_priority = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    ModalFooterButtons *m_footer = nullptr;
    SheetLoadingOverlay *m_overlay = nullptr;
};
