#pragma once

#include "models/DNSHistoryEntry.h"
#include "models/DNSRecord.h"
#include "models/Zone.h"
#include "networking/ChangeOutcome.h"
#include "platform/Clock.h"
#include "viewmodels/BulkDNSRules.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class CloudflareAPIClient;

// What the three bulk DNS engines share: the loading flag, the one summary of the last run (in
// successMessage or errorMessage), the run's client and batch id, the walk over the selected zones and
// the wording of what failed in them. Every zone and every record change of a run draws from the
// request budget; while the budget makes the run wait, `rateLimitWaitUntil` says until when. A run keeps its engine alive through a std::shared_ptr, so an
// engine is made with std::make_shared; a run goes on when its sheet closes.
class BulkDNSRunViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(QString successMessage READ successMessageText NOTIFY successMessageChanged)

public:
    // (success count, error count, error lines in the order they arose). Each engine's start returns at
    // once; its completion is called once on the main thread when the run ends.
    using Completion = std::function<void(int successCount, int errorCount, QStringList errorLines)>;

    explicit BulkDNSRunViewModel(QObject *parent = nullptr);
    ~BulkDNSRunViewModel() override;

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &successMessage() const { return m_successMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    QString successMessageText() const { return m_successMessage.value_or(QString()); }
    // The token of the latest run's client; nothing before the first run.
    std::optional<QString> clientToken() const;
    // The batch id of the latest run (every history entry of a run carries it).
    QString lastBatchId() const { return m_lastBatchId; }
    // While the running run waits for the request budget: until when.
    std::optional<Clock::Instant> rateLimitWaitUntil() const { return m_waitUntil; }
    // The kind of the latest run's summary, which its colour follows: failed when a change failed or was shown
    // not made, else "may or may not" when one may or may not have been made (an earlier try left open
    // included), else done.
    ToldEnd::Kind resultKind() const { return m_resultKind; }

    // The first zone with this id, if any.
    static std::optional<Zone> findZone(const QList<Zone> &zones, const QString &id);

signals:
    void isLoadingChanged();
    void errorMessageChanged();
    void successMessageChanged();
    void rateLimitWaitChanged();

protected:
    // What a run has done so far: the changes made, the records that already held what the run would set,
    // and a line for every change not plainly done (in the order they arose), counted by how it ended.
    struct Tally
    {
        int successCount = 0;
        int alreadyCount = 0;
        int notMadeCount = 0;
        int unknownCount = 0;
        QStringList errorLines;

        int errorCount() const { return int(errorLines.size()); }
        void fail(const QString &line) { errorLines << line; }
        // A change that was not made, or may or may not have been, is counted apart from other failures.
        void failChange(const ChangeOutcome &outcome, const QString &line)
        {
            if (outcome.isUnknown())
                ++unknownCount;
            else if (outcome.kind() == ChangeOutcome::Kind::notMade)
                ++notMadeCount;
            fail(line);
        }
        // A retry that sent nothing while its earlier try may or may not have been made: counted with those.
        void leaveOpen(const QString &line)
        {
            ++unknownCount;
            fail(line);
        }
        BulkDNSRules::RunCounts counts() const
        {
            return {successCount, alreadyCount, notMadeCount, unknownCount,
                    errorCount() - notMadeCount - unknownCount};
        }
    };
    // How one change of a run ended: made, failed (a line says why), or unknown (a line says so, and the
    // change is recorded in History as unconfirmed).
    enum class ChangeEnd { made, failed, unknown };
    using ZoneStep = std::function<QCoro::Task<>(const Zone &zone)>;
    using RecordChange = std::function<QCoro::Task<bool>(const CloudflareAPIClient &client)>;

    // The synchronous start of every run: loading on, both messages cleared, a new client and a new
    // batch id, which it returns.
    QString beginRun(const QString &token);
    // Loading off, the summary in one of the two messages, then `completion` with the tally.
    void finishRun(const QString &summary, bool succeeded, const Tally &tally, const Completion &completion);

    // Every given zone in order: an id that is not in `zones` adds "Zone not found: <id>", any other
    // goes to `step`. What a step lets escape becomes an error line, and the run goes on.
    QCoro::Task<> forEachZone(QStringList zoneIds, QList<Zone> zones, Tally &tally, ZoneStep step);
    // Whether History's unconfirmed entry is an earlier try of the change a run would send to its zone.
    using EarlierTry = std::function<bool(const DNSHistoryEntry &entry)>;
    // The zone's listed records, or nothing after the line "<zone>: <error>". A listing read settles the
    // zone's unconfirmed History entries. When the read fails while an earlier try of this change in the zone is
    // unconfirmed (`earlierTry`), nothing goes out and that try stays open: the line says so and is counted as
    // may or may not, not as failed.
    QCoro::Task<std::optional<QList<DNSRecord>>> listRecords(Zone zone, Tally &tally, EarlierTry earlierTry = {});
    // One change of a listed record, counted when `change` answers true; otherwise the line
    // "<zone>: Error <doing> <name> (<type>): <error>" or "<zone>: Failed to <verb> <name> (<type>)". A
    // change that got no answer of the API's own is settled by `holds` (what the server holds of it).
    using ReadBack = std::function<std::function<QCoro::Task<std::optional<bool>>()>(const CloudflareAPIClient &client)>;
    QCoro::Task<ChangeEnd> changeRecord(Zone zone, DNSRecord record, QString verb, QString doing, RecordChange change,
                                        ReadBack holds, Tally &tally);

    // The client each request goes through; held by the request so a newer run cannot free it.
    std::shared_ptr<const CloudflareAPIClient> apiClient() const { return m_apiClient; }

    void setIsLoading(bool value);
    void setErrorMessage(std::optional<QString> message);
    void setSuccessMessage(std::optional<QString> message);

private:
    // Waits for the budget's turn, saying so while it waits; false once the app quits (send nothing more).
    QCoro::Task<bool> budgetTurn();
    void setRateLimitWaitUntil(std::optional<Clock::Instant> until);

    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_successMessage;
    std::shared_ptr<CloudflareAPIClient> m_apiClient;
    QString m_lastBatchId;
    std::optional<Clock::Instant> m_waitUntil;
    ToldEnd::Kind m_resultKind = ToldEnd::Kind::done;
};
