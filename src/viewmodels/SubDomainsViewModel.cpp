#include "viewmodels/SubDomainsViewModel.h"

#include "models/HiddenCharacters.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "networking/RequestBudget.h"
#include "services/DNSHistoryService.h"
#include "services/StatusBarService.h"
#include "platform/Cancellation.h"
#include "viewmodels/NotifyingSetter.h"
#include "viewmodels/PerServer.h"
#include "viewmodels/TaskGuard.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <vector>

SubdomainEntry SubdomainEntry::make(const Zone &zone, const DNSRecord &record)
{
    return {zone.id + QLatin1Char('-') + record.id, zone.id, zone.name, record};
}

SubDomainsViewModel::SubDomainsViewModel(QObject *parent) : QObject(parent) {}

// ---- Rules ---------------------------------------------------------------------------------------

bool SubDomainsViewModel::isSubdomain(const DNSRecord &record, const QString &zoneName)
{
    if (record.type.toUpper() != QLatin1String("CNAME"))
        return false;
    QString name = record.name.toLower();
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && name.at(start) == QLatin1Char('.'))
        ++start;
    while (end > start && name.at(end - 1) == QLatin1Char('.'))
        --end;
    name = name.mid(start, end - start);
    return !name.isEmpty() && name != zoneName.toLower() && name != QLatin1String("@");
}

QList<SubdomainEntry> SubDomainsViewModel::entriesOf(const Zone &zone, const QList<DNSRecord> &records)
{
    QList<SubdomainEntry> out;
    for (const DNSRecord &record : records)
        if (isSubdomain(record, zone.name))
            out.append(SubdomainEntry::make(zone, record));
    return out;
}

int SubDomainsViewModel::compareScalars(const QString &a, const QString &b)
{
    // UTF-16 order would put characters beyond U+FFFF before U+E000..U+FFFF.
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    const auto [ix, iy] = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
    if (ix == x.end())
        return iy == y.end() ? 0 : -1;
    if (iy == y.end())
        return 1;
    return *ix < *iy ? -1 : 1;
}

void SubDomainsViewModel::sortEntries(QList<SubdomainEntry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const SubdomainEntry &a, const SubdomainEntry &b) {
        const int zone = compareScalars(a.zoneName, b.zoneName);
        if (zone != 0)
            return zone < 0;
        return compareScalars(a.record.name, b.record.name) < 0;
    });
}

QString SubDomainsViewModel::normalizedLabel(const QString &name)
{
    return name.trimmed().toLower();
}

QJsonObject SubDomainsViewModel::addBody(const QString &label, const QString &zoneName)
{
    const QString name = label.contains(QLatin1Char('.')) ? label : label + QLatin1Char('.') + zoneName;
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("CNAME")},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("content"), zoneName},
                       {QStringLiteral("ttl"), 1},
                       {QStringLiteral("proxied"), true}};
}

std::optional<QString> SubDomainsViewModel::addOutcome(int successes, int targets, const std::optional<QString> &lastError,
                                                       bool stopped)
{
    if (stopped) {
        QString text = QStringLiteral("Stopped after adding to %1 of %2 %3.")
                           .arg(successes)
                           .arg(targets)
                           .arg(targets == 1 ? QStringLiteral("zone") : QStringLiteral("zones"));
        if (lastError)
            text += QLatin1Char(' ') + *lastError;
        return text;
    }
    if (successes == targets)
        return std::nullopt;
    if (successes == 0)
        return lastError.value_or(addFailedText);
    return QStringLiteral("Added to %1 of %2 zones. %3").arg(successes).arg(targets).arg(lastError.value_or(QString()));
}

