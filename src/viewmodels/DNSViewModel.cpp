#include "viewmodels/DNSViewModel.h"

#include "models/DecodingError.h"
#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/DNSHistoryService.h"
#include "services/StatusBarService.h"
#include "services/ZoneRecordsRead.h"
#include "viewmodels/NotifyingSetter.h"
#include "viewmodels/TaskGuard.h"

#include <algorithm>

DNSViewModel::DNSViewModel(QObject *parent) : QObject(parent) {}

QString DNSViewModel::loadFailureText(const std::exception &error)
{
    return errorMessageSpellingOutDecoding(error);
}

QString DNSViewModel::loadFailureText(std::exception_ptr error)
{
    return errorMessageSpellingOutDecoding(error);
}

void DNSViewModel::loadDNSRecords(const QString &zoneId, const QString &token)
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    ++m_loadGeneration;

    startTask(
        TaskGuard(this, &DNSViewModel::m_loadGeneration),
        [zoneId, token](TaskGuard<DNSViewModel> self) -> QCoro::Task<> {
            // A whole read of the zone settles what History still holds as unconfirmed.
            ZoneRecordsRead read = co_await readZoneRecords(CloudflareAPIClient(token), zoneId);
            if (!self.isCurrent())
                co_return; // a newer load decides what the tab shows
            if (read)
                self->setDnsRecords(std::move(*read.records));
            else
                self->setErrorMessage(loadFailureText(read.failure));
            self->setIsLoading(false);
        },
        [](const TaskGuard<DNSViewModel> &self) {
            if (self.isCurrent())
                self->setIsLoading(false);
        });
}

void DNSViewModel::showRead(QList<DNSRecord> records)
{
    ++m_loadGeneration;
    setDnsRecords(std::move(records));
    setErrorMessage(std::nullopt);
    setIsLoading(false);
}

void DNSViewModel::deleteDNSRecord(const QString &recordId, const QString &zoneId, const QString &token,
                                   DeleteCompletion completion)
{
    // A retry of a deletion History holds as unconfirmed knows its own try: the zone is read first.
    const std::optional<QUuid> earlier = earlierDeleteUnsettled(zoneId, recordId);
    startTask(TaskGuard(this), [recordId, zoneId, token, earlier, completion = std::move(completion)](TaskGuard<DNSViewModel> self) -> QCoro::Task<> {
        const auto finish = [&](bool success, std::optional<QString> message, bool unsettled = false) {
            if (!completion)
                return;
            try {
                completion(success, std::move(message), unsettled);
            } catch (...) {
            }
        };
        // `read`: a whole read of the zone that showed the record gone, which the list then shows rather than
        // reading again.
        const auto done = [&](std::optional<QList<DNSRecord>> read = std::nullopt) {
            if (self) {
                QList<DNSRecord> kept = self->m_dnsRecords;
                kept.removeIf([&](const DNSRecord &r) { return r.id == recordId; });
                self->setDnsRecords(std::move(kept));
            }
            finish(true, std::nullopt);
            if (self && read)
                self->showRead(std::move(*read));
            else if (self)
                self->loadDNSRecords(zoneId, token);
        };
        // Whether a whole read of the zone (which settles the earlier try) no longer lists the record; nothing
        // when the read fails.
        const auto readGone = [&]() -> QCoro::Task<std::optional<bool>> {
            const ZoneRecordsRead read = co_await readZoneRecords(CloudflareAPIClient(token), zoneId);
            if (!read)
                co_return std::nullopt;
            co_return std::none_of(read.records->begin(), read.records->end(),
                                   [&](const DNSRecord &r) { return r.id == recordId; });
        };
        const CloudflareAPIClient client(token);
        if (earlier) {
            const ZoneRecordsRead read = co_await readZoneRecords(client, zoneId);
            if (!read) {
                // Sent blind, a refusal could not be told from the earlier try made: nothing goes out, and the
                // earlier try stays History's to settle, said until it is.
                const QString text = unreadRetryText(read.failure);
                StatusBarService::shared().showUntilSettled(text, StatusBarType::warning, {*earlier});
                co_return;
            }
            if (std::none_of(read.records->begin(), read.records->end(), [&](const DNSRecord &r) { return r.id == recordId; })) {
                done(read.records); // the earlier try was made: the read settled it, and it is the one History holds
                co_return;
            }
        }
        const auto settled = co_await settleChange(client.deleteDNSRecord(recordId, zoneId));
        // No answer of the API's own: the record gone from the zone shows that it was deleted.
        const ChangeOutcome::ReadBack holds = ChangeReadBack::recordDeleted(client, zoneId, recordId);
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(settled.outcome, holds);
        // Refused on a retry: the earlier try may have been made meanwhile ("Record does not exist."). The zone
        // read settles it, and the record gone is that try's, told and recorded once, with no error. Unread, the
        // refusal proves nothing of the earlier try: it stays History's to settle, said until it is.
        if (earlier && outcome.kind() == ChangeOutcome::Kind::refused) {
            const std::optional<bool> gone = co_await readGone();
            if (gone == true) {
                done();
                co_return;
            }
            if (!gone) {
                StatusBarService::shared().showUntilSettled(refusedRetryText(outcome.failureTextWithStatus()),
                                                            StatusBarType::warning, {*earlier});
                co_return;
            }
        }
        std::optional<QString> failure;
        if (!outcome.wasMade())
            failure = outcome.failureTextKeptInHistory();
        else if (settled.answer && !*settled.answer)
            failure = deleteFailedText;
        if (failure) {
            // Still unknown: the records read again under the message show what is there.
            if (self && !outcome.isUnknown())
                self->setErrorMessage(failure);
            finish(false, failure, outcome.isUnknown());
            if (outcome.isUnknown()) {
                // Said until History settles it (the completion recorded it).
                if (const auto kept = earlierDeleteUnsettled(zoneId, recordId))
                    StatusBarService::shared().keepUntilSettled({*kept}, *failure);
            }
            if (self && outcome.isUnknown())
                self->loadDNSRecords(zoneId, token);
            co_return;
        }
        done();
    });
}

