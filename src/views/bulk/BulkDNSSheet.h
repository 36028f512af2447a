#pragma once

#include "models/Zone.h"
#include "networking/ChangeOutcome.h"
#include "viewmodels/BulkDNSRules.h"
#include "views/components/ModalSheet.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class BulkDNSRunViewModel;
class KitLabel;
class ModalFooterButtons;
class OutcomeListView;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLineEdit;
class WaitCountdown;
class QVBoxLayout;
class RoundedPanel;

// What the three bulk DNS sheets share: the selection they were opened with, the frame and footer,
// the labelled form rows (with the record rows of the create and update sheets), and the reporting of a run (summary toasts, the detailed toast of the error
// lines, and onComplete 2 s after a success, which still follows when the sheet is gone by then).
class BulkDNSSheet : public ModalSheet
{
    Q_OBJECT
public:
    BulkDNSSheet(QStringList selectedZoneIds, QList<Zone> allZones, std::function<void()> onComplete,
                 QWidget *parent = nullptr);

    // The entries of allZones whose id is selected, in the order of allZones.
    const QList<Zone> &selectedZones() const { return m_selectedZones; }
    static QList<Zone> selectedZonesOf(const QStringList &selectedZoneIds, const QList<Zone> &allZones);

    ModalFooterButtons *footerButtons() const { return m_footer; }
    // The zone names listed under the selection's count.
    QStringList listedZoneNames() const;
    // The run's wait for the request budget as shown; empty when hidden.
    QString waitingText() const;
    // The last run's failures as listed under the form; empty when it had none.
    QString failuresText() const;
    // The list of failed zones the sheet shows, while it shows one.
    OutcomeListView *failureList() const { return m_failureList; }
    // The wait between the success toast and onComplete (2 s; tests shorten it).
    void setCompletionDelay(std::chrono::milliseconds delay) { *m_completionDelay = delay; }

    // The form's texts for the example placeholders and hints.
    static QString exampleDomain() { return QStringLiteral("example.com"); }
    static QString exampleAddress() { return QStringLiteral("192.0.2.1"); }
    // The Content field's placeholder for a record type.
    static QString contentPlaceholder(const QString &type);
    static QStringList recordTypes();

protected:
    // Call once the subclass has its model: frame, footer and the run reactions.
    void buildFrame(const QString &title, QWidget *content, const QString &primaryTitle, const QString &primaryIcon,
                    bool destructive, std::shared_ptr<BulkDNSRunViewModel> model);
    // `summaryFallback`: what the detailed toast opens with when the model has no errorMessage;
    // empty means no detailed toast then.
    // The failures are listed in the sheet too while it is open.
    std::function<void(int, int, QStringList)> makeCompletion(const QString &summaryFallback);
    // The token for a run, or nothing after the "Failed to load API token" toast.
    static std::optional<QString> tokenOrToast();
    static void toastError(const QString &text);

    // The sheet's column, 24 between its parts; `content` is the widget that holds it.
    static QVBoxLayout *contentColumn(QWidget **content);
    // The primary colour at 10 %.
    static QColor primaryTint();
    // The information box with "Selected Zones: <count>" and the zones' names over `description`.
    QWidget *selectionInfo(const QColor &fill, const QFont &countFont, const QString &description,
                           const QFont &descriptionFont, QVBoxLayout **layoutOut = nullptr) const;
    // The information box on top of each sheet.
    static QWidget *infoBox(const QColor &fill, const QString &countText, const QFont &countFont,
                            const QString &description, const QFont &descriptionFont, QVBoxLayout **layoutOut = nullptr);
    // A labelled row: label 110 wide, then the control (with its hint below it), then a spacer.
    static QWidget *formRow(const QString &label, QWidget *control, const QString &hint = {}, bool alignTop = false);
    static QLineEdit *textField(const QString &placeholder);
    static QComboBox *typePicker(const QStringList &options, const QStringList &values);
    // "All Types" (value empty), then every type.
    static QComboBox *searchTypePicker();

    // The record rows of the create and update sheets: name, type, content (each with the "@" hint
    // under name and content), TTL, proxied (shown for the proxiable types), priority (shown for MX and
    // SRV) and comment.
    struct RecordFields
    {
        QLineEdit *name = nullptr;
        QComboBox *type = nullptr;
        QLineEdit *content = nullptr;
        QLineEdit *ttl = nullptr;
        QCheckBox *proxied = nullptr;
        QLineEdit *priority = nullptr;
        QLineEdit *comment = nullptr;
        QWidget *priorityRow = nullptr;
        QWidget *proxiedRow = nullptr;

        BulkDNSRules::FormValues values() const;
        void setValues(const BulkDNSRules::FormValues &values);
    };
    static RecordFields addRecordFields(QBoxLayout *layout);
    // After buildFrame: changes of the content, the type and `required` refresh the primary button.
    void watchRecordFields(const RecordFields &fields, QLineEdit *required);
    // Primary disabled while `required` or the content is empty; the priority and proxied rows follow
    // the type.
    void refreshRecordFields(const RecordFields &fields, QLineEdit *required);

    virtual void refreshPrimary() = 0;

    QStringList m_selectedZoneIds;
    QList<Zone> m_allZones;
    QList<Zone> m_selectedZones;
    std::function<void()> m_onComplete;
    ModalFooterButtons *m_footer = nullptr;

private:
    void refreshWaiting();
    // The run's lines, on a panel in the colour of its summary's kind.
    void showFailures(const QString &failures, ToldEnd::Kind kind);
    // Rows of failures shown at once; more scroll.
    static constexpr int failureRows = 6;

    std::shared_ptr<BulkDNSRunViewModel> m_model;
    KitLabel *m_waiting = nullptr;
    RoundedPanel *m_failures = nullptr;
    KitLabel *m_failuresText = nullptr;
    // The failed zones, one a line, in the result list every other result uses.
    OutcomeListView *m_failureList = nullptr;
    QString m_failuresWhole;
    WaitCountdown *m_waitTick = nullptr;
    // Shared with the run's reactions, which outlive the sheet.
    std::shared_ptr<std::chrono::milliseconds> m_completionDelay = std::make_shared<std::chrono::milliseconds>(std::chrono::seconds(2));
};