std::optional<QString> SubDomainsViewModel::addOutcome(int successes, int targets, const QList<ZoneMiss> &missed,
                                                       bool stopped, int already)
{
    QStringList lines;
    int notMade = 0;
    int unknown = 0;
    for (const ZoneMiss &miss : missed) {
        lines << shownName(miss.zoneName) + QStringLiteral(": ") + miss.cause;
        notMade += miss.notMade ? 1 : 0;
        unknown += miss.unknown ? 1 : 0;
    }
    if (stopped || successes + already == targets || targets == 1)
        return addOutcome(successes + already, targets,
                          missed.isEmpty() ? std::nullopt
                                           : std::optional<QString>(targets == 1 ? missed.last().cause : lines.join(QLatin1Char(' '))),
                          stopped);
    QString text = QStringLiteral("Added to %1 of %2 zones").arg(successes).arg(targets);
    if (already)
        text += QStringLiteral(", already there in %1").arg(already);
    const int failed = int(missed.size()) - notMade - unknown;
    if (notMade)
        text += QStringLiteral(", not made in %1").arg(notMade);
    if (unknown)
        text += QStringLiteral(", may or may not have been made in %1").arg(unknown);
    if (failed)
        text += QStringLiteral(", failed in %1").arg(failed);
    return text + QStringLiteral(". ") + lines.join(QLatin1Char(' '));
}

QString SubDomainsViewModel::failedZonesText(int count)
{
    return count == 1 ? QStringLiteral("1 zone could not be read") : QStringLiteral("%1 zones could not be read").arg(count);
}

QString SubDomainsViewModel::failedZonesText(const QStringList &names)
{
    QString text = failedZonesText(int(names.size()));
    if (names.isEmpty())
        return text;
    constexpr int named = 5;
    text += QStringLiteral(": ") + names.mid(0, named).join(QStringLiteral(", "));
    if (names.size() > named)
        text += QStringLiteral(" and %1 more").arg(names.size() - named);
    return text;
}

// ---- Zones -----------------------------------------------------------------------------------------

void SubDomainsViewModel::loadZones(const QString &token, const std::optional<QString> &accountId)
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    ++m_zoneGeneration;
    if (m_zonesCancel)
        m_zonesCancel->cancel();
    m_zonesCancel = Cancellation::make();
    using Guard = TaskGuard<SubDomainsViewModel>;
    startTask(
        Guard(this, &SubDomainsViewModel::m_zoneGeneration),
        [token, accountId, cancel = m_zonesCancel](Guard guard) -> QCoro::Task<> {
            QList<Zone> zones;
            std::optional<QString> failure;
            try {
                // The API serves at most 50 zones a page: read every page, one after another.
                const CloudflareAPIClient client(token, cancel);
                // A wait for the zone pages shows as the gathering's does, before any zone is read.
                const std::function<void(std::optional<Clock::Instant>)> waiting =
                    [model = QPointer<SubDomainsViewModel>(guard.get())](std::optional<Clock::Instant> until) {
                        if (model)
                            model->setProgress(model->m_gathered, model->m_gatherTotal, until);
                    };
                for (int page = 1;; ++page) {
                    if (page > 1 && !co_await RequestBudget::shared().fanOutTurn(cancel, waiting))
                        co_return;
                    const ZonesResponse response = co_await client.listZones(accountId, page, zonesPerPage, std::nullopt);
                    zones.append(response.result);
                    std::optional<qint64> totalPages;
                    if (response.resultInfo)
                        totalPages = response.resultInfo->totalPages;
                    const bool more = totalPages ? page < *totalPages : response.result.size() >= zonesPerPage;
                    if (!more || response.result.isEmpty() || !guard.isCurrent())
                        break;
                }
            } catch (...) {
                failure = errorMessageOnly(std::current_exception());
            }
            if (!guard.isCurrent())
                co_return;
            if (failure) {
                guard->setErrorMessage(failure);
                guard->setZones({});
            } else {
                guard->setZones(std::move(zones));
            }
            guard->setIsLoading(false);
        },
        [](const Guard &guard) {
            if (guard.isCurrent())
                guard->setIsLoading(false);
        });
}

// ---- Gathering -------------------------------------------------------------------------------------

struct SubDomainsViewModel::Gathering
{
    QList<Zone> zones;
    QList<SubdomainEntry> kept; // entries of zones this gathering does not read
    QSet<QString> keptZones;    // the zones whose whole listing `kept` holds
    std::vector<std::optional<QList<DNSRecord>>> listings;
    std::vector<Clock::Instant> readStarts; // when each listing's read began
    std::shared_ptr<Cancellation> cancel;
    QElapsedTimer sincePublished; // started at the first publication
    int next = 0;
    int done = 0;
    int running = 0;
};