QString DNSViewModel::unreadRetryText(std::exception_ptr failure)
{
    return ChangeOutcome::unreadRetryText(std::move(failure), true);
}

QString DNSViewModel::refusedRetryText(const QString &refusal)
{
    return ChangeOutcome::asSentence(refusal) + QLatin1Char(' ') + earlierTryText;
}

std::optional<QUuid> DNSViewModel::earlierDeleteUnsettled(const QString &zoneId, const QString &recordId)
{
    return DNSHistoryService::shared().unsettledDeletion(zoneId, recordId);
}

DNSHistoryEntry DNSViewModel::addedEntry(const Zone &zone, const DNSRecord &created)
{
    auto entry = DNSHistoryEntry::make(zone.name, zone.id, DNSHistoryAction::added, created.type, created.name);
    entry.newValue = created.content;
    entry.comment = QStringLiteral("Record added");
    if (!created.id.isEmpty()) // empty when the answer of the create could not be read
        entry.recordId = created.id;
    entry.newTTL = created.ttl;
    entry.newProxied = created.proxied;
    return entry;
}

DNSHistoryEntry DNSViewModel::editedEntry(const Zone &zone, const DNSRecord &before, const DNSRecord &after)
{
    auto entry = DNSHistoryEntry::make(zone.name, zone.id, DNSHistoryAction::edited, before.type, before.name);
    entry.oldValue = before.content;
    entry.newValue = after.content;
    entry.comment = QStringLiteral("Record edited");
    entry.recordId = before.id;
    entry.oldTTL = before.ttl;
    entry.newTTL = after.ttl;
    entry.oldProxied = before.proxied;
    entry.newProxied = after.proxied;
    // Kept so that a rollback can restore an MX or SRV record whole.
    entry.priority = before.priority;
    return entry;
}

DNSHistoryEntry DNSViewModel::deletedEntry(const Zone &zone, const DNSRecord &deleted)
{
    auto entry = DNSHistoryEntry::make(zone.name, zone.id, DNSHistoryAction::deleted, deleted.type, deleted.name);
    entry.oldValue = deleted.content;
    entry.recordId = deleted.id;
    entry.oldTTL = deleted.ttl;
    entry.oldProxied = deleted.proxied;
    entry.priority = deleted.priority;
    return entry;
}

namespace {

std::optional<QStringList> idList(const std::optional<QSet<QString>> &ids)
{
    if (!ids)
        return std::nullopt;
    QStringList list(ids->cbegin(), ids->cend());
    list.sort();
    return list;
}

} // namespace

DNSHistoryEntry DNSViewModel::unconfirmedAddedEntry(const Zone &zone, const QJsonObject &sent,
                                                    const std::optional<QSet<QString>> &before)
{
    DNSRecord asSent = ChangeReadBack::sentRecord(sent);
    asSent.name = ChangeReadBack::qualifiedName(asSent.name, zone.name);
    auto entry = addedEntry(zone, asSent);
    entry.unconfirmed = true;
    entry.sent = sent;
    entry.before = idList(before);
    return entry;
}

DNSHistoryEntry DNSViewModel::unreadAddedEntry(const Zone &zone, const QJsonObject &sent,
                                               const std::optional<QSet<QString>> &before)
{
    auto entry = unconfirmedAddedEntry(zone, sent, before);
    entry.unconfirmed = false;
    entry.unread = true;
    return entry;
}

DNSHistoryEntry DNSViewModel::unconfirmedEditedEntry(const Zone &zone, const DNSRecord &before, const QJsonObject &sent)
{
    DNSRecord after = before;
    const DNSRecord asSent = ChangeReadBack::sentRecord(sent);
    if (sent.contains(QStringLiteral("content")))
        after.content = asSent.content;
    if (asSent.ttl)
        after.ttl = asSent.ttl;
    if (asSent.proxied)
        after.proxied = asSent.proxied;
    auto entry = editedEntry(zone, before, after);
    entry.unconfirmed = true;
    entry.sent = sent;
    return entry;
}

DNSHistoryEntry DNSViewModel::unconfirmedDeletedEntry(const Zone &zone, const DNSRecord &record)
{
    auto entry = deletedEntry(zone, record);
    entry.unconfirmed = true;
    return entry;
}

void DNSViewModel::setDnsRecords(QList<DNSRecord> records)
{
    replaceNotifying(this, m_dnsRecords, std::move(records), &DNSViewModel::dnsRecordsChanged, &DNSViewModel::changed);
}

void DNSViewModel::setIsLoading(bool v)
{
    setNotifying(this, m_isLoading, v, &DNSViewModel::isLoadingChanged, &DNSViewModel::changed);
}

void DNSViewModel::setErrorMessage(std::optional<QString> v)
{
    setNotifying(this, m_errorMessage, std::move(v), &DNSViewModel::errorMessageChanged, &DNSViewModel::changed);
}
