#pragma once

#include "networking/ChangeOutcome.h"
#include "services/StatusBarService.h"
#include "viewmodels/DNSRecordRules.h"
#include "views/components/ModalSheet.h"

#include <QFont>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DNSRecordFormViewModel;
class FormField;
class ModalFooterButtons;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class RecordSwitch;
class SheetLoadingOverlay;

// The one record form behind the "Add DNS Record" and "Edit DNS Record" sheets. What differs between
// the two is data (`Setup`): the texts, the values the fields start with, whether the type can be
// chosen, and the look of the fields; and what Save sends (`send`). The proxied and priority rows
// follow the type; SRV and CAA go out as data read from the content. The sheet cannot be closed (close
// control, Cancel, Escape) while its request runs; Return in a field submits nothing.
class DNSRecordSheet : public ModalSheet
{
    Q_OBJECT
public:
    struct Look
    {
        QFont font;             // labels, fields, type and comment
        bool outlinedTextRows;  // name and content as fixed-outline FormFields, else fields with a focus ring
        int commentHeight;
        bool commentFocusRing;
        int cornerRadius;       // of the comment box
    };

    struct Texts
    {
        QString objectName;
        QString title;
        QString saveTitle;
        QString busyText;
        QString namePlaceholder;
        QString contentPlaceholder;
    };

    struct Setup
    {
        Texts texts;
        DNSRecordRules::FormValues initial;
        bool typeEditable = false;       // a picker of the offered types, else the type as text
        bool needsNameAndContent = false; // Save stays disabled, and sends nothing, while either is empty
        Look look;
    };

    // Save and the primary button.
    void save();
    // Cancel and the close control.
    void cancel();

    // What the form holds now.
    DNSRecordRules::FormValues values() const;

    QLineEdit *ttlField() const { return m_ttl; }
    RecordSwitch *proxiedSwitch() const { return m_proxied; }
    QLineEdit *priorityField() const { return m_priority; }
    bool isPriorityMissing() const;
    // An SRV or CAA content that does not read into the record's data.
    bool isContentUnreadable() const;
    QLabel *contentHint() const { return m_contentHint; }
    QPlainTextEdit *commentEditor() const { return m_comment; }
    ModalFooterButtons *footerButtons() const { return m_footer; }
    bool isProxiedRowShown() const;
    bool isPriorityRowShown() const;
    bool isLoadingOverlayShown() const;
    // The last failure, shown on the sheet until it is pressed again or closed; empty when none is.
    QString failureNote() const;

    // Time between a success and the hand-over (1.5 s).
    void setFollowUpDelay(std::chrono::milliseconds delay) { m_followUpDelay = delay; }

protected:
    DNSRecordSheet(Setup setup, std::shared_ptr<DNSRecordFormViewModel> viewModel, QWidget *parent);

    // Sends the values; called by save() once the form may be sent and a token is at hand.
    virtual void send(const QString &token, const DNSRecordRules::FormValues &values) = 0;
    // Called by save() when no token is at hand, before the toast.
    virtual void noteMissingToken() {}

    // The outcome of a request: on success a toast, then after the follow-up delay `handOver` and the
    // sheet closes. The follow-up runs even when the sheet is gone by then (it never touches a destroyed
    // sheet). Otherwise the toast (`fallback`, a failure, when the request told nothing), and the same text on
    // the sheet until it is pressed again or closed, both in the colour of its kind.
    std::function<void(bool success, std::optional<ToldEnd> error, std::function<void()> handOver)>
    outcome(const QString &successText, const QString &fallback, StatusBarType successType = StatusBarType::success);

    QString currentType() const;
    void refreshTypeRows();

    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_contentEdit = nullptr;
    FormField *m_nameField = nullptr;    // with outlinedTextRows
    FormField *m_contentField = nullptr; // with outlinedTextRows
    QComboBox *m_typePicker = nullptr;   // with typeEditable

private:
    void build();
    void refreshState();

    Setup m_setup;
    std::shared_ptr<DNSRecordFormViewModel> m_requests;
    std::chrono::milliseconds m_followUpDelay{1500};

    QLineEdit *m_ttl = nullptr;
    RecordSwitch *m_proxied = nullptr;
    QLineEdit *m_priority = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    QWidget *m_proxiedRow = nullptr;
    QWidget *m_priorityRow = nullptr;
    QLabel *m_priorityHint = nullptr;
    QLabel *m_contentHint = nullptr;
    QLabel *m_failureNote = nullptr;
    QString m_lastFailure; // as told; the note breaks its long runs to fit
    ModalFooterButtons *m_footer = nullptr;
    SheetLoadingOverlay *m_overlay = nullptr;
};
