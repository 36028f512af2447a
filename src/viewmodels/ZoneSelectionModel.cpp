/*
 * Keeps a selection of zones that outlives page changes, and deletes the selected zones in bulk.
 * The selection is a set of ids; noteShownZones supplies the zone values and the ids on the
 * current page, from which names and the list of off-page selections are derived. bulkDeleteZones
 * works through a snapshot of the ids one at a time, tallies each outcome, and clears the
 * selection at the end; resultMessage turns that tally into text.
 */
#include "viewmodels/ZoneSelectionModel.h"

#include "models/HiddenCharacters.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/RequestBudget.h"
#include "platform/Cancellation.h"
#include "viewmodels/DangerViewModel.h"
#include "viewmodels/NotifyingSetter.h"

#include <QPointer>

ZoneSelectionModel::ZoneSelectionModel(QObject *parent) : QObject(parent) {}

void ZoneSelectionModel::toggleZoneSelection(const QString &zoneId)
{
    // remove() tells whether the id was there, so a failed removal means it has to be added.
    if (!m_selected.remove(zoneId))
        m_selected.insert(zoneId);
    emit selectionChanged();
}

void ZoneSelectionModel::deselect(const QString &zoneId)
{
    if (m_selected.remove(zoneId))
        emit selectionChanged();
}

void ZoneSelectionModel::clear()
{
    if (m_selected.isEmpty())
        return;
    m_selected.clear();
    emit selectionChanged();
}

// Call this with each page as it is shown. With zone a selected, a and b known and a new page
// holding only c, b is dropped, a and c are known, and only c counts as shown. Pruning happens
// only here, so a zone deselected in between stays known until the next page.
void ZoneSelectionModel::noteShownZones(const QList<Zone> &page)
{
    // Only what can still be needed is kept: the selected zones and the page shown now.
    for (auto it = m_known.begin(); it != m_known.end();) {
        if (m_selected.contains(it.key()))
            ++it;
        else
            it = m_known.erase(it);
    }
    m_shown.clear();
    for (const Zone &zone : page) {
        // Inserting replaces an older value, so a zone seen again takes its latest details.
        m_known.insert(zone.id, zone);
        m_shown.insert(zone.id);
    }
}

// A selected id whose zone was never shown is left out, so the list can be shorter than the
// selection. Its order is that of the set, which is unspecified.
QList<Zone> ZoneSelectionModel::selectedZoneValues() const
{
    QList<Zone> zones;
    for (const QString &id : m_selected) {
        const auto it = m_known.constFind(id);
        if (it != m_known.constEnd())
            zones << *it;
    }
    return zones;
}

