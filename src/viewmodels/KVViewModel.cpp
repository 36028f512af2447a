#include "viewmodels/KVViewModel.h"

#include "models/SearchRule.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/StatusBarService.h"

#include <QCollator>
#include <QDateTime>
#include <QPointer>

#include <QCoroTask>

#include <algorithm>

namespace {

constexpr double toastSeconds = 4.0;

void toast(const QString &message, StatusBarType type)
{
    StatusBarService::shared().show(message, type, toastSeconds);
}

void finish(const KVViewModel::Completion &completion, bool success)
{
    if (!completion)
        return;
    try {
        completion(success);
    } catch (...) {
    }
}

// The result of a change that answers nothing.
struct Done
{
};

// Runs `work` detached and hands its result (or the failure's text) to one of the two continuations on
// the main thread. `self` is null there when the model is gone (it was not owned by a shared_ptr).
template <typename T>
QCoro::Task<> runTask(QPointer<KVViewModel> self, std::shared_ptr<KVViewModel> keepAlive,
                      std::function<QCoro::Task<T>()> work, std::function<void(KVViewModel *, T)> onSuccess,
                      std::function<void(KVViewModel *, QString)> onFailure)
{
    Q_UNUSED(keepAlive);
    std::optional<T> result;
    QString failure;
    try {
        result.emplace(co_await work());
    } catch (...) {
        failure = errorMessageOnly(std::current_exception());
    }
    // Nothing may escape a detached task.
    try {
        if (result)
            onSuccess(self.data(), std::move(*result));
        else
            onFailure(self.data(), failure);
    } catch (...) {
    }
}

} // namespace

KVViewModel::KVViewModel(QObject *parent) : QObject(parent), m_now([] { return QDateTime::currentSecsSinceEpoch(); })
{
}

KVViewModel::~KVViewModel() = default;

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
    const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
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
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(namespaces.begin(), namespaces.end(), [&collator](const KVNamespace &a, const KVNamespace &b) {
        return collator.compare(a.title, b.title) < 0;
    });
}

bool KVViewModel::isSelected(const QString &namespaceId) const
{
    return m_selectedNamespace && m_selectedNamespace->id == namespaceId;
}

// ---- Namespaces -----------------------------------------------------------------------------------

void KVViewModel::loadNamespaces(const QString &token, const QString &accountId)
{
    m_accountId = accountId;
    auto client = std::make_shared<const CloudflareAPIClient>(token);
    m_apiClient = client;
    setIsLoadingNamespaces(true);
    setNamespacesErrorMessage(std::nullopt);
    const quint64 generation = ++m_namespacesGeneration;

    runTask<QList<KVNamespace>>(
        this, weak_from_this().lock(), [client, accountId] { return client->listAllKVNamespaces(accountId); },
        [generation](KVViewModel *self, QList<KVNamespace> namespaces) {
            if (!self || self->m_namespacesGeneration != generation)
                return; // another account or a newer load decides
            sortNamespaces(namespaces);
            self->setNamespaces(std::move(namespaces));
            self->setIsLoadingNamespaces(false);
        },
        [generation](KVViewModel *self, QString failure) {
            if (!self || self->m_namespacesGeneration != generation)
                return;
            self->setNamespacesErrorMessage(failure);
            self->setIsLoadingNamespaces(false);
        });
}

void KVViewModel::switchAccount(const QString &token, const QString &accountId)
{
    bumpKeysGeneration();
    setSelectedNamespace(std::nullopt);
    setKeys({});
    m_keysCursor.reset();
    m_keysPrefix.reset();
    setHasMoreKeys(false);
    setIsLoadingKeys(false);
    setKeysErrorMessage(std::nullopt);
    setNamespaces({});
    loadNamespaces(token, accountId);
}

