#include "services/HistorySettler.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "platform/Cancellation.h"
#include "services/DNSHistoryService.h"
#include "services/KeychainService.h"
#include "services/ZoneReach.h"
#include "services/ZoneRecordsRead.h"

#include "networking/ChangeOutcome.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

HistorySettler::HistorySettler(QObject *parent) : QObject(parent), m_history(&DNSHistoryService::shared())
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const Due now = due(RequestBudget::shared().clock().monotonic());
        if (now.zones.isEmpty()) {
            arm(); // a step of a long wait, or a clock that did not move as far as the timer
            return;
        }
        m_reading = true;
        readDueZones(QPointer<HistorySettler>(this), m_stop);
    });
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &HistorySettler::stop);
}

HistorySettler::~HistorySettler()
{
    stop();
}

void HistorySettler::start()
{
    if (m_started)
        return;
    m_started = true;
    m_stop = Cancellation::make();
    // Any change of History may bring an entry that waits, or settle one that did.
    connect(m_history, &DNSHistoryService::entriesChanged, this, &HistorySettler::arm);
    arm();
}

void HistorySettler::stop()
{
    m_timer.stop();
    disconnect(m_history, nullptr, this, nullptr);
    if (m_stop)
        m_stop->cancel();
}

QString HistorySettler::zoneName(const QString &zoneId) const
{
    for (const DNSHistoryEntry &entry : m_history->entries())
        if (entry.zoneId == zoneId)
            return entry.zoneName;
    return {};
}

namespace {

// "Could not route" (7003, answered 404 or 400) and "invalid zone identifier" (1001, 400): the API does not know
// the zone for this token.
bool unknownZone(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError &e) {
        return e.provesZoneGone();
    } catch (...) {
    }
    return false;
}

// A refusal of the token for the zone: 403, or "unauthorized to access requested resource" (9109) however sent.
bool refusedAccess(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError &e) {
        return e.kind() == APIError::Kind::httpError && (e.status() == 403 || e.codes().contains(9109));
    } catch (...) {
    }
    return false;
}

} // namespace

QCoro::Task<HistorySettler::Unread> HistorySettler::whyUnread(CloudflareAPIClient client, QString zoneId,
                                                              QString zoneName, std::exception_ptr failure)
{
    // What the API answers a token for a zone: the zone, read; one in an account the token belongs to but its
    // permissions leave out, 403 with 9109 ("Unauthorized to access requested resource"); one that does not exist,
    // and alike one in an account the token has no part in, 7003 or 1001. So 403/9109 is never proof of a zone
    // gone, and 7003/1001 is proof only to a token known to have reached that zone (ZoneReach): such a token is
    // answered 403 for a zone that left its reach, since the account is still its own. Any other failure (a
    // gateway's page, a cut answer) tells nothing of the zone.
    if (!failure)
        co_return Unread::unknown;
    if (refusedAccess(failure))
        co_return Unread::outOfReach;
    if (!unknownZone(failure))
        co_return Unread::unknown;
    // Proved gone: read by its id it is unknown too, this token reached it before (this run, or one before whose
    // History holds the zone), and the zones of its name the token reaches do not hold it. It reading, a refusal
    // of access, or either read failing otherwise, is no proof.
    std::exception_ptr byId;
    try {
        co_await client.getZoneDetails(zoneId);
        co_return Unread::unknown;
    } catch (...) {
        byId = std::current_exception();
    }
    if (refusedAccess(byId))
        co_return Unread::outOfReach;
    if (!unknownZone(byId))
        co_return Unread::unknown;
    if (!ZoneReach::shared().reached(zoneId, client.token()))
        co_return Unread::unknownToToken;
    const auto ids = co_await ChangeReadBack::zoneIdsByName(client, zoneName, std::nullopt);
    if (!ids)
        co_return Unread::unknown;
    co_return ids->contains(zoneId) ? Unread::unknown : Unread::gone;
}