void SubDomainsViewModel::loadSubdomains(const QString &token)
{
    startGathering(token, m_zones, {}, {});
}

void SubDomainsViewModel::retryFailedZones(const QString &token)
{
    if (m_failedZones.isEmpty() || m_isLoadingSubdomains)
        return;
    QSet<QString> failedIds;
    for (const Zone &zone : m_failedZones)
        failedIds.insert(zone.id);
    QList<SubdomainEntry> kept;
    for (const SubdomainEntry &entry : m_subdomainEntries)
        if (!failedIds.contains(entry.zoneId))
            kept.append(entry);
    startGathering(token, m_failedZones, std::move(kept), m_listedZones);
}

void SubDomainsViewModel::stop()
{
    ++m_zoneGeneration;
    ++m_gatherGeneration;
    for (const auto &cancel : {m_zonesCancel, m_gatherCancel, m_addCancel})
        if (cancel)
            cancel->cancel();
    setAddWaitUntil(std::nullopt);
    setIsLoading(false);
    setIsLoadingSubdomains(false);
    setProgress(0, 0, std::nullopt);
}

void SubDomainsViewModel::startGathering(const QString &token, QList<Zone> zones, QList<SubdomainEntry> kept,
                                         QSet<QString> keptZones)
{
    ++m_gatherGeneration;
    if (m_gatherCancel)
        m_gatherCancel->cancel();
    m_gatherCancel = Cancellation::make();
    m_partial = false;
    if (zones.isEmpty()) {
        m_listedZones.clear();
        setSubdomainEntries({});
        setIsLoadingSubdomains(false); // any older gathering is dropped
        setProgress(0, 0, std::nullopt);
        return;
    }
    setIsLoadingSubdomains(true);
    setErrorMessage(std::nullopt);

    auto gathering = std::make_shared<Gathering>();
    gathering->zones = std::move(zones);
    gathering->kept = std::move(kept);
    gathering->keptZones = std::move(keptZones);
    gathering->listings.resize(size_t(gathering->zones.size()));
    gathering->readStarts.resize(size_t(gathering->zones.size()));
    gathering->cancel = m_gatherCancel;
    setProgress(0, int(gathering->zones.size()), std::nullopt);
    const auto client = std::make_shared<const CloudflareAPIClient>(token, m_gatherCancel);

    // A few workers take the zones in turn, each waiting for the budget's turn; the last one to end
    // publishes.
    using Guard = TaskGuard<SubDomainsViewModel>;
    const int workers = std::min<int>(RequestBudget::fanOutWidth, int(gathering->zones.size()));
    gathering->running = workers;
    for (int i = 0; i < workers; ++i) {
        startTask(Guard(this, &SubDomainsViewModel::m_gatherGeneration), [gathering, client](Guard guard) -> QCoro::Task<> {
            const auto waiting = [gathering, guard](std::optional<Clock::Instant> until) {
                if (!guard.isCurrent())
                    return;
                if (until)
                    guard->publishPartial(*gathering);
                guard->setProgress(gathering->done, int(gathering->zones.size()), until);
            };
            while (gathering->next < gathering->zones.size() && guard.isCurrent()) {
                if (!co_await RequestBudget::shared().fanOutTurn(gathering->cancel, waiting))
                    break;
                if (gathering->next >= gathering->zones.size() || !guard.isCurrent())
                    break;
                const int index = gathering->next++;
                try {
                    const Zone zone = gathering->zones.at(index);
                    const auto readStart = DNSHistoryService::ReadStart::now();
                    gathering->readStarts[size_t(index)] = readStart.monotonic;
                    gathering->listings[size_t(index)] = (co_await client->listDNSRecords(zone.id)).result;
                    // A whole read of the zone settles what History still holds as unconfirmed.
                    DNSHistoryService::shared().settle(zone.id, *gathering->listings[size_t(index)], readStart);
                } catch (...) {
                    // Named as a zone that could not be read.
                }
                ++gathering->done;
                if (!guard.isCurrent())
                    continue;
                // The first zones' rows show at once; after that the list is rebuilt now and then, not for
                // every zone of a large account.
                constexpr qint64 publishEveryMs = 500;
                if (!gathering->sincePublished.isValid() || gathering->sincePublished.elapsed() >= publishEveryMs)
                    guard->publishPartial(*gathering);
                guard->setProgress(gathering->done, int(gathering->zones.size()), guard->m_waitUntil);
            }
            if (--gathering->running == 0 && guard.isCurrent())
                guard->finishGathering(*gathering);
        });
    }
}

