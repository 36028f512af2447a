// The Sub Domain model's changes: adding a subdomain to many zones and deleting one, each retry reading its
// zone first.
#include "viewmodels/SubDomainsViewModel.h"

#include "models/BoundedText.h"
#include "models/HiddenCharacters.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "networking/RequestBudget.h"
#include "networking/UnsentNamed.h"
#include "platform/Cancellation.h"
#include "services/DNSHistoryService.h"
#include "services/ZoneRecordsRead.h"
#include "viewmodels/TaskGuard.h"

#include <QCoroTask>
#include <QHash>

#include <algorithm>

// ---- Add and delete ---------------------------------------------------------------------------------

void SubDomainsViewModel::addSubdomain(const QString &name, const QSet<QString> &zoneIds, const QString &token,
                                       Completion completion)
{
    const QString label = normalizedLabel(name);
    if (label.isEmpty() || zoneIds.isEmpty()) {
        if (completion)
            completion(false, ToldEnd{ToldEnd::Kind::failed, missingInputText});
        return;
    }
    QList<Zone> targets;
    for (const Zone &zone : m_zones)
        if (zoneIds.contains(zone.id))
            targets.append(zone);
    // The records the screen has read whole, zone by zone, so that one already there is never taken for one
    // made now; a zone not read whole is read first.
    const QList<SubdomainEntry> shown = m_subdomainEntries;
    const QSet<QString> listed = m_listedZones;
    // Earlier adds of this name that may or may not have been made, from this screen or one since closed:
    // each one's zone is read first.
    QHash<QString, UnsettledAdd> unsettledZones;
    for (const UnsettledAdd &add : std::as_const(unsettledAdds()))
        if (add.body == addBody(label, add.zoneName))
            unsettledZones.insert(add.zoneId, add);

    // One switch for every add until stop() throws it.
    if (!m_addCancel || m_addCancel->isCancelled())
        m_addCancel = Cancellation::make();
    using Guard = TaskGuard<SubDomainsViewModel>;
    startTask(Guard(this), [label, targets, token, completion, listed, shown, unsettledZones,
                            cancel = m_addCancel](Guard guard) -> QCoro::Task<> {
        int successes = 0;
        int already = 0;
        bool stopped = false;
        bool unsettled = false;
        QList<ZoneMiss> missed;
        const CloudflareAPIClient client(token);
        const std::function<void(std::optional<Clock::Instant>)> waiting = [guard](std::optional<Clock::Instant> until) {
            if (guard)
                guard->setAddWaitUntil(until);
        };
        for (const Zone &zone : targets) {
            // One record a zone across many zones is a fan-out: it keeps to the budget every screen shares.
            if (!co_await RequestBudget::shared().fanOutTurn(cancel, waiting)) {
                stopped = true;
                break;
            }
            const QJsonObject body = addBody(label, zone.name);
            const auto earlier = unsettledZones.constFind(zone.id);
            // Already listed as it would be made: nothing to send.
            const bool held = earlier == unsettledZones.cend() && listed.contains(zone.id)
                && std::any_of(shown.begin(), shown.end(), [&](const SubdomainEntry &entry) {
                       return entry.zoneId == zone.id && ChangeReadBack::holdsEverySent(entry.record, body, zone.name);
                   });
            if (held) {
                ++already;
                continue;
            }
            // What the zone holds of this name before the add: the screen's whole listing, else a read first.
            // A retry reads first too: the earlier add, found made since its own ids before, is this add made.
            std::optional<QSet<QString>> before;
            if (earlier == unsettledZones.cend() && listed.contains(zone.id)) {
                QList<DNSRecord> records;
                for (const SubdomainEntry &entry : shown)
                    if (entry.zoneId == zone.id)
                        records.append(entry.record);
                before = ChangeReadBack::sameTypeAndNameIds(records, body, zone.name);
            } else {
                const ZoneRecordsRead read = co_await readZoneRecords(client, zone.id);
                const std::optional<QList<DNSRecord>> &records = read.records;
                if (!records) {
                    // Sent blind, a record there already could be taken for this one: nothing goes out. A retry's
                    // earlier try stays open (this screen keeps it, not History).
                    const bool retry = earlier != unsettledZones.cend();
                    const ToldEnd told = retry ? ChangeOutcome::unreadRetry(read.failure, false)
                                               : ChangeOutcome::zoneUnread(read.failure);
                    missed.append({zone.name, told.text, false, retry, retry});
                    continue;
                }
                if (earlier != unsettledZones.cend()
                    && ChangeReadBack::judgeCreated(*records, body, zone.name, earlier->before).made == true) {
                    ++successes;
                    unsettledAdds().removeIf(
                        [&](const UnsettledAdd &add) { return add.zoneId == zone.id && add.body == body; });
                    continue;
                }
                // Listed as it would be made, and not the earlier add's: nothing to send.
                if (std::any_of(records->begin(), records->end(), [&](const DNSRecord &record) {
                        return ChangeReadBack::holdsEverySent(record, body, zone.name);
                    })) {
                    ++already;
                    continue;
                }
                before = ChangeReadBack::sameTypeAndNameIds(*records, body, zone.name);
            }
            const auto settled = co_await settleChange(client.createDNSRecord(zone.id, body));
            // No answer of the API's own: a new record holding what was sent shows that it was made.
            const ChangeOutcome::ReadBack holds = ChangeReadBack::recordCreated(client, zone.id, zone.name, body, before);
            const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(settled.outcome, holds);
            if (outcome.wasMade())
                ++successes;
            else
                missed.append({zone.name, outcome.failureText(), outcome.kind() == ChangeOutcome::Kind::notMade,
                               outcome.isUnknown()});
            unsettled = unsettled || outcome.isUnknown();
            unsettledAdds().removeIf([&](const UnsettledAdd &add) { return add.zoneId == zone.id && add.body == body; });
            if (outcome.isUnknown())
                unsettledAdds().append({zone.id, zone.name, body, before, outcome});
        }
        if (guard)
            guard->setAddWaitUntil(std::nullopt);
        const auto message = addOutcome(successes, int(targets.size()), missed, stopped, already);
        // Perhaps made: the list shows what is there.
        if (message && unsettled && guard)
            guard->loadSubdomains(token);
        if (completion)
            completion(!message.has_value(),
                       message ? std::optional<ToldEnd>(ToldEnd{addKind(missed, stopped), *message}) : std::nullopt);
    });
}