QStringList ZoneSelectionModel::selectedZoneNames() const
{
    QStringList names;
    for (const QString &id : m_selected) {
        const auto it = m_known.constFind(id);
        // An unknown zone is listed by its id, so the list has as many entries as the selection.
        names << (it != m_known.constEnd() ? it->name : id);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

QStringList ZoneSelectionModel::hiddenSelectedZoneNames() const
{
    QStringList names;
    for (const QString &id : m_selected) {
        if (m_shown.contains(id))
            continue;
        const auto it = m_known.constFind(id);
        names << (it != m_known.constEnd() ? it->name : id);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool ZoneSelectionModel::isPageFullySelected(const QList<Zone> &page, const QSet<QString> &selected)
{
    // Without this check an empty page would pass the loop and count as fully selected.
    if (page.isEmpty())
        return false;
    for (const Zone &zone : page)
        if (!selected.contains(zone.id))
            return false;
    return true;
}

void ZoneSelectionModel::toggleSelectAll(const QList<Zone> &page)
{
    if (page.isEmpty())
        return;
    // Decided once before the loop, which changes the set it is read from. A partly selected page
    // is completed first: with a of a, b, c selected, one call selects all three and the next
    // removes them. Selections on other pages are untouched.
    const bool remove = isPageFullySelected(page, m_selected);
    for (const Zone &zone : page) {
        if (remove)
            m_selected.remove(zone.id);
        else
            m_selected.insert(zone.id);
    }
    emit selectionChanged();
}

QString ZoneSelectionModel::requiredConfirmationText(int count)
{
    // For 1 this gives "deleteall1zone", for 3 "deleteall3zones".
    return QStringLiteral("deleteall%1%2").arg(count).arg(count == 1 ? QStringLiteral("zone") : QStringLiteral("zones"));
}

bool ZoneSelectionModel::isConfirmationValid(const QString &typed, const QString &required)
{
    // Case and outer spaces or tabs are forgiven, inner ones are not: " DeleteAll3Zones " matches
    // "deleteall3zones", but "deleteall 3 zones" does not.
    QString text = typed.toLower();
    qsizetype start = 0, end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start) == required.toLower();
}

namespace {

// Every failed zone with its cause, a line each under the summary.
QString failureLines(const ZoneSelectionModel::BulkDeleteResult &result)
{
    return result.errors.isEmpty() ? QString() : QStringLiteral("\n\n") + result.errors.join(QLatin1Char('\n'));
}

// " 1 not deleted, 1 may or may not have been deleted, 1 failed.": each count apart, those that are not 0.
QString notDeletedClauses(const ZoneSelectionModel::BulkDeleteResult &result)
{
    QStringList parts;
    if (result.notMade > 0)
        parts << QStringLiteral("%1 not deleted").arg(result.notMade);
    if (result.unknown > 0)
        parts << QStringLiteral("%1 may or may not have been deleted").arg(result.unknown);
    // result.failed already includes the other two counts, so they are subtracted: 3 failed with 1
    // not made and 1 unknown leaves "1 failed". Callers make sure that result.failed is above 0,
    // so at least one clause exists.
    if (const int failed = result.failed - result.notMade - result.unknown; failed > 0)
        parts << QStringLiteral("%1 failed").arg(failed);
    return QLatin1Char(' ') + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

} // namespace

QString ZoneSelectionModel::resultMessage(const BulkDeleteResult &result)
{
    const QString plural = result.deleted == 1 ? QString() : QStringLiteral("s");
    if (result.notSent > 0) {
        // Unknown and not-made zones are already within failed. With 2 deleted, 1 failed and 4 not
        // sent, the text begins "Stopped after deleting 2 of 7 zones."
        const int total = result.deleted + result.failed + result.notSent;
        QString text = QStringLiteral("Stopped after deleting %1 of %2 %3.")
                           .arg(result.deleted)
                           .arg(total)
                           .arg(total == 1 ? QStringLiteral("zone") : QStringLiteral("zones"));
        if (result.failed > 0)
            text += notDeletedClauses(result) + failureLines(result);
        return text;
    }
    if (result.failed > 0)
        return QStringLiteral("Deleted %1 zone%2.").arg(result.deleted).arg(plural) + notDeletedClauses(result)
            + failureLines(result);
    return QStringLiteral("Deleted %1 zone%2 successfully").arg(result.deleted).arg(plural);
}

void ZoneSelectionModel::setBulkDeleting(bool value)
{
    setNotifying(this, m_isBulkDeleting, value, &ZoneSelectionModel::isBulkDeletingChanged);
}

void ZoneSelectionModel::setBulkDeleteWaitUntil(std::optional<Clock::Instant> until)
{
    setNotifying(this, m_deleteWaitUntil, std::move(until), &ZoneSelectionModel::bulkDeleteWaitChanged);
}

void ZoneSelectionModel::stopBulkDelete()
{
    // The token is handed only to the wait for a turn, so a deletion already sent still runs to
    // its answer and is counted.
    if (m_deleteCancel)
        m_deleteCancel->cancel();
}

QCoro::Task<ZoneSelectionModel::BulkDeleteResult> ZoneSelectionModel::bulkDeleteZones(QString token)
{
    BulkDeleteResult result;
    // A call during a running deletion returns an untouched result and sends nothing.
    if (m_isBulkDeleting)
        co_return result;
    // The model can be destroyed while the coroutine is suspended, so after the first wait its
    // members are reached only through this pointer.
    QPointer<ZoneSelectionModel> self(this);
    setBulkDeleting(true);
    const auto cancel = Cancellation::make();
    m_deleteCancel = cancel;
    const QList<QString> ids = m_selected.values();
    // Each failure is told by the zone's name, when it was shown.
    QHash<QString, QString> names;
    // Names are copied before the first wait, since a page change can prune m_known during the
    // run.
    for (const QString &id : ids)
        if (const auto it = m_known.constFind(id); it != m_known.constEnd())
            names.insert(id, it->name);
    const CloudflareAPIClient client(token);
    const std::function<void(std::optional<Clock::Instant>)> waiting = [self](std::optional<Clock::Instant> until) {
        if (self)
            self->setBulkDeleteWaitUntil(until);
    };
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // One deletion a zone across many zones is a fan-out: it keeps to the budget every screen shares.
        if (!co_await RequestBudget::shared().fanOutTurn(cancel, waiting)) {
            // The zone whose turn was refused counts too: stopping at index 2 of 5 leaves 3 not
            // sent.
            result.notSent = int(ids.size() - i);
            break;
        }
        const ChangeOutcome::ReadBack gone = ChangeReadBack::zoneDeleted(client, ids.at(i));
        // A retry after "may or may not": the zone read first; gone, the earlier try was made and nothing is sent.
        if (DangerViewModel::unsettledZoneDeletions().contains(ids.at(i)) && co_await gone() == true) {
            DangerViewModel::unsettledZoneDeletions().remove(ids.at(i));
            ++result.deleted;
            continue;
        }
        // A deletion whose answer was cut after its success status was made; one that got no answer of the
        // API's own is settled by reading the zone: gone is deleted.
        const auto settled = co_await settleChange(client.deleteZone(ids.at(i)));
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(settled.outcome, gone);
        // An unknown outcome is remembered so that the next attempt reads the zone first; a
        // settled one clears the mark.
        if (outcome.isUnknown())
            DangerViewModel::unsettledZoneDeletions().insert(ids.at(i));
        else
            DangerViewModel::unsettledZoneDeletions().remove(ids.at(i));
        // A change that was made but carries no answer counts as deleted. One made with the answer
        // false is a failure that is neither unknown nor not made, so it ends up in the plain
        // "failed" clause.
        if (outcome.wasMade() && settled.answer.value_or(true)) {
            ++result.deleted;
        } else {
            ++result.failed;
            if (outcome.isUnknown())
                ++result.unknown;
            else if (outcome.kind() == ChangeOutcome::Kind::notMade)
                ++result.notMade;
            const QString name = names.value(ids.at(i), ids.at(i));
            result.errors << shownName(name) + QStringLiteral(": ")
                    + (outcome.wasMade() ? QStringLiteral("Failed to delete zone") : outcome.failureTextWithStatus());
        }
    }
    if (self) {
        setBulkDeleteWaitUntil(std::nullopt);
        setBulkDeleting(false);
        // The whole selection goes, including failed and unsent zones; the error lines in the
        // result still name the failed ones.
        m_selected.clear();
        emit selectionChanged();
    }
    co_return result;
}