void KVViewModel::createNamespace(const QString &title, Completion completion)
{
    if (!m_apiClient || !m_accountId) {
        finish(completion, false);
        return;
    }
    setIsMutating(true);
    const auto client = m_apiClient;
    const QString accountId = *m_accountId;
    runTask<KVNamespace>(
        this, weak_from_this().lock(), [client, accountId, title] { return client->createKVNamespace(accountId, title); },
        [accountId, title, completion](KVViewModel *self, KVNamespace created) {
            if (self) {
                if (self->m_accountId == accountId) {
                    QList<KVNamespace> list = self->m_namespaces;
                    list.append(created);
                    sortNamespaces(list);
                    self->setNamespaces(std::move(list));
                }
                self->setIsMutating(false);
            }
            toast(QStringLiteral("Namespace \"%1\" created").arg(title), StatusBarType::success);
            finish(completion, true);
        },
        [completion](KVViewModel *self, QString failure) {
            if (self)
                self->setIsMutating(false);
            toast(failure, StatusBarType::error);
            finish(completion, false);
        });
}

void KVViewModel::renameNamespace(const KVNamespace &ns, const QString &newTitle, Completion completion)
{
    if (!m_apiClient || !m_accountId) {
        finish(completion, false);
        return;
    }
    setIsMutating(true);
    const auto client = m_apiClient;
    const QString accountId = *m_accountId;
    const QString namespaceId = ns.id;
    runTask<Done>(
        this, weak_from_this().lock(),
        [client, accountId, namespaceId, newTitle]() -> QCoro::Task<Done> {
            return [](auto client, QString a, QString n, QString t) -> QCoro::Task<Done> {
                co_await client->renameKVNamespace(a, n, t);
                co_return Done{};
            }(client, accountId, namespaceId, newTitle);
        },
        [accountId, namespaceId, newTitle, completion](KVViewModel *self, Done) {
            if (self) {
                if (self->m_accountId == accountId) {
                    QList<KVNamespace> list = self->m_namespaces;
                    // In place: a rename does not move the namespace.
                    const auto it = std::find_if(list.begin(), list.end(),
                                                 [&](const KVNamespace &n) { return n.id == namespaceId; });
                    if (it != list.end())
                        it->title = newTitle;
                    self->setNamespaces(list);
                    if (self->isSelected(namespaceId)) {
                        std::optional<KVNamespace> renamed;
                        if (it != list.end())
                            renamed = *it;
                        self->setSelectedNamespace(renamed);
                    }
                }
                self->setIsMutating(false);
            }
            toast(QStringLiteral("Namespace renamed"), StatusBarType::success);
            finish(completion, true);
        },
        [completion](KVViewModel *self, QString failure) {
            if (self)
                self->setIsMutating(false);
            toast(failure, StatusBarType::error);
            finish(completion, false);
        });
}

void KVViewModel::deleteNamespace(const KVNamespace &ns, Completion completion)
{
    if (!m_apiClient || !m_accountId) {
        finish(completion, false);
        return;
    }
    setIsMutating(true);
    const auto client = m_apiClient;
    const QString accountId = *m_accountId;
    const QString namespaceId = ns.id;
    const QString title = ns.title;
    runTask<Done>(
        this, weak_from_this().lock(),
        [client, accountId, namespaceId]() -> QCoro::Task<Done> {
            return [](auto client, QString a, QString n) -> QCoro::Task<Done> {
                co_await client->deleteKVNamespace(a, n);
                co_return Done{};
            }(client, accountId, namespaceId);
        },
        [accountId, namespaceId, title, completion](KVViewModel *self, Done) {
            if (self) {
                if (self->m_accountId == accountId) {
                    QList<KVNamespace> list = self->m_namespaces;
                    list.removeIf([&](const KVNamespace &n) { return n.id == namespaceId; });
                    self->setNamespaces(std::move(list));
                    if (self->isSelected(namespaceId)) {
                        self->bumpKeysGeneration();
                        self->setSelectedNamespace(std::nullopt);
                        self->setKeys({});
                    }
                }
                self->setIsMutating(false);
            }
            toast(QStringLiteral("Namespace \"%1\" deleted").arg(title), StatusBarType::success);
            finish(completion, true);
        },
        [completion](KVViewModel *self, QString failure) {
            if (self)
                self->setIsMutating(false);
            toast(failure, StatusBarType::error);
            finish(completion, false);
        });
}

