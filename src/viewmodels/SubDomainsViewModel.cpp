// The Sub Domain screen's model is three files: this one (zones, the gathering and the setters),
// SubDomainsRules.cpp (the rules and texts, no requests) and SubDomainsChanges.cpp (add and delete).
#include "viewmodels/SubDomainsViewModel.h"

#include "models/HiddenCharacters.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "networking/RequestBudget.h"
#include "services/DNSHistoryService.h"
#include "services/StatusBarService.h"
#include "services/ZoneRecordsRead.h"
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

SubDomainsViewModel::SubDomainsViewModel(QObject *parent) : QObject(parent) {}

// ---- Zones -----------------------------------------------------------------------------------------

void SubDomainsViewModel::loadZones(const QString &token, const std::optional<QString> &accountId)
{
    // The flag goes up before the task starts. The task lowers it only while it is still the
    // current one, so an overtaken listing cannot end the loading state of its successor.
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    // The counter must move before the Guard below is made, because the guard remembers the value
    // it finds. An older listing still in flight then fails isCurrent() and publishes nothing,
    // even if its requests succeed.
    ++m_zoneGeneration;
    if (m_zonesCancel)
        m_zonesCancel->cancel();
    // Each start gets its own cancellation, and the task captures the pointer by value, so a later
    // start that replaces the member cannot hand its cancellation to this task.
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
                        // Passes the present counts back unchanged, so that only the wait differs.
                        // The QPointer covers a model deleted before the budget calls this.
                        if (model)
                            model->setProgress(model->m_gathered, model->m_gatherTotal, until);
                    };
                for (int page = 1;; ++page) {
                    // Page 1 is asked for without a turn. A refused turn leaves without publishing
                    // or lowering the loading flag: stop() lowers it itself, and a newer loadZones
                    // has raised it for its own run.
                    if (page > 1 && !co_await RequestBudget::shared().fanOutTurn(cancel, waiting))
                        co_return;
                    const ZonesResponse response = co_await client.listZones(accountId, page, zonesPerPage, std::nullopt);
                    zones.append(response.result);
                    std::optional<qint64> totalPages;
                    if (response.resultInfo)
                        totalPages = response.resultInfo->totalPages;
                    // With a page total of 3, pages 1 and 2 go on and page 3 ends the loop.
                    // Without a total, a full page means there may be more: 120 zones come as 50,
                    // 50 and 20, and the 20 ends it. An empty page ends it whatever the total
                    // says.
                    const bool more = totalPages ? page < *totalPages : response.result.size() >= zonesPerPage;
                    if (!more || response.result.isEmpty() || !guard.isCurrent())
                        break;
                }
            } catch (...) {
                // Only the text is kept here, so that success and failure both pass the one
                // isCurrent() check below before anything reaches the model.
                failure = readFailureText(std::current_exception());
            }
            if (!guard.isCurrent())
                co_return;
            if (failure) {
                guard->setErrorMessage(failure);
                // Pages read before the failure are dropped as well: if page 3 fails, the 100
                // zones already read are not shown as if they were the whole account.
                guard->setZones({});
            } else {
                guard->setZones(std::move(zones));
            }
            guard->setIsLoading(false);
        },
        [](const Guard &guard) {
            // Reached when something escapes the body, for instance from a publishing step outside
            // its try. Without this the screen would stay in its loading state.
            if (guard.isCurrent())
                guard->setIsLoading(false);
        });
}

// ---- Gathering -------------------------------------------------------------------------------------

struct SubDomainsViewModel::Gathering
{
    // All workers share this one object. Position i means the same zone in `zones`, `listings` and
    // `readStarts`, so none of the three may be reordered or resized once the workers run.
    QList<Zone> zones;
    QList<SubdomainEntry> kept; // entries of zones this gathering does not read
    QSet<QString> keptZones;    // the zones whose whole listing `kept` holds
    // Empty means not read yet or not readable. The two look alike during the run; when the last
    // worker ends, whatever is still empty counts as failed.
    std::vector<std::optional<QList<DNSRecord>>> listings;
    std::vector<Clock::Instant> readStarts; // when each listing's read began
    std::shared_ptr<Cancellation> cancel;
    QElapsedTimer sincePublished; // started at the first publication
    // The three counters are plain ints without a lock, so the workers must all run and resume on
    // the same thread.
    int next = 0;
    int done = 0;
    int running = 0;
};