void SubDomainsViewModel::publishPartial(Gathering &gathering)
{
    gathering.sincePublished.start();
    QList<SubdomainEntry> entries = gathering.kept;
    m_listedZones = gathering.keptZones;
    for (qsizetype i = 0; i < gathering.zones.size(); ++i)
        if (const auto &listing = gathering.listings[size_t(i)]) {
            entries.append(entriesOf(gathering.zones.at(i), *listing));
            m_listedZones.insert(gathering.zones.at(i).id);
        }
    sortEntries(entries);
    m_partial = true;
    setSubdomainEntries(std::move(entries));
}

void SubDomainsViewModel::finishGathering(const Gathering &gathering)
{
    QList<SubdomainEntry> entries = gathering.kept;
    m_listedZones = gathering.keptZones;
    QList<Zone> failed;
    QStringList failedNames;
    for (qsizetype i = 0; i < gathering.zones.size(); ++i) {
        const auto &listing = gathering.listings[size_t(i)];
        if (listing) {
            entries.append(entriesOf(gathering.zones.at(i), *listing));
            m_listedZones.insert(gathering.zones.at(i).id);
        } else {
            failed.append(gathering.zones.at(i));
            failedNames.append(gathering.zones.at(i).name);
        }
    }
    sortEntries(entries);
    sayUnsettledAdds(gathering);
    m_failedZones = failed;
    if (m_failedZoneNames != failedNames) {
        m_failedZoneNames = failedNames;
        m_failedZoneCount = -1; // the names changed: tell the screen even when the count did not
    }
    setFailedZoneCount(int(failed.size()));
    setSubdomainEntries(std::move(entries));
    setProgress(0, 0, std::nullopt);
    setIsLoadingSubdomains(false);
}

void SubDomainsViewModel::sayUnsettledAdds(const Gathering &gathering)
{
    QStringList confirmed;
    for (qsizetype i = 0; i < gathering.zones.size(); ++i) {
        const auto &listing = gathering.listings[size_t(i)];
        if (!listing)
            continue;
        const Zone &zone = gathering.zones.at(i);
        unsettledAdds().removeIf([&](const UnsettledAdd &add) {
            if (add.zoneId != zone.id)
                return false;
            // Made: said. As before: forgotten only when the read began past the server's horizon; a read
            // while the server may still act, or one that shows neither, keeps it for the next.
            const auto made = ChangeReadBack::judgeCreated(*listing, add.body, add.zoneName, add.before).made;
            if (made == true)
                confirmed << QStringLiteral("Confirmed: %1 was added in %2.")
                                 .arg(shownName(ChangeReadBack::qualifiedName(
                                          add.body.value(QStringLiteral("name")).toString(), add.zoneName)),
                                      shownName(add.zoneName));
            return made == true || (made == false && add.outcome.pastHorizonAt(gathering.readStarts[size_t(i)]));
        });
    }
    if (!confirmed.isEmpty())
        StatusBarService::shared().show(confirmed.join(QLatin1Char('\n')), StatusBarType::success);
}

QList<SubDomainsViewModel::UnsettledAdd> &SubDomainsViewModel::unsettledAdds()
{
    return perServer<SubDomainsViewModel, QList<UnsettledAdd>>();
}

void SubDomainsViewModel::setAddWaitUntil(std::optional<Clock::Instant> until)
{
    setNotifying(this, m_addWaitUntil, std::move(until), &SubDomainsViewModel::addWaitChanged);
}

void SubDomainsViewModel::setProgress(int gathered, int total, std::optional<Clock::Instant> waitUntil)
{
    if (m_gathered == gathered && m_gatherTotal == total && m_waitUntil == waitUntil)
        return;
    m_gathered = gathered;
    m_gatherTotal = total;
    m_waitUntil = waitUntil;
    emit gatheringProgressChanged();
}

// ---- Add and delete ---------------------------------------------------------------------------------