void SubDomainsViewModel::deleteSubdomain(const SubdomainEntry &entry, const QString &token, Completion completion)
{
    using Guard = TaskGuard<SubDomainsViewModel>;
    // The earlier try of a deletion pressed again: one History holds (sent from the DNS tab), else one this
    // screen or an earlier one of it sent.
    const std::optional<QUuid> inHistory = DNSHistoryService::shared().unsettledDeletion(entry.zoneId, entry.record.id);
    const bool retry = inHistory || unsettledDeletes().contains(entry.id);
    startTask(Guard(this), [entry, token, completion, retry, inHistory](Guard guard) -> QCoro::Task<> {
        const CloudflareAPIClient client(token);
        // A retry after "may or may not" reads the zone first: the record gone, the earlier try was made and
        // nothing is sent.
        const auto listedNot = [&](const QList<DNSRecord> &records) {
            return std::none_of(records.begin(), records.end(), [&](const DNSRecord &r) { return r.id == entry.record.id; });
        };
        const auto madeEarlier = [&] {
            unsettledDeletes().remove(entry.id);
            if (completion)
                completion(true, std::nullopt);
        };
        // The earlier try stays open: said after why this one tells nothing of it.
        const auto stillOpen = [&](const QString &why) {
            return ChangeOutcome::earlierTryStillOpen(why, inHistory.has_value());
        };
        if (retry) {
            const ZoneRecordsRead read = co_await readZoneRecords(client, entry.zoneId);
            if (!read) {
                // Sent blind, a refusal could not be told from the earlier try made: nothing goes out.
                if (completion)
                    completion(false, ChangeOutcome::unreadRetry(read.failure, inHistory.has_value()));
                co_return;
            }
            if (listedNot(*read.records)) {
                madeEarlier();
                co_return;
            }
        }
        const auto settled = co_await settleChange(UnsentNamed::naming(
            client.deleteDNSRecord(entry.record.id, entry.zoneId),
            QStringLiteral("Subdomain \"%1\" not deleted: ")
                .arg(BoundedText::shown(entry.record.name, BoundedText::valueChars))));
        // No answer of the API's own: the record gone from the zone shows that it was deleted.
        const ChangeOutcome::ReadBack gone = ChangeReadBack::recordDeleted(client, entry.zoneId, entry.record.id);
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(settled.outcome, gone);
        // Refused on a retry ("Record does not exist."): the earlier try made meanwhile, if the zone shows it gone.
        // Unread, the refusal tells nothing of the earlier try.
        if (retry && outcome.kind() == ChangeOutcome::Kind::refused) {
            const ZoneRecordsRead read = co_await readZoneRecords(client, entry.zoneId);
            if (read && listedNot(*read.records)) {
                madeEarlier();
                co_return;
            }
            if (!read) {
                if (completion)
                    completion(false, stillOpen(outcome.failureText()));
                co_return;
            }
        }
        if (outcome.isUnknown())
            unsettledDeletes().insert(entry.id);
        else
            unsettledDeletes().remove(entry.id);
        // Perhaps deleted: the list shows whether it is there.
        if (outcome.isUnknown() && guard)
            guard->loadSubdomains(token);
        if (completion)
            completion(outcome.wasMade(),
                       outcome.wasMade() ? std::nullopt : std::optional<ToldEnd>(outcome.told(outcome.failureText())));
    });
}
