#include "viewmodels/BulkDNSRunViewModel.h"

#include "models/HiddenCharacters.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "networking/RequestBudget.h"
#include "services/DNSHistoryService.h"
#include "services/StatusBarService.h"
#include "services/ZoneRecordsRead.h"
#include "viewmodels/NotifyingSetter.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>

BulkDNSRunViewModel::BulkDNSRunViewModel(QObject *parent) : QObject(parent) {}

BulkDNSRunViewModel::~BulkDNSRunViewModel() = default;

std::optional<QString> BulkDNSRunViewModel::clientToken() const
{
    if (!m_apiClient)
        return std::nullopt;
    return m_apiClient->token();
}

std::optional<Zone> BulkDNSRunViewModel::findZone(const QList<Zone> &zones, const QString &id)
{
    for (const Zone &zone : zones) {
        if (zone.id == id)
            return zone;
    }
    return std::nullopt;
}

QString BulkDNSRunViewModel::beginRun(const QString &token)
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    setSuccessMessage(std::nullopt);
    m_apiClient = std::make_shared<CloudflareAPIClient>(token);
    m_lastBatchId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return m_lastBatchId;
}

void BulkDNSRunViewModel::finishRun(const QString &summary, bool succeeded, const Tally &tally,
                                    const Completion &completion)
{
    setIsLoading(false);
    const BulkDNSRules::RunCounts counts = tally.counts();
    m_resultKind = succeeded ? ToldEnd::Kind::done
                             : ChangeOutcome::summaryKind(counts.failed + counts.notMade, counts.unknown);
    if (succeeded)
        setSuccessMessage(summary);
    else
        setErrorMessage(summary);
    if (completion)
        completion(tally.successCount, tally.errorCount(), tally.errorLines);
    // The result just shown says some changes may or may not have been made: it stays until History settles
    // them (the run recorded each as unconfirmed under its batch id).
    if (tally.unknownCount > 0) {
        QSet<QUuid> waiting;
        for (const DNSHistoryEntry &entry : DNSHistoryService::shared().entries(m_lastBatchId))
            if (entry.unconfirmed)
                waiting.insert(entry.id);
        if (!waiting.isEmpty())
            StatusBarService::shared().keepUntilSettled(waiting);
    }
}

QCoro::Task<bool> BulkDNSRunViewModel::budgetTurn()
{
    // A run goes on when its sheet closes, so only the app's quit ends the wait; the model may be gone by
    // its end.
    QPointer<BulkDNSRunViewModel> self(this);
    // Named, not a temporary inside the co_await: the compiler mishandles those.
    const std::function<void(std::optional<Clock::Instant>)> waiting = [self](std::optional<Clock::Instant> until) {
        if (self)
            self->setRateLimitWaitUntil(until);
    };
    co_return co_await RequestBudget::shared().fanOutTurn({}, waiting);
}

QCoro::Task<> BulkDNSRunViewModel::forEachZone(QStringList zoneIds, QList<Zone> zones, Tally &tally, ZoneStep step)
{
    for (const QString &zoneId : zoneIds) {
        const std::optional<Zone> zone = findZone(zones, zoneId);
        if (!zone) {
            tally.fail(QStringLiteral("Zone not found: ") + zoneId);
            continue;
        }
        // A run across many zones is a fan-out: it keeps to the budget shared with every screen.
        if (!co_await budgetTurn())
            co_return; // the app quits: nothing more goes out
        try {
            co_await step(*zone);
        } catch (...) {
            // A step words its own failures; this only keeps the run going.
            tally.fail(errorMessageWithStatus(std::current_exception()));
        }
    }
}

QCoro::Task<std::optional<QList<DNSRecord>>> BulkDNSRunViewModel::listRecords(Zone zone, Tally &tally,
                                                                             EarlierTry earlierTry)
{
    if (!co_await budgetTurn())
        co_return std::nullopt;
    const auto client = apiClient();
    ZoneRecordsRead read = co_await readZoneRecords(*client, zone.id);
    if (read)
        co_return std::move(read.records);
    const auto entries = DNSHistoryService::shared().unconfirmedEntries(zone.id);
    if (earlierTry && std::any_of(entries.begin(), entries.end(), earlierTry))
        // Unread, a record there could not be told from the earlier try made: nothing goes out, and the
        // earlier try stays History's to settle.
        tally.leaveOpen(shownName(zone.name) + QStringLiteral(": ")
                        + ChangeOutcome::unreadRetryText(read.failure, true));
    else
        tally.fail(shownName(zone.name) + QStringLiteral(": ") + errorMessageWithStatus(read.failure));
    co_return std::nullopt;
}

QCoro::Task<BulkDNSRunViewModel::ChangeEnd> BulkDNSRunViewModel::changeRecord(Zone zone, DNSRecord record, QString verb,
                                                                             QString doing, RecordChange change,
                                                                             ReadBack holds, Tally &tally)
{
    const QString what = shownName(record.name) + QStringLiteral(" (") + record.type + QLatin1Char(')');
    if (!co_await budgetTurn())
        co_return ChangeEnd::failed;
    const auto client = apiClient();
    const auto settled = co_await settleChange(change(*client));
    const ChangeOutcome::ReadBack readBack = holds ? holds(*client) : ChangeOutcome::ReadBack();
    const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(settled.outcome, readBack);
    if (!outcome.wasMade()) {
        tally.failChange(outcome, shownName(zone.name) + QStringLiteral(": Error ") + doing + QLatin1Char(' ') + what
                                      + QStringLiteral(": ") + outcome.failureTextKeptInHistory());
        co_return outcome.isUnknown() ? ChangeEnd::unknown : ChangeEnd::failed;
    }
    // Made with its answer lost counts as done.
    if (settled.answer && !*settled.answer) {
        tally.fail(shownName(zone.name) + QStringLiteral(": Failed to ") + verb + QLatin1Char(' ') + what);
        co_return ChangeEnd::failed;
    }
    ++tally.successCount;
    co_return ChangeEnd::made;
}

void BulkDNSRunViewModel::setIsLoading(bool value)
{
    if (!value)
        setRateLimitWaitUntil(std::nullopt);
    setNotifying(this, m_isLoading, value, &BulkDNSRunViewModel::isLoadingChanged);
}

void BulkDNSRunViewModel::setRateLimitWaitUntil(std::optional<Clock::Instant> until)
{
    setNotifying(this, m_waitUntil, std::move(until), &BulkDNSRunViewModel::rateLimitWaitChanged);
}

void BulkDNSRunViewModel::setErrorMessage(std::optional<QString> message)
{
    setNotifying(this, m_errorMessage, std::move(message), &BulkDNSRunViewModel::errorMessageChanged);
}

void BulkDNSRunViewModel::setSuccessMessage(std::optional<QString> message)
{
    setNotifying(this, m_successMessage, std::move(message), &BulkDNSRunViewModel::successMessageChanged);
}