void SubDomainsViewModel::addSubdomain(const QString &name, const QSet<QString> &zoneIds, const QString &token,
                                       Completion completion)
{
    const QString label = normalizedLabel(name);
    if (label.isEmpty() || zoneIds.isEmpty()) {
        if (completion)
            completion(false, missingInputText);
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
                QString readFailure;
                std::optional<QList<DNSRecord>> records;
                try {
                    const auto readStart = DNSHistoryService::ReadStart::now();
                    records = (co_await client.listDNSRecords(zone.id)).result;
                    DNSHistoryService::shared().settle(zone.id, *records, readStart);
                } catch (...) {
                    readFailure = errorMessageOnly(std::current_exception());
                }
                if (!records) {
                    // Sent blind, a record there already could be taken for this one: nothing goes out.
                    missed.append({zone.name, QString::fromUtf8(ChangeOutcome::zoneUnreadText) + QLatin1Char(' ') + readFailure,
                                   false, earlier != unsettledZones.cend()});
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
            completion(!message.has_value(), message);
    });
}

void SubDomainsViewModel::deleteSubdomain(const SubdomainEntry &entry, const QString &token, Completion completion)
{
    using Guard = TaskGuard<SubDomainsViewModel>;
    const bool retry = m_unsettledDeletes.contains(entry.id);
    startTask(Guard(this), [entry, token, completion, retry](Guard guard) -> QCoro::Task<> {
        const CloudflareAPIClient client(token);
        // A retry after "may or may not" reads the zone first: the record gone, the earlier try was made and
        // nothing is sent.
        if (retry) {
            try {
                const auto readStart = DNSHistoryService::ReadStart::now();
                const QList<DNSRecord> records = (co_await client.listDNSRecords(entry.zoneId)).result;
                DNSHistoryService::shared().settle(entry.zoneId, records, readStart);
                if (std::none_of(records.begin(), records.end(), [&](const DNSRecord &r) { return r.id == entry.record.id; })) {
                    if (guard)
                        guard->m_unsettledDeletes.remove(entry.id);
                    if (completion)
                        completion(true, std::nullopt);
                    co_return;
                }
            } catch (...) {
                // Unread: sent as asked.
            }
        }
        const auto settled = co_await settleChange(client.deleteDNSRecord(entry.record.id, entry.zoneId));
        // No answer of the API's own: the record gone from the zone shows that it was deleted.
        const ChangeOutcome::ReadBack gone = ChangeReadBack::recordDeleted(client, entry.zoneId, entry.record.id);
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(settled.outcome, gone);
        if (guard) {
            if (outcome.isUnknown())
                guard->m_unsettledDeletes.insert(entry.id);
            else
                guard->m_unsettledDeletes.remove(entry.id);
        }
        // Perhaps deleted: the list shows whether it is there.
        if (outcome.isUnknown() && guard)
            guard->loadSubdomains(token);
        if (completion)
            completion(outcome.wasMade(), outcome.wasMade() ? std::nullopt : std::optional<QString>(outcome.failureText()));
    });
}

// ---- Setters -----------------------------------------------------------------------------------------

void SubDomainsViewModel::setZones(QList<Zone> zones)
{
    replaceNotifying(this, m_zones, std::move(zones), &SubDomainsViewModel::zonesChanged);
}

void SubDomainsViewModel::setSubdomainEntries(QList<SubdomainEntry> entries)
{
    replaceNotifying(this, m_subdomainEntries, std::move(entries), &SubDomainsViewModel::subdomainEntriesChanged);
}

void SubDomainsViewModel::setIsLoading(bool value)
{
    setNotifying(this, m_isLoading, value, &SubDomainsViewModel::isLoadingChanged);
}

void SubDomainsViewModel::setIsLoadingSubdomains(bool value)
{
    setNotifying(this, m_isLoadingSubdomains, value, &SubDomainsViewModel::isLoadingSubdomainsChanged);
}

void SubDomainsViewModel::setErrorMessage(std::optional<QString> value)
{
    setNotifying(this, m_errorMessage, std::move(value), &SubDomainsViewModel::errorMessageChanged);
}

void SubDomainsViewModel::setFailedZoneCount(int value)
{
    setNotifying(this, m_failedZoneCount, value, &SubDomainsViewModel::failedZoneCountChanged);
}