// ---- Keys -----------------------------------------------------------------------------------------

void KVViewModel::selectNamespace(const KVNamespace &ns)
{
    bumpKeysGeneration();
    setSelectedNamespace(ns);
    setKeys({});
    m_keysCursor.reset();
    m_keysPrefix.reset();
    setHasMoreKeys(false);
    loadKeys(std::nullopt, true);
}

void KVViewModel::loadKeys(const std::optional<QString> &prefix, bool reset)
{
    if (!m_apiClient || !m_accountId || !m_selectedNamespace)
        return;
    std::optional<QString> cursor;
    std::optional<QString> listingPrefix = prefix;
    if (reset) {
        setKeys({});
        m_keysCursor.reset();
        m_keysPrefix = prefix;
    } else {
        cursor = m_keysCursor;
        listingPrefix = m_keysPrefix; // the next page belongs to the listing it continues
    }
    setIsLoadingKeys(true);
    setKeysErrorMessage(std::nullopt);
    const quint64 generation = ++m_keysGeneration;
    const auto client = m_apiClient;
    const QString accountId = *m_accountId;
    const QString namespaceId = m_selectedNamespace->id;

    runTask<KVKeysPage>(
        this, weak_from_this().lock(),
        [client, accountId, namespaceId, listingPrefix, cursor] {
            return client->listKVKeys(accountId, namespaceId, listingPrefix, cursor, CloudflareAPIClient::kvKeysPerPage);
        },
        [generation, namespaceId, reset](KVViewModel *self, KVKeysPage page) {
            if (!self || self->m_keysGeneration != generation || !self->isSelected(namespaceId))
                return;
            if (reset) {
                self->setKeys(std::move(page.keys));
            } else {
                QList<KVKey> all = self->m_keys;
                all.append(page.keys);
                self->setKeys(std::move(all));
            }
            // An absent or empty cursor ends the listing.
            const bool more = page.cursor && !page.cursor->isEmpty();
            self->m_keysCursor = more ? page.cursor : std::nullopt;
            self->setHasMoreKeys(more);
            self->setIsLoadingKeys(false);
        },
        [generation, namespaceId](KVViewModel *self, QString failure) {
            if (!self || self->m_keysGeneration != generation || !self->isSelected(namespaceId))
                return;
            self->setKeysErrorMessage(failure);
            self->setIsLoadingKeys(false);
        });
}

void KVViewModel::loadMoreKeysIfNeeded()
{
    if (m_hasMoreKeys && !m_isLoadingKeys)
        loadKeys(std::nullopt, false);
}

