#pragma once

#include "models/DNSHistoryEntry.h"
#include "models/DNSRecord.h"
#include "models/Zone.h"
#include "services/DNSHistoryService.h"
#include "networking/ChangeOutcome.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The model of one zone's DNS tab: the zone's records, a loading flag and an error text; it deletes
// single records. It knows no token but the one handed in and writes no history (the tab does, and shows
// the toasts), but for a deletion pressed again that sent nothing, and "may or may not" kept on the toast
// until History settles it (StatusBarService::keepUntilSettled).
//
// Loads can overlap (Refresh during the reload after a delete): only the newest load applies its answer,
// and `isLoading` ends with it. A failed load keeps the records it had.
//
// Owned by std::shared_ptr: a running request keeps the model alive until it has applied its answer.
class DNSViewModel : public QObject, public std::enable_shared_from_this<DNSViewModel>
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    // (success, message, unsettled): message is set exactly when success is false; unsettled when the
    // deletion got no answer and its read-back failed, so it may or may not have been made.
    using DeleteCompletion = std::function<void(bool success, std::optional<QString> message, bool unsettled)>;

    static inline const QString deleteFailedText = QStringLiteral("Failed to delete DNS record");
    // Said after why a retry sent nothing: the earlier try it would repeat is still open.
    static inline const QString earlierTryText = ChangeOutcome::earlierTryText(true);
    // "The zone could not be read, so nothing was sent. <why> <earlierTryText>"
    static QString unreadRetryText(std::exception_ptr failure);
    // A retry's refusal that a failed read left unexplained: "<refusal> <earlierTryText>"
    static QString refusedRetryText(const QString &refusal);

    explicit DNSViewModel(QObject *parent = nullptr);

    const QList<DNSRecord> &dnsRecords() const { return m_dnsRecords; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }

    // Loads every record of the zone. Returns at once.
    void loadDNSRecords(const QString &zoneId, const QString &token);
    // Shows every record of the zone as another road has just read them (a create's settling read), in place
    // of reading again: it applies as a load's answer would, and a load begun before no longer does.
    void showRead(QList<DNSRecord> records);
    // Deletes one record. Returns at once; `completion` runs once on the main thread. After a success (the
    // answer read or cut after its success status) the record leaves the list at once, the completion runs,
    // then the list is reloaded from the API. A delete that got no answer of the API's own is settled by the
    // zone's records read back: deleted when the record is gone, else not deleted (still unknown when that
    // read fails). A retry of a deletion History holds as unconfirmed reads the zone first: the record gone,
    // the earlier try was made and nothing is sent; the read failing, nothing is sent either, the completion
    // does not run (there is nothing to tell as done or failed, nor to record) and the model says so itself,
    // until History settles the earlier try (unreadRetryText). A retry's DELETE refused while a read then shows
    // the record gone is the earlier try made: told as done, History's entry the only one; while that read
    // fails, the refusal tells nothing of the earlier try: said as such (refusedRetryText) the same way.
    void deleteDNSRecord(const QString &recordId, const QString &zoneId, const QString &token,
                         DeleteCompletion completion);

    // The text of a failed load: decoding failures spelled out by kind ("Type mismatch for Int. …",
    // "Value not found for …", "Missing field: content. …", "Data corrupted: …"), any other error its own
    // text (an HTTP failure without its status).
    static QString loadFailureText(std::exception_ptr error);
    static QString loadFailureText(const std::exception &error);

    // The history entries the tab writes for its changes (no batch id).
    static DNSHistoryEntry addedEntry(const Zone &zone, const DNSRecord &created);
    // `before` is the record as it was when the edit sheet opened.
    static DNSHistoryEntry editedEntry(const Zone &zone, const DNSRecord &before, const DNSRecord &after);
    static DNSHistoryEntry deletedEntry(const Zone &zone, const DNSRecord &deleted);
    // The entries of a change that may or may not have been made, kept unconfirmed until a later read of
    // the zone settles them: what was sent, and for an edit the record as it was.
    // An add keeps the ids of the zone's records of its type and name before it was sent, when read.
    static DNSHistoryEntry unconfirmedAddedEntry(const Zone &zone, const QJsonObject &sent,
                                                 const std::optional<QSet<QString>> &before);
    // An add made whose record could not be read: named as the server stores it, filled in by the next read.
    static DNSHistoryEntry unreadAddedEntry(const Zone &zone, const QJsonObject &sent,
                                            const std::optional<QSet<QString>> &before);
    static DNSHistoryEntry unconfirmedEditedEntry(const Zone &zone, const DNSRecord &before, const QJsonObject &sent);
    static DNSHistoryEntry unconfirmedDeletedEntry(const Zone &zone, const DNSRecord &record);

signals:
    void dnsRecordsChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    // Any of the above.
    void changed();

public:
    // History's unconfirmed deletion of the record, if it holds one: the earlier try of a deletion pressed
    // again, on whichever screen.
    static std::optional<QUuid> earlierDeleteUnsettled(const QString &zoneId, const QString &recordId);

private:
    void setDnsRecords(QList<DNSRecord> records);
    void setIsLoading(bool v);
    void setErrorMessage(std::optional<QString> v);

    QList<DNSRecord> m_dnsRecords;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    // Latest-wins counter of loads.
    quint64 m_loadGeneration = 0;
};