HistorySettler::Due HistorySettler::due(Clock::Instant now) const
{
    Due result;
    for (const DNSHistoryEntry &entry : m_history->entries()) {
        const auto horizon = m_history->horizonAt(entry);
        if (!horizon || (!entry.unconfirmed && m_gone.contains(entry.zoneId)))
            continue;
        auto at = std::optional<Clock::Instant>(*horizon + gather);
        // A read begun past its horizon has told all a read can; an unread record it did not find stays as it is.
        if (const auto read = m_readAt.constFind(entry.zoneId); read != m_readAt.constEnd() && *read >= *horizon)
            continue;
        if (const auto retry = m_retryAt.constFind(entry.zoneId); retry != m_retryAt.constEnd())
            at = std::max(*at, *retry);
        if (*at <= now) {
            if (!result.zones.contains(entry.zoneId))
                result.zones << entry.zoneId;
        } else if (!result.next || *at < *result.next) {
            result.next = *at;
        }
    }
    return result;
}

void HistorySettler::arm()
{
    if (!m_started || !m_stop || m_stop->isCancelled() || m_reading)
        return; // a round under way arms the timer when it ends
    const Clock &clock = RequestBudget::shared().clock();
    const Due now = due(clock.monotonic());
    if (!now.zones.isEmpty()) {
        m_timer.start(0);
        return;
    }
    if (!now.next) {
        m_timer.stop(); // nothing waits: History's next change arms it again
        return;
    }
    const auto left = clock.realTimeFor(Clock::until(clock.monotonic(), *now.next));
    m_timer.start(std::clamp(left, std::chrono::milliseconds(1), Clock::longestTimer));
}

QCoro::Task<> HistorySettler::readDueZones(QPointer<HistorySettler> self, std::shared_ptr<Cancellation> stop)
{
    try {
        if (!KeychainService::didBootstrap())
            co_await KeychainService::bootstrapIfNeeded();
        QSet<QString> tried; // each zone once a round: a failed one's retry waits for the next
        for (;;) {
            if (!self || stop->isCancelled())
                co_return;
            // One zone at a time: the zones due are looked at again after every read, as a read settles what
            // came due meanwhile too.
            QStringList zones = self->due(RequestBudget::shared().clock().monotonic()).zones;
            zones.removeIf([&](const QString &zone) { return tried.contains(zone); });
            if (zones.isEmpty())
                break;
            const QString zoneId = zones.first();
            tried.insert(zoneId);
            if (!co_await RequestBudget::shared().fanOutTurn(stop) || !self)
                co_return;
            const auto token = KeychainService::cachedToken();
            std::optional<ZoneRecordsRead> read;
            Unread why = Unread::unknown;
            if (token) {
                read = co_await readZoneRecords(CloudflareAPIClient(*token), zoneId, stop);
                if (!read->records && self && !stop->isCancelled())
                    why = co_await whyUnread(CloudflareAPIClient(*token), zoneId, self->zoneName(zoneId),
                                             read->failure);
            }
            if (!self || stop->isCancelled())
                co_return;
            // Its entries say why they still wait, until a read of the zone settles or judges them.
            if (why == Unread::outOfReach)
                self->m_history->noteZoneUnread(zoneId, DNSHistoryService::outOfReachWhy);
            else if (why == Unread::unknownToToken)
                self->m_history->noteZoneUnread(zoneId, DNSHistoryService::unknownToTokenWhy);
            if (why == Unread::gone) {
                // No later read can tell more: its entries are closed, and the zone is not read again.
                self->m_gone.insert(zoneId);
                self->m_failures.remove(zoneId);
                self->m_retryAt.remove(zoneId);
                self->m_history->settleGoneZone(zoneId);
                continue;
            }
            if (!read || !read->records) {
                const int failures = ++self->m_failures[zoneId];
                const auto wait = std::min<std::chrono::seconds>(firstRetry * (1LL << std::min(failures - 1, 10)),
                                                                 longestRetry);
                self->m_retryAt.insert(zoneId, RequestBudget::shared().clock().monotonic() + wait); // from the failure
                continue;
            }
            self->m_failures.remove(zoneId);
            self->m_retryAt.remove(zoneId);
            self->m_readAt.insert(zoneId, read->start.monotonic); // the read settled the zone's entries
        }
    } catch (...) {
        // a detached round must not let anything escape
    }
    if (!self)
        co_return;
    self->m_reading = false;
    self->arm();
    emit self->readsEnded();
}
