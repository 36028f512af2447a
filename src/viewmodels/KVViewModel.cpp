/*
 * Turns calls from the KV screens into Cloudflare API requests and folds the answers back into one
 * set of published fields. Loads hand startLoad a request, an apply step and a generation counter,
 * which clearing the selection also moves on; changes hand startChange a request, a reread for an
 * unclear end and mostly a read-back that asks the server whether the change holds. loadNamespaces
 * has to come first, since it sets the client and account the rest depend on, and a namespace must
 * be selected before its keys can be loaded, read or deleted. Requests copy their client, account
 * and namespace id when they start, so a later switch cannot redirect them, and the answer to a
 * change is checked against what is current before a list is touched.
 */
#include "viewmodels/KVViewModel.h"

#include "models/HiddenCharacters.h"
#include "models/SearchRule.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "networking/OffThread.h"
#include "platform/HttpSession.h"
#include "viewmodels/AccountListTasks.h"
#include "viewmodels/DisplayFormat.h"
#include "viewmodels/NotifyingSetter.h"

#include <QCollator>
#include <QDateTime>

#include <algorithm>
#include <stdexcept>

namespace {

using AccountListTasks::finish;
using AccountListTasks::readBack;
using AccountListTasks::startChange;
using AccountListTasks::startLoad;
using Guard = TaskGuard<KVViewModel>;
using Client = std::shared_ptr<const CloudflareAPIClient>;

// The names of every key of a namespace, all pages.
QCoro::Task<QSet<QString>> allKeyNames(Client client, QString accountId, QString namespaceId)
{
    // Filled completely or not returned: a page that throws ends the coroutine. A partial set
    // would be harmful, because the bulk delete's read-back takes a name missing here as a deleted
    // key.
    QSet<QString> names;
    std::optional<QString> cursor;
    do {
        // No prefix, whatever m_keysPrefix holds: the deleted keys are looked for in the whole
        // namespace, not in the listing on screen.
        const KVKeysPage page =
            co_await client->listKVKeys(accountId, namespaceId, std::nullopt, cursor, CloudflareAPIClient::kvKeysPerPage);
        for (const KVKey &key : page.keys)
            names.insert(key.name);
        // An empty cursor has to become nullopt: an optional holding an empty string still tests
        // true, so the loop would go on after the last page.
        cursor = page.cursor && !page.cursor->isEmpty() ? page.cursor : std::nullopt;
    } while (cursor);
    co_return names;
}

// The parameters are taken by value because the coroutine can be suspended past the end of the
// call that started it; references could dangle by then. An error in the listing is passed on as
// an exception, not turned into "not listed".
QCoro::Task<bool> keyListed(Client client, QString accountId, QString namespaceId, QString name)
{
    co_return (co_await KVViewModel::listedKey(std::move(client), std::move(accountId), std::move(namespaceId),
                                               std::move(name)))
        .key.has_value();
}

// The keys a bulk delete that ended early left, for its failure list: every one, written out, those of the
// batch it ended on apart from those never sent.
QString keysLeft(const QStringList &batch, bool perhapsDeleted, const QStringList &unsent)
{
    // One key a line, under the summary: the toast lists every one, each name read whole.
    const QString state = perhapsDeleted ? QStringLiteral(": Perhaps not deleted") : QStringLiteral(": Not deleted");
    // For plain names a and b in the batch and c unsent, with perhapsDeleted set, the lines are
    // "a: Perhaps not deleted", "b: Perhaps not deleted" and "c: Not sent". The join leaves no
    // line break after the last one.
    QStringList lines;
    lines.reserve(batch.size() + unsent.size());
    for (const QString &name : batch)
        lines << shownName(name) + state;
    for (const QString &name : unsent)
        lines << shownName(name) + QStringLiteral(": Not sent");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

KVViewModel::KVViewModel(QObject *parent) : QObject(parent)
{
}

KVViewModel::~KVViewModel() = default;

// Walks the loaded keys rather than the set, which has no order of its own; each lookup in the set
// is by hash, so a large selection does not multiply the work.
QList<KVKey> KVViewModel::loadedKeys(const QSet<QString> &names) const
{
    QList<KVKey> out;
    for (const KVKey &key : m_keys) {
        if (names.contains(key.name))
            out.append(key);
    }
    return out;
}

QString KVViewModel::trimBlanks(const QString &text)
{
    // The tab is named on its own because Unicode files it under control characters, not space
    // separators. Line breaks such as "\n" are control characters too and so stop the trimming; a
    // no-break space is a separator and is trimmed.
    const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    // Bounded by start, so a text of blanks only ends with start equal to end and gives an empty
    // string. For tab, space, "ab", space, "\n" the start moves to 2 and the end stays at 6: the
    // final "\n" is not blank, so the space before it is kept as well.
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QList<KVNamespace> KVViewModel::filterNamespaces(const QList<KVNamespace> &namespaces, const QString &searchText)
{
    return filterBySearch(namespaces, searchText, [](const KVNamespace &ns) { return ns.title; });
}

QList<KVKey> KVViewModel::filterKeys(const QList<KVKey> &keys, const QString &searchText)
{
    return filterBySearch(keys, searchText, [](const KVKey &key) { return key.name; });
}

void KVViewModel::sortNamespaces(QList<KVNamespace> &namespaces)
{
    // One collator serves the whole sort, with the default locale's order. Titles that differ only
    // in case compare equal, and the stable sort then keeps them as they came: "beta", "Alpha",
    // "alpha" becomes "Alpha", "alpha", "beta".
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(namespaces.begin(), namespaces.end(), [&collator](const KVNamespace &a, const KVNamespace &b) {
        return collator.compare(a.title, b.title) < 0;
    });
}

bool KVViewModel::isSelected(const QString &namespaceId) const
{
    // False for every id when nothing is selected, so an answer that arrives after the selection
    // was cleared is turned away by the same test.
    return m_selectedNamespace && m_selectedNamespace->id == namespaceId;
}

// ---- Namespaces -----------------------------------------------------------------------------------

void KVViewModel::loadNamespaces(const QString &token, const QString &accountId)
{
    // Account and client are replaced at once, before the answer: a change started from here on
    // uses the new pair, while requests already running keep the client they captured.
    m_accountId = accountId;
    auto client = std::make_shared<const CloudflareAPIClient>(token);
    m_apiClient = client;
    startLoad(
        this, &KVViewModel::m_namespacesGeneration,
        {&KVViewModel::setIsLoadingNamespaces, &KVViewModel::setNamespacesErrorMessage},
        [client, accountId] { return client->listAllKVNamespaces(accountId); },
        [](KVViewModel *self, QList<KVNamespace> namespaces) {
            sortNamespaces(namespaces);
            self->setNamespaces(std::move(namespaces));
        });
}

void KVViewModel::switchAccount(const QString &token, const QString &accountId)
{
    // Comes first so that key pages still on their way belong to an old generation and cannot fill
    // the list emptied below. Clearing the selection is a second barrier, since a page is also
    // checked against the selected namespace.
    bumpKeysGeneration();
    setSelectedNamespace(std::nullopt);
    setKeys({});
    m_keysCursor.reset();
    m_keysPrefix.reset();
    setHasMoreKeys(false);
    // Cleared by hand, because the load that set the flag belongs to the listing just given up.
    setIsLoadingKeys(false);
    setKeysErrorMessage(std::nullopt);
    setNamespaces({});
    // Last, because it sets m_accountId and starts the request whose answer fills the list emptied
    // just above.
    loadNamespaces(token, accountId);
}

bool KVViewModel::canChange(bool inNamespace, const Completion &completion) const
{
    // Callers rely on this before they dereference m_accountId, m_apiClient or, with inNamespace,
    // m_selectedNamespace, also inside rereadNamespaces, namespacesHold and rereadKeys. A caller
    // that gets false must simply return: the completion has already been told.
    if (m_apiClient && m_accountId && (!inNamespace || m_selectedNamespace))
        return true;
    finish(completion, false);
    return false;
}

void KVViewModel::createNamespace(const QString &title, Completion completion)
{
    if (!canChange(false, completion))
        return;
    startChange(this, &KVViewModel::setIsMutating, completion, QStringLiteral("Namespace \"%1\" created").arg(shownName(title)),
                [client = m_apiClient, accountId = *m_accountId, title](Guard self) -> QCoro::Task<> {
                    const KVNamespace created = co_await client->createKVNamespace(accountId, title);
                    // The model may be gone or show another account by the time the answer is
                    // here; the namespace was still created, but it does not belong in the list
                    // now shown.
                    if (self && self->m_accountId == accountId) {
                        QList<KVNamespace> list = self->m_namespaces;
                        list.append(created);
                        // The new entry was appended at the end, so the list is sorted again to
                        // put it where a fresh load would.
                        sortNamespaces(list);
                        self->setNamespaces(std::move(list));
                    }
                },
                rereadNamespaces(), namespacesHold([title](const QList<KVNamespace> &list) {
                    // Judged by title, because the id of a new namespace is known only from the
                    // answer, which is what is missing when a read-back is needed.
                    return std::any_of(list.cbegin(), list.cend(), [&](const KVNamespace &n) { return n.title == title; });
                }));
}

void KVViewModel::renameNamespace(const KVNamespace &ns, const QString &newTitle, Completion completion)
{
    if (!canChange(false, completion))
        return;
    startChange(this, &KVViewModel::setIsMutating, completion, QStringLiteral("Namespace renamed"),
                [client = m_apiClient, accountId = *m_accountId, namespaceId = ns.id,
                 newTitle](Guard self) -> QCoro::Task<> {
                    co_await client->renameKVNamespace(accountId, namespaceId, newTitle);
                    if (!self || self->m_accountId != accountId)
                        co_return;
                    QList<KVNamespace> list = self->m_namespaces;
                    // In place: a rename does not move the namespace.
                    const auto it = std::find_if(list.begin(), list.end(),
                                                 [&](const KVNamespace &n) { return n.id == namespaceId; });
                    // The namespace can be absent if the list was reloaded or changed during the
                    // request; then no title is touched.
                    if (it != list.end())
                        it->title = newTitle;
                    self->setNamespaces(list);
                    if (self->isSelected(namespaceId))
                        self->setSelectedNamespace(it != list.end() ? std::optional<KVNamespace>(*it) : std::nullopt);
                },
                rereadNamespaces(), namespacesHold([namespaceId = ns.id, newTitle](const QList<KVNamespace> &list) {
                    return std::any_of(list.cbegin(), list.cend(), [&](const KVNamespace &n) {
                        // Both have to match: the id alone would also be found when the rename
                        // never happened, and the title alone could belong to another namespace.
                        return n.id == namespaceId && n.title == newTitle;
                    });
                }));
}

void KVViewModel::deleteNamespace(const KVNamespace &ns, Completion completion)
{
    if (!canChange(false, completion))
        return;
    startChange(this, &KVViewModel::setIsMutating, completion, QStringLiteral("Namespace \"%1\" deleted").arg(shownName(ns.title)),
                [client = m_apiClient, accountId = *m_accountId, namespaceId = ns.id](Guard self) -> QCoro::Task<> {
                    co_await client->deleteKVNamespace(accountId, namespaceId);
                    if (!self || self->m_accountId != accountId)
                        co_return;
                    QList<KVNamespace> list = self->m_namespaces;
                    list.removeIf([&](const KVNamespace &n) { return n.id == namespaceId; });
                    self->setNamespaces(std::move(list));
                    if (self->isSelected(namespaceId)) {
                        // Moved on before the keys are emptied, as in switchAccount, so that a
                        // page of the deleted namespace still on its way is not taken as current.
                        self->bumpKeysGeneration();
                        self->setSelectedNamespace(std::nullopt);
                        self->setKeys({});
                    }
                },
                rereadNamespaces(), namespacesHold([namespaceId = ns.id](const QList<KVNamespace> &list) {
                    // The reverse of the other two checks: the delete holds when the id is no
                    // longer in the server's list.
                    return std::none_of(list.cbegin(), list.cend(), [&](const KVNamespace &n) { return n.id == namespaceId; });
                }));
}

std::function<void(KVViewModel *)> KVViewModel::rereadNamespaces() const
{
    // The namespaces of the account the change was sent to, while it is still the one shown.
    return [token = m_apiClient->token(), accountId = *m_accountId](KVViewModel *self) {
        // Compared when the reread runs, not when it is built. Without this test, a change that
        // ended after an account switch would load the old account again and make it the current
        // one.
        if (self->m_accountId == accountId)
            self->loadNamespaces(token, accountId);
    };
}

ChangeOutcome::ReadBack KVViewModel::namespacesHold(std::function<bool(const QList<KVNamespace> &)> held) const
{
    // Asks the server for a new list instead of looking at m_namespaces, which may be older than
    // the change or belong to another account by then.
    return readBack([client = m_apiClient, accountId = *m_accountId] { return client->listAllKVNamespaces(accountId); },
                    std::move(held));
}

std::function<void(KVViewModel *)> KVViewModel::rereadKeys() const
{
    // The listing the change touched, from its start, while its namespace is still the open one.
    return [accountId = *m_accountId, namespaceId = m_selectedNamespace->id](KVViewModel *self) {
        // Uses the prefix in force when the reread runs, so a search by prefix started since the
        // change is kept.
        if (self->m_accountId == accountId && self->isSelected(namespaceId))
            self->loadKeys(self->m_keysPrefix, true);
    };
}

// ---- Keys -----------------------------------------------------------------------------------------

void KVViewModel::selectNamespace(const KVNamespace &ns)
{
    setSelectedNamespace(ns);
    setHasMoreKeys(false);
    // A new listing: no keys and no cursor yet, and the pages still coming for the one before are dropped.
    loadKeys(std::nullopt, true);
}

void KVViewModel::loadKeys(const std::optional<QString> &prefix, bool reset)
{
    // Also the reason a call without a selection is harmless: no field is touched and no request
    // goes out.
    if (!m_apiClient || !m_accountId || !m_selectedNamespace)
        return;
    // The old keys go before the request starts, so a failed reset leaves an empty list and not
    // the keys of another prefix. Without reset, the prefix argument is ignored and m_keysPrefix
    // counts.
    if (reset) {
        setKeys({});
        m_keysCursor.reset();
        m_keysPrefix = prefix;
    }
    // The next page belongs to the listing it continues, with that listing's prefix.
    startLoad(
        this, &KVViewModel::m_keysGeneration, {&KVViewModel::setIsLoadingKeys, &KVViewModel::setKeysErrorMessage},
        [client = m_apiClient, accountId = *m_accountId, namespaceId = m_selectedNamespace->id,
         listingPrefix = m_keysPrefix, cursor = m_keysCursor] {
            return client->listKVKeys(accountId, namespaceId, listingPrefix, cursor, CloudflareAPIClient::kvKeysPerPage);
        },
        [reset, namespaceId = m_selectedNamespace->id](KVViewModel *self, KVKeysPage page) {
            // Has to run before the keys are moved out or appended, since it works on the page in
            // place.
            self->takeListing(namespaceId, page);
            self->setKeys(reset ? std::move(page.keys) : self->m_keys + page.keys);
            // An absent or empty cursor ends the listing.
            const bool more = page.cursor && !page.cursor->isEmpty();
            // The cursor moves on only when its page has arrived, so after a failed load the next
            // attempt asks for the same page again.
            self->m_keysCursor = more ? page.cursor : std::nullopt;
            self->setHasMoreKeys(more);
        },
        [namespaceId = m_selectedNamespace->id](KVViewModel *self) { return self->isSelected(namespaceId); });
}

void KVViewModel::loadMoreKeysIfNeeded()
{
    // The loading test keeps repeated scroll events from sending the same cursor twice, which
    // would append the same page twice. The nullopt below is not a new prefix: without reset,
    // loadKeys continues with the stored one.
    if (m_hasMoreKeys && !m_isLoadingKeys)
        loadKeys(std::nullopt, false);
}

void KVViewModel::readValue(const KVKey &key, ValueCompletion completion)
{
    // Wraps the completion so that a missing one is skipped and an exception thrown by it goes no
    // further, neither into the caller on the early return nor into the task.
    const auto done = [completion](std::optional<KVValueShown> value) {
        if (!completion)
            return;
        try {
            completion(std::move(value));
        } catch (...) {
        }
    };
    if (!m_apiClient || !m_accountId || !m_selectedNamespace) {
        done(std::nullopt);
        return;
    }
    startTask(Guard(this), [client = m_apiClient, accountId = *m_accountId, namespaceId = m_selectedNamespace->id,
                            name = key.name, done](Guard) -> QCoro::Task<> {
        // Stays empty when the read or the conversion throws, which is how the completion learns
        // of the failure. The selection is not looked at again here, so the value handed over is
        // that of the key asked for, even if another namespace has been selected since.
        std::optional<KVValueShown> value;
        // Built before the await: a lambda temporary inside an awaited call is destroyed twice by GCC 12.
        const std::function<KVValueShown(const QByteArray &)> shownOf = [](const QByteArray &bytes) {
            return KVValueShown::of(bytes);
        };
        try {
            QByteArray bytes = co_await client->readKVValue(accountId, namespaceId, name);
            // Up to the API's 25 MiB: its text, written out or not, is made on a pool thread.
            value = co_await readOffThread<KVValueShown>(std::move(bytes), shownOf);
        } catch (...) {
            AccountListTasks::toast(errorMessageOnly(std::current_exception()), QString());
        }
        // Outside the try block and reached on both paths, so the completion is called once, after
        // any error toast.
        done(std::move(value));
    });
}

void KVViewModel::removeKeys(const QString &namespaceId, const QStringList &names)
{
    // The namespace test also covers an account switch, since that clears the selection. With
    // nothing to remove it returns before the list is copied and published again.
    if (names.isEmpty() || !isSelected(namespaceId))
        return;
    const QSet<QString> gone(names.begin(), names.end());
    QList<KVKey> kept = m_keys;
    kept.removeIf([&](const KVKey &k) { return gone.contains(k.name); });
    setKeys(std::move(kept));
}

void KVViewModel::deleteKey(const KVKey &key, Completion completion)
{
    if (!canChange(true, completion))
        return;
    startChange(this, &KVViewModel::setIsMutating, completion, QStringLiteral("Key deleted"),
                [client = m_apiClient, accountId = *m_accountId, namespaceId = m_selectedNamespace->id,
                 name = key.name](Guard self) -> QCoro::Task<> {
                    // Throws when the delete fails, so the line that takes the key off the list is
                    // reached only after a success.
                    co_await client->deleteKVValue(accountId, namespaceId, name);
                    if (self)
                        self->removeKeys(namespaceId, {name});
                },
                rereadKeys(),
                readBack([client = m_apiClient, accountId = *m_accountId, namespaceId = m_selectedNamespace->id,
                          name = key.name] { return keyListed(client, accountId, namespaceId, name); },
                         [](bool listed) { return !listed; }));
}

void KVViewModel::bulkDeleteKeys(const QList<KVKey> &keys, Completion completion)
{
    // Tested before canChange and reported as a failure, so the caller's completion is still
    // called although nothing is sent.
    if (keys.isEmpty()) {
        finish(completion, false);
        return;
    }
    if (!canChange(true, completion))
        return;
    // Only the names are needed and they are captured by value, so the run does not depend on the
    // caller's list or on m_keys, which can change between batches.
    QStringList names;
    for (const KVKey &k : keys)
        names << k.name;
    // The batches go one after another, each settled on its own: one whose answer never came is read back,
    // and the run goes on only past a batch the server made. The keys of the batches made are gone.
    startChange(this, &KVViewModel::setIsMutating, completion, DisplayFormat::count(names.size(), QStringLiteral("key deleted"), QStringLiteral("keys deleted")),
                [client = m_apiClient, accountId = *m_accountId, namespaceId = m_selectedNamespace->id, names,
                 reread = rereadKeys()](Guard self) -> QCoro::Task<ChangeOutcome> {
                    // Counts the keys of the batches known to be made, and is at the same time the
                    // index where the next batch starts. Everything before it is deleted, on the
                    // server's word or by read-back.
                    qsizetype done = 0;
                    ChangeOutcome last;
                    while (done < names.size()) {
                        const QStringList batch = names.mid(done, CloudflareAPIClient::kvBulkDeleteLimit);
                        // Built before the await: a lambda temporary inside an awaited call is destroyed twice
                        // by this compiler (GCC 12).
                        const ChangeOutcome sent =
                            co_await settleChange(client->bulkDeleteKVKeys(accountId, namespaceId, batch));
                        ChangeOutcome::ReadBack holds =
                            readBack([client, accountId, namespaceId] { return allKeyNames(client, accountId, namespaceId); },
                                     [batch](const QSet<QString> &listed) {
                                         // A batch counts as made only when none of its names is
                                         // listed any more; a single one still there is enough to
                                         // stop the run.
                                         return std::none_of(batch.cbegin(), batch.cend(),
                                                             [&](const QString &n) { return listed.contains(n); });
                                     });
                        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(sent, std::move(holds));
                        // Covers both a batch that failed and one whose outcome is still unknown
                        // after the read-back. Going on past either would make the count in the
                        // message wrong.
                        if (!outcome.wasMade()) {
                            if (self)
                                self->removeKeys(namespaceId, names.first(done));
                            // The toast stays: how far the run got, why it ended, and which keys are left.
                            if (outcome.isUnknown() && self && reread)
                                reread(self.get());
                            // Keys that may or may not have been deleted, and keys never sent, are counted apart
                            // from those not deleted; the toast is drawn as "may or may not" when nothing failed.
                            const QStringList unsent = names.mid(done + batch.size());
                            // If the limit were 100 and the second batch of 250 keys failed, done
                            // is 100: the first 100 names leave the list, the batch holds the next
                            // 100 and unsent the last 50. The message then says 100 of 250 deleted
                            // and 50 not sent, and the 100 that failed are named in the list below
                            // it.
                            QString counts = QStringLiteral("%1 of %2 deleted")
                                                 .arg(done)
                                                 .arg(DisplayFormat::count(names.size(), QStringLiteral("key"),
                                                                           QStringLiteral("keys")));
                            if (outcome.isUnknown())
                                counts += QStringLiteral(", %1 may or may not have been deleted").arg(batch.size());
                            if (!unsent.isEmpty())
                                counts += QStringLiteral(", %1 not sent").arg(unsent.size());
                            const ToldEnd::Kind kind = outcome.isUnknown() ? ToldEnd::Kind::mayOrMayNot
                                                                           : ToldEnd::Kind::failed;
                            // Thrown, not returned, so the run ends here with its own message. The
                            // three texts go into a single arg call, which fills all places at
                            // once; with chained calls, a "%1" inside a key name would be taken
                            // for a place to fill.
                            throw AccountListTasks::FailureList(
                                QStringLiteral("%1. %2\n\n%3")
                                    .arg(counts, ChangeOutcome::asSentence(outcome.failureText()),
                                         keysLeft(batch, outcome.isUnknown(), unsent))
                                    .toStdString(),
                                kind);
                        }
                        // A batch made with its answer lost makes the run's end read the keys again.
                        if (!last.answerLost())
                            last = outcome;
                        // Adds the real size of the batch, as the last one may be shorter than the
                        // limit; that way done ends exactly at names.size().
                        done += batch.size();
                    }
                    // The list on screen shrinks once, at the end of the run, not after each
                    // batch.
                    if (self)
                        self->removeKeys(namespaceId, names);
                    // Carries a lost answer from any batch to startChange, which gets no read-back
                    // of its own because each batch was already settled above.
                    co_return last;
                },
                rereadKeys(), {});
}

// ---- Setters --------------------------------------------------------------------------------------

void KVViewModel::setNamespaces(QList<KVNamespace> v)
{
    // Published state is changed through these setters, so that both the field's own signal and
    // the general changed() can be given. The cursor, the prefix and the account id have no signal
    // and are assigned directly.
    replaceNotifying(this, m_namespaces, std::move(v), &KVViewModel::namespacesChanged, &KVViewModel::changed);
}

void KVViewModel::setKeys(QList<KVKey> v)
{
    replaceNotifying(this, m_keys, std::move(v), &KVViewModel::keysChanged, &KVViewModel::changed);
}

void KVViewModel::setIsLoadingNamespaces(bool v)
{
    setNotifying(this, m_isLoadingNamespaces, v, &KVViewModel::isLoadingNamespacesChanged, &KVViewModel::changed);
}

void KVViewModel::setIsLoadingKeys(bool v)
{
    setNotifying(this, m_isLoadingKeys, v, &KVViewModel::isLoadingKeysChanged, &KVViewModel::changed);
}

void KVViewModel::setHasMoreKeys(bool v)
{
    setNotifying(this, m_hasMoreKeys, v, &KVViewModel::hasMoreKeysChanged, &KVViewModel::changed);
}

void KVViewModel::setNamespacesErrorMessage(std::optional<QString> v)
{
    setNotifying(this, m_namespacesErrorMessage, std::move(v), &KVViewModel::namespacesErrorMessageChanged,
                 &KVViewModel::changed);
}

void KVViewModel::setKeysErrorMessage(std::optional<QString> v)
{
    // An empty optional means there is no error to show, which is how switchAccount clears a
    // message left by the account before.
    setNotifying(this, m_keysErrorMessage, std::move(v), &KVViewModel::keysErrorMessageChanged, &KVViewModel::changed);
}

void KVViewModel::setSelectedNamespace(std::optional<KVNamespace> v)
{
    setNotifying(this, m_selectedNamespace, std::move(v), &KVViewModel::selectedNamespaceChanged,
                 &KVViewModel::changed);
}

void KVViewModel::setIsMutating(bool v)
{
    setNotifying(this, m_isMutating, v, &KVViewModel::isMutatingChanged, &KVViewModel::changed);
}