void KVViewModel::readValue(const KVKey &key, ValueCompletion completion)
{
    const auto done = [completion](std::optional<QByteArray> value) {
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
    const auto client = m_apiClient;
    const QString accountId = *m_accountId;
    const QString namespaceId = m_selectedNamespace->id;
    const QString name = key.name;
    runTask<QByteArray>(
        this, weak_from_this().lock(),
        [client, accountId, namespaceId, name] { return client->readKVValue(accountId, namespaceId, name); },
        [done](KVViewModel *, QByteArray value) { done(std::move(value)); },
        [done](KVViewModel *, QString failure) {
            toast(failure, StatusBarType::error);
            done(std::nullopt);
        });
}

void KVViewModel::writeValue(const QString &keyName, const QByteArray &value, std::optional<qint64> expirationTtl,
                             bool isNewKey, Completion completion)
{
    if (!m_apiClient || !m_accountId || !m_selectedNamespace) {
        finish(completion, false);
        return;
    }
    // An edit keeps what the user did not touch: the key's metadata and, without a new TTL, its expiry.
    std::optional<qint64> keptExpiration;
    std::optional<QJsonValue> keptMetadata;
    if (!isNewKey) {
        for (const KVKey &k : std::as_const(m_keys)) {
            if (k.name == keyName) {
                keptExpiration = k.expiration;
                keptMetadata = k.metadata;
                break;
            }
        }
    }
    const std::optional<qint64> sentExpiration = expirationTtl ? std::nullopt : keptExpiration;
    setIsMutating(true);
    const auto client = m_apiClient;
    const QString accountId = *m_accountId;
    const QString namespaceId = m_selectedNamespace->id;
    runTask<Done>(
        this, weak_from_this().lock(),
        [client, accountId, namespaceId, keyName, value, expirationTtl, sentExpiration, keptMetadata]() {
            return [](auto client, QString a, QString n, QString k, QByteArray v, std::optional<qint64> ttl,
                      std::optional<qint64> expiration, std::optional<QJsonValue> metadata) -> QCoro::Task<Done> {
                co_await client->writeKVValue(a, n, k, v, ttl, expiration, metadata);
                co_return Done{};
            }(client, accountId, namespaceId, keyName, value, expirationTtl, sentExpiration, keptMetadata);
        },
        [namespaceId, keyName, expirationTtl, sentExpiration, isNewKey, completion](KVViewModel *self, Done) {
            if (self)
                self->setIsMutating(false);
            toast(isNewKey ? QStringLiteral("Key created") : QStringLiteral("Key updated"), StatusBarType::success);
            if (self && self->isSelected(namespaceId)) {
                // The list shows the expiry that now holds: the kept one, or now + TTL.
                const std::optional<qint64> expiration =
                    expirationTtl ? std::optional<qint64>(self->m_now() + *expirationTtl) : sentExpiration;
                QList<KVKey> keys = self->m_keys;
                const auto it =
                    std::find_if(keys.begin(), keys.end(), [&](const KVKey &k) { return k.name == keyName; });
                if (it != keys.end()) {
                    it->expiration = expiration;
                    if (isNewKey) {
                        // Written without metadata: the server dropped what the key had.
                        it->metadata.reset();
                        it->metadataJSON.reset();
                    }
                } else if (isNewKey) {
                    keys.prepend(KVKey{keyName, expiration, std::nullopt, std::nullopt});
                }
                self->setKeys(std::move(keys));
            }
            finish(completion, true);
        },
        [completion](KVViewModel *self, QString failure) {
            if (self)
                self->setIsMutating(false);
            toast(failure, StatusBarType::error);
            finish(completion, false);
        });
}

void KVViewModel::deleteKey(const KVKey &key, Completion completion)
{
    if (!m_apiClient || !m_accountId || !m_selectedNamespace) {
        finish(completion, false);
        return;
    }
    setIsMutating(true);
    const auto client = m_apiClient;
    const QString accountId = *m_accountId;
    const QString namespaceId = m_selectedNamespace->id;
    const QString name = key.name;
    runTask<Done>(
        this, weak_from_this().lock(),
        [client, accountId, namespaceId, name]() {
            return [](auto client, QString a, QString n, QString k) -> QCoro::Task<Done> {
                co_await client->deleteKVValue(a, n, k);
                co_return Done{};
            }(client, accountId, namespaceId, name);
        },
        [namespaceId, name, completion](KVViewModel *self, Done) {
            if (self) {
                if (self->isSelected(namespaceId)) {
                    QList<KVKey> keys = self->m_keys;
                    keys.removeIf([&](const KVKey &k) { return k.name == name; });
                    self->setKeys(std::move(keys));
                }
                self->setIsMutating(false);
            }
            toast(QStringLiteral("Key deleted"), StatusBarType::success);
            finish(completion, true);
        },
        [completion](KVViewModel *self, QString failure) {
            if (self)
                self->setIsMutating(false);
            toast(failure, StatusBarType::error);
            finish(completion, false);
        });
}

namespace {

// Sends the names in batches, one after another. Returns how many names were deleted before a failure
// (all of them when none failed) and the failure's text.
QCoro::Task<std::pair<qsizetype, std::optional<QString>>>
deleteInBatches(std::shared_ptr<const CloudflareAPIClient> client, QString accountId, QString namespaceId,
                QStringList names)
{
    qsizetype done = 0;
    while (done < names.size()) {
        const QStringList batch = names.mid(done, CloudflareAPIClient::kvBulkDeleteLimit);
        try {
            co_await client->bulkDeleteKVKeys(accountId, namespaceId, batch);
        } catch (...) {
            co_return std::pair<qsizetype, std::optional<QString>>{done, errorMessageOnly(std::current_exception())};
        }
        done += batch.size();
    }
    co_return std::pair<qsizetype, std::optional<QString>>{done, std::nullopt};
}

} // namespace

void KVViewModel::bulkDeleteKeys(const QList<KVKey> &keys, Completion completion)
{
    if (!m_apiClient || !m_accountId || !m_selectedNamespace || keys.isEmpty()) {
        finish(completion, false);
        return;
    }
    QStringList names;
    for (const KVKey &k : keys)
        names << k.name;
    setIsMutating(true);
    const auto client = m_apiClient;
    const QString accountId = *m_accountId;
    const QString namespaceId = m_selectedNamespace->id;
    using Outcome = std::pair<qsizetype, std::optional<QString>>;
    runTask<Outcome>(
        this, weak_from_this().lock(),
        [client, accountId, namespaceId, names] { return deleteInBatches(client, accountId, namespaceId, names); },
        [namespaceId, names, completion](KVViewModel *self, Outcome outcome) {
            const auto [deleted, failure] = outcome;
            if (self) {
                if (self->isSelected(namespaceId) && deleted > 0) {
                    const QSet<QString> gone(names.begin(), names.begin() + deleted);
                    QList<KVKey> kept = self->m_keys;
                    kept.removeIf([&](const KVKey &k) { return gone.contains(k.name); });
                    self->setKeys(std::move(kept));
                }
                self->setIsMutating(false);
            }
            if (failure) {
                toast(*failure, StatusBarType::error);
                finish(completion, false);
                return;
            }
            toast(QStringLiteral("%1 key(s) deleted").arg(names.size()), StatusBarType::success);
            finish(completion, true);
        },
        [completion](KVViewModel *self, QString failure) {
            if (self)
                self->setIsMutating(false);
            toast(failure, StatusBarType::error);
            finish(completion, false);
        });
}

// ---- Setters --------------------------------------------------------------------------------------

void KVViewModel::setNamespaces(QList<KVNamespace> v)
{
    m_namespaces = std::move(v);
    emit namespacesChanged();
    emit changed();
}

void KVViewModel::setIsLoadingNamespaces(bool v)
{
    if (m_isLoadingNamespaces == v)
        return;
    m_isLoadingNamespaces = v;
    emit isLoadingNamespacesChanged();
    emit changed();
}

void KVViewModel::setNamespacesErrorMessage(std::optional<QString> v)
{
    if (m_namespacesErrorMessage == v)
        return;
    m_namespacesErrorMessage = std::move(v);
    emit namespacesErrorMessageChanged();
    emit changed();
}

void KVViewModel::setKeys(QList<KVKey> v)
{
    m_keys = std::move(v);
    emit keysChanged();
    emit changed();
}

void KVViewModel::setIsLoadingKeys(bool v)
{
    if (m_isLoadingKeys == v)
        return;
    m_isLoadingKeys = v;
    emit isLoadingKeysChanged();
    emit changed();
}

void KVViewModel::setKeysErrorMessage(std::optional<QString> v)
{
    if (m_keysErrorMessage == v)
        return;
    m_keysErrorMessage = std::move(v);
    emit keysErrorMessageChanged();
    emit changed();
}

void KVViewModel::setHasMoreKeys(bool v)
{
    if (m_hasMoreKeys == v)
        return;
    m_hasMoreKeys = v;
    emit hasMoreKeysChanged();
    emit changed();
}

void KVViewModel::setSelectedNamespace(std::optional<KVNamespace> v)
{
    if (m_selectedNamespace == v)
        return;
    m_selectedNamespace = std::move(v);
    emit selectedNamespaceChanged();
    emit changed();
}

void KVViewModel::setIsMutating(bool v)
{
    if (m_isMutating == v)
        return;
    m_isMutating = v;
    emit isMutatingChanged();
    emit changed();
}
