// What an edit sends for a key's expiry, and how a listing is read against what the app wrote and the listing
// may not show yet.

#include "viewmodels/KVViewModel.h"

#include "models/HiddenCharacters.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "platform/HttpSession.h"
#include "services/KVExpiryMarks.h"
#include "viewmodels/AccountListTasks.h"

#include <QDateTime>

#include <algorithm>
#include <stdexcept>

namespace {

using AccountListTasks::startChange;
using Guard = TaskGuard<KVViewModel>;
using Client = std::shared_ptr<const CloudflareAPIClient>;

// Whether a listing shows the key's expiry: in a form the app reads and, after a TTL write, as an expiry other
// than those the key held before (`stale`), which a listing that lags behind the write still shows.
bool showsExpiry(const KVKey &listed, const std::optional<QList<qint64>> &stale)
{
    if (listed.expirationUnreadable)
        return false;
    return !stale || (listed.expiration && !stale->contains(*listed.expiration));
}

// Whether a listing shows that the key's expiry was removed: none, or one the key did not have before (written
// since by someone else). One it had before, or one in a form the app cannot read, is from before the removal.
bool showsRemoval(const KVKey &listed, const QList<qint64> &stale, bool anyStale)
{
    if (listed.expirationUnreadable)
        return false;
    return !listed.expiration || (!anyStale && !stale.contains(*listed.expiration));
}

std::function<qint64()> &clockForTesting()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 secondsNow()
{
    return clockForTesting() ? clockForTesting()() : QDateTime::currentSecsSinceEpoch();
}

const QString tooNearRefusal = QStringLiteral(
    "The key's expiry has passed or is less than a minute away, so the edit was not sent. Choose Remove expiry, or "
    "give an expiration TTL.");

// Whether the namespace holds `value` under `name`.
AccountListTasks::ReadBack holdsValue(Client client, QString accountId, QString namespaceId, QString name,
                                      QByteArray value)
{
    return [=]() -> QCoro::Task<std::optional<bool>> {
        try {
            if (!(co_await KVViewModel::listedKey(client, accountId, namespaceId, name)).key)
                co_return false;
            co_return (co_await client->readKVValue(accountId, namespaceId, name)) == value;
        } catch (...) {
            co_return std::nullopt;
        }
    };
}

} // namespace

void KVViewModel::setClockForTesting(std::function<qint64()> secondsSinceEpoch)
{
    clockForTesting() = std::move(secondsSinceEpoch);
}

QCoro::Task<KVViewModel::Listed> KVViewModel::listedKey(Client client, QString accountId, QString namespaceId,
                                                        QString name)
{
    const KVKeysPage page =
        co_await client->listKVKeys(accountId, namespaceId, name, std::nullopt, CloudflareAPIClient::kvKeysPerPage);
    Listed listed;
    if (page.serverTime)
        listed.clockOffset = *page.serverTime - secondsNow();
    const auto it = std::find_if(page.keys.cbegin(), page.keys.cend(), [&](const KVKey &k) { return k.name == name; });
    if (it != page.keys.cend())
        listed.key = *it;
    co_return listed;
}

void KVViewModel::takeListing(const QString &namespaceId, KVKeysPage &page)
{
    const qint64 now = secondsNow();
    if (page.serverTime)
        m_serverClockOffset = *page.serverTime - now;
    // A key written with a TTL keeps its expiry unknown until a listing shows the write; one whose expiry was
    // removed has none, whatever a listing from before the removal still shows.
    KVExpiryMarks &marks = KVExpiryMarks::shared();
    QStringList shown;
    for (KVKey &key : page.keys) {
        const std::optional<KVExpiryMarks::Mark> mark = marks.find(namespaceId, key.name, now);
        if (!mark)
            continue;
        if (mark->removed ? showsRemoval(key, mark->stale, mark->anyStale) : showsExpiry(key, mark->stale)) {
            shown << key.name;
        } else if (mark->removed) {
            key.expiration.reset();
            key.expirationUnreadable = false;
        } else {
            key.expiration.reset();
            key.expirationUnreadable = true;
        }
    }
    marks.remove(namespaceId, shown);
}