void SubDomainsViewModel::loadSubdomains(const QString &token)
{
    // Works on the zones listed at this moment. Called before a listing has arrived, it passes an
    // empty list, which clears the entries instead of waiting for zones.
    startGathering(token, m_zones, {}, {});
}

void SubDomainsViewModel::retryFailedZones(const QString &token)
{
    // The failed zones belong to the last finished gathering, so a retry is refused while another
    // is running and about to replace that list.
    if (m_failedZones.isEmpty() || m_isLoadingSubdomains)
        return;
    QSet<QString> failedIds;
    for (const Zone &zone : m_failedZones)
        failedIds.insert(zone.id);
    // Rows of the zones about to be read again are left out; otherwise a successful read would
    // append them a second time.
    QList<SubdomainEntry> kept;
    for (const SubdomainEntry &entry : m_subdomainEntries)
        if (!failedIds.contains(entry.zoneId))
            kept.append(entry);
    // The failed zones are passed by value, so the gathering has its own copy when finishGathering
    // later overwrites the member.
    startGathering(token, m_failedZones, std::move(kept), m_listedZones);
}

void SubDomainsViewModel::stop()
{
    // Both counters move before anything is cancelled, so a task woken by its cancellation already
    // finds itself out of date and leaves the model alone.
    ++m_zoneGeneration;
    ++m_gatherGeneration;
    for (const auto &cancel : {m_zonesCancel, m_gatherCancel, m_addCancel})
        if (cancel)
            cancel->cancel();
    setAddWaitUntil(std::nullopt);
    setIsLoading(false);
    setIsLoadingSubdomains(false);
    // Entries already published stay in place; only the loading flags, the waits and the progress
    // are reset.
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
    // With no zones no worker would start, and finishGathering would never run to lower the
    // loading flag, so the end state is set here. The kept entries are dropped too.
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
    // Never more workers than zones: two zones start at most two.
    const int workers = std::min<int>(RequestBudget::fanOutWidth, int(gathering->zones.size()));
    // Set to the full number before the first worker starts. A QCoro task runs at once up to its
    // first suspension, so counting up inside the loop could let an early worker reach zero and
    // publish while others had yet to start.
    gathering->running = workers;
    for (int i = 0; i < workers; ++i) {
        startTask(Guard(this, &SubDomainsViewModel::m_gatherGeneration), [gathering, client](Guard guard) -> QCoro::Task<> {
            const auto waiting = [gathering, guard](std::optional<Clock::Instant> until) {
                if (!guard.isCurrent())
                    return;
                // Publishes only when a wait begins. The call with no time marks its end and just
                // clears the wait from the progress.
                if (until)
                    guard->publishPartial(*gathering);
                guard->setProgress(gathering->done, int(gathering->zones.size()), until);
            };
            while (gathering->next < gathering->zones.size() && guard.isCurrent()) {
                // A refused turn breaks out rather than returning, so that this worker is still
                // counted off below.
                if (!co_await RequestBudget::shared().fanOutTurn(gathering->cancel, waiting))
                    break;
                // Tested again because other workers ran during the wait. With five zones and
                // `next` at 4, two workers can both pass the loop's test; the first takes index 4,
                // and the second must now see 5 and stop.
                if (gathering->next >= gathering->zones.size() || !guard.isCurrent())
                    break;
                // The zone is claimed before the read suspends, so no two workers read the same
                // one.
                const int index = gathering->next++;
                // A whole read of the zone settles what History still holds as unconfirmed; one that fails is
                // named as a zone that could not be read.
                ZoneRecordsRead read = co_await readZoneRecords(*client, gathering->zones.at(index).id);
                gathering->readStarts[size_t(index)] = read.start.monotonic;
                gathering->listings[size_t(index)] = std::move(read.records);
                ++gathering->done;
                // An overtaken worker goes back to the loop's test, which ends it, and so still
                // reaches the countdown below.
                if (!guard.isCurrent())
                    continue;
                // The first zones' rows show at once; after that the list is rebuilt now and then, not for
                // every zone of a large account.
                constexpr qint64 publishEveryMs = 500;
                // The timer is not valid until publishPartial first starts it, which is what lets
                // the first finished read through without a delay.
                if (!gathering->sincePublished.isValid() || gathering->sincePublished.elapsed() >= publishEveryMs)
                    guard->publishPartial(*gathering);
                // Passes on the wait already shown, since another worker may still be waiting; an
                // empty value here would hide that.
                guard->setProgress(gathering->done, int(gathering->zones.size()), guard->m_waitUntil);
            }
            // The countdown comes first in the test so that it happens for an overtaken worker
            // too; only a current gathering goes on to publish.
            if (--gathering->running == 0 && guard.isCurrent())
                guard->finishGathering(*gathering);
        });
    }
}

void SubDomainsViewModel::publishPartial(Gathering &gathering)
{
    // Every publication restarts the interval, including one caused by a wait: after one at 300
    // ms, the next timed one comes at 800 ms at the earliest.
    gathering.sincePublished.start();
    // Rebuilt from the kept entries and all listings so far, not added to the model's current
    // list, so repeated publications cannot duplicate rows.
    QList<SubdomainEntry> entries = gathering.kept;
    m_listedZones = gathering.keptZones;
    for (qsizetype i = 0; i < gathering.zones.size(); ++i)
        if (const auto &listing = gathering.listings[size_t(i)]) {
            entries.append(entriesOf(gathering.zones.at(i), *listing));
            m_listedZones.insert(gathering.zones.at(i).id);
        }
    sortEntries(entries);
    // Set before the entries are replaced, so that a listener to that signal already gets the
    // right answer from hasPartialEntries().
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
    // The zones and names are stored before the count's signal goes out, because a listener will
    // read the names in response to it.
    m_failedZones = failed;
    if (m_failedZoneNames != failedNames) {
        m_failedZoneNames = failedNames;
        // If a.example failed last time and b.example fails now, the count is 1 both times and the
        // setter would stay silent. A list size is never -1, so the change gets through.
        m_failedZoneCount = -1; // the names changed: tell the screen even when the count did not
    }
    setFailedZoneCount(int(failed.size()));
    setSubdomainEntries(std::move(entries));
    setProgress(0, 0, std::nullopt);
    // Lowered last, so that whoever reacts to the end of loading finds the entries and failures
    // already final.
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
        // The predicate does two jobs in one pass: it collects the confirmations and decides which
        // adds to forget. Adds for other zones are left untouched.
        unsettledAdds().removeIf([&](const UnsettledAdd &add) {
            if (add.zoneId != zone.id)
                return false;
            // Made: said. As before: forgotten only when the read began past the server's horizon; a read
            // while the server may still act, or one that shows neither, keeps it for the next.
            const auto made = ChangeReadBack::judgeCreated(*listing, add.body, add.zoneName, add.before).made;
            // `made` may be empty, which equals neither true nor false. An add that the listing
            // cannot decide therefore fails both tests and is kept.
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

QSet<QString> &SubDomainsViewModel::unsettledDeletes()
{
    return perServer<SubDomainsViewModel, QSet<QString>>();
}

void SubDomainsViewModel::setAddWaitUntil(std::optional<Clock::Instant> until)
{
    setNotifying(this, m_addWaitUntil, std::move(until), &SubDomainsViewModel::addWaitChanged);
}

void SubDomainsViewModel::setProgress(int gathered, int total, std::optional<Clock::Instant> waitUntil)
{
    // The three values are compared and stored together and announced by one signal, so a listener
    // never sees a new count beside an old total.
    if (m_gathered == gathered && m_gatherTotal == total && m_waitUntil == waitUntil)
        return;
    m_gathered = gathered;
    m_gatherTotal = total;
    m_waitUntil = waitUntil;
    emit gatheringProgressChanged();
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