void KVViewModel::writeValue(const QString &keyName, const QByteArray &value, std::optional<qint64> expirationTtl,
                             bool isNewKey, Completion completion, bool removeExpiry)
{
    m_expiryRefusal.reset();
    if (!canChange(true, completion))
        return;
    // An edit keeps what the user did not touch: the key's metadata and, without a new TTL, its expiry.
    std::optional<qint64> keptExpiration;
    bool keptUnknown = false;
    std::optional<QJsonValue> keptMetadata;
    if (!isNewKey) {
        for (const KVKey &k : std::as_const(m_keys)) {
            if (k.name == keyName) {
                keptExpiration = k.expiration;
                keptUnknown = k.expirationUnreadable;
                keptMetadata = k.metadataValue();
                break;
            }
        }
    }
    const std::optional<KVExpiryMarks::Mark> mark =
        KVExpiryMarks::shared().find(m_selectedNamespace->id, keyName, secondsNow());
    const bool marked = mark.has_value();
    // Removed: the key has no expiry, whatever a listing from before the removal still shows.
    const bool removedBefore = marked && mark->removed;
    if (removedBefore && !isNewKey) {
        keptExpiration.reset();
        keptUnknown = false;
    }
    const std::optional<QList<qint64>> pending =
        marked && !mark->removed ? std::optional<QList<qint64>>(mark->stale) : std::nullopt;
    // After a TTL write or a removal, the listing that still shows what the key held before does not show it.
    QList<qint64> stale = marked ? mark->stale : QList<qint64>();
    if (keptExpiration && !stale.contains(*keptExpiration))
        stale.append(*keptExpiration);
    // Sent with neither an expiration nor a TTL, the key never expires: what a removal asks.
    removeExpiry = removeExpiry && !expirationTtl;
    const std::optional<qint64> sentExpiration = expirationTtl || removeExpiry ? std::nullopt : keptExpiration;
    // An expiry not known yet is read before an edit that keeps it: sent without it, the key would lose it.
    const bool readExpiryFirst =
        !isNewKey && !expirationTtl && !removeExpiry && !removedBefore && (keptUnknown || pending);
    // A write that leaves the key without an expiry it had is a removal too, until a listing shows it.
    const bool marksRemoval = !expirationTtl && !sentExpiration && !readExpiryFirst && (removeExpiry || marked);
    // The expiry it had is not known (a TTL's not listed yet, or one in a form the app cannot read).
    const bool anyStale = marksRemoval && ((marked && mark->anyStale) || pending || keptUnknown);
    startChange(
        this, &KVViewModel::setIsMutating, completion,
        isNewKey ? QStringLiteral("Key created") : QStringLiteral("Key updated"),
        [client = m_apiClient, accountId = *m_accountId, namespaceId = m_selectedNamespace->id, keyName, value,
         expirationTtl, sentExpiration, keptMetadata, isNewKey, readExpiryFirst, pending, stale, marksRemoval,
         anyStale, clockOffset = m_serverClockOffset](Guard self) -> QCoro::Task<> {
            std::optional<qint64> expiration = sentExpiration;
            // A kept expiry is judged on the server's clock, by the Date of the read it came from.
            std::optional<qint64> offset = clockOffset;
            QString refusal;
            if (readExpiryFirst) {
                std::optional<KVKey> listed;
                try {
                    Listed read = co_await listedKey(client, accountId, namespaceId, keyName);
                    listed = std::move(read.key);
                    if (read.clockOffset)
                        offset = read.clockOffset;
                } catch (...) {
                    refusal = QStringLiteral("The key's expiry could not be read, so the edit was not sent. ") +
                              errorMessageOnly(std::current_exception());
                }
                if (refusal.isEmpty() && listed && listed->expirationUnreadable && !pending)
                    refusal = QStringLiteral("The key's expiry is listed in a form this app cannot read, so the "
                                             "edit was not sent. Give an expiration TTL to replace it, or choose "
                                             "Remove expiry.");
                else if (refusal.isEmpty() && (!listed || !showsExpiry(*listed, pending)))
                    refusal = QStringLiteral(
                        "The key's new expiry is not listed yet, so the edit was not sent. Try again in a moment.");
                if (refusal.isEmpty())
                    expiration = listed->expiration;
            }
            // The API refuses an expiry that is not a minute ahead; a few seconds more for the request's way.
            constexpr qint64 travel = 10;
            if (refusal.isEmpty() && expiration && *expiration < secondsNow() + offset.value_or(0) + minimumExpiryLead + travel)
                refusal = tooNearRefusal;
            // Nothing has left yet.
            if (!refusal.isEmpty()) {
                if (self)
                    self->m_expiryRefusal = refusal;
                throw std::runtime_error(refusal.toStdString());
            }
            const qint64 sentAt = secondsNow();
            std::optional<TransportError> unsent;
            try {
                co_await client->writeKVValue(accountId, namespaceId, keyName, value, expirationTtl, expiration,
                                              keptMetadata);
            } catch (const TransportError &e) {
                // Never sent (a proxy's refusal, say): its words alone would not say which key.
                if (e.outcomeUnknown() || e.statusArrived() != 0 || e.timedOut())
                    throw;
                unsent = e;
            }
            if (unsent)
                throw TransportError(unsent->code(),
                                     QStringLiteral("Key \"%1\" not saved: %2").arg(shownName(keyName), unsent->text()));
            // A TTL's expiry is what the server stored, known once a listing shows the write.
            bool expiryUnknown = false;
            std::optional<qint64> listedOffset;
            if (expirationTtl) {
                std::optional<KVKey> listed;
                try {
                    Listed read = co_await listedKey(client, accountId, namespaceId, keyName);
                    listed = std::move(read.key);
                    listedOffset = read.clockOffset;
                } catch (...) {
                }
                expiryUnknown = !listed || !showsExpiry(*listed, stale);
                expiration = expiryUnknown ? std::nullopt : listed->expiration;
            }
            // Kept whether or not this screen is still there: the next one, or the next run, judges by it.
            KVExpiryMarks &marks = KVExpiryMarks::shared();
            if (expiryUnknown)
                marks.put(namespaceId, keyName, {stale, false, false, sentAt});
            else if (marksRemoval)
                marks.put(namespaceId, keyName, {stale, true, anyStale, sentAt});
            else
                marks.remove(namespaceId, {keyName});
            if (!self)
                co_return;
            if (listedOffset)
                self->m_serverClockOffset = listedOffset;
            if (!self->isSelected(namespaceId))
                co_return;
            QList<KVKey> keys = self->m_keys;
            const auto it = std::find_if(keys.begin(), keys.end(), [&](const KVKey &k) { return k.name == keyName; });
            if (it != keys.end()) {
                it->expiration = expiration;
                it->expirationUnreadable = expiryUnknown;
                if (isNewKey) {
                    // Written without metadata: the server dropped what the key had.
                    it->metadata.reset();
                }
            } else if (isNewKey) {
                KVKey fresh{keyName, expiration, std::nullopt};
                fresh.expirationUnreadable = expiryUnknown;
                keys.prepend(std::move(fresh));
            }
            self->setKeys(std::move(keys));
        },
        rereadKeys(), holdsValue(m_apiClient, *m_accountId, m_selectedNamespace->id, keyName, value));
}
