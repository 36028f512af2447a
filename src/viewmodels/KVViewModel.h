#pragma once

#include "models/KVNamespace.h"
#include "networking/ChangeOutcome.h"
#include "viewmodels/KVValueText.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CloudflareAPIClient;

// The state of the Workers KV screens of one account: its namespaces, the selected namespace with its
// keys loaded cursor page by cursor page, and every KV change. Loads report through the published
// state; changes through a 4 s toast and their completion, which runs exactly once on the main thread.
//
// Latest result wins: a namespace load is dropped when a newer one started (another account, say); a
// key page is dropped when another namespace was selected or a newer reset load started; a change
// updates the lists only while its account (and, for keys, its namespace) is still the current one.
//
// Owned by std::shared_ptr: a running request keeps the model alive until it has applied its answer.
class KVViewModel : public QObject, public std::enable_shared_from_this<KVViewModel>
{
    Q_OBJECT
    Q_PROPERTY(bool isLoadingNamespaces READ isLoadingNamespaces NOTIFY isLoadingNamespacesChanged)
    Q_PROPERTY(bool isLoadingKeys READ isLoadingKeys NOTIFY isLoadingKeysChanged)
    Q_PROPERTY(bool isMutating READ isMutating NOTIFY isMutatingChanged)
    Q_PROPERTY(bool hasMoreKeys READ hasMoreKeys NOTIFY hasMoreKeysChanged)

public:
    using Completion = std::function<void(bool success)>;
    // The stored value and what the editor shows of it, or nothing when the read failed (the toast has said why).
    using ValueCompletion = std::function<void(std::optional<KVValueShown> value)>;

    explicit KVViewModel(QObject *parent = nullptr);
    ~KVViewModel() override;

    const QList<KVNamespace> &namespaces() const { return m_namespaces; }
    bool isLoadingNamespaces() const { return m_isLoadingNamespaces; }
    const std::optional<QString> &namespacesErrorMessage() const { return m_namespacesErrorMessage; }
    const QList<KVKey> &keys() const { return m_keys; }
    bool isLoadingKeys() const { return m_isLoadingKeys; }
    const std::optional<QString> &keysErrorMessage() const { return m_keysErrorMessage; }
    bool hasMoreKeys() const { return m_hasMoreKeys; }
    const std::optional<QString> &keysCursor() const { return m_keysCursor; }
    const std::optional<KVNamespace> &selectedNamespace() const { return m_selectedNamespace; }
    bool isMutating() const { return m_isMutating; }
    const std::optional<QString> &accountId() const { return m_accountId; }
    bool hasClient() const { return m_apiClient != nullptr; }

    // A new client for the token, then every namespace of the account (sorted by title).
    void loadNamespaces(const QString &token, const QString &accountId);
    // Another account: forgets the namespaces, the selection and the keys, then loads the new account's.
    void switchAccount(const QString &token, const QString &accountId);

    void createNamespace(const QString &title, Completion completion);
    void renameNamespace(const KVNamespace &ns, const QString &newTitle, Completion completion);
    void deleteNamespace(const KVNamespace &ns, Completion completion);

    // Makes the namespace the selected one and loads its first key page.
    void selectNamespace(const KVNamespace &ns);
    // reset: the first page again (with this prefix); otherwise the next page of the current listing.
    void loadKeys(const std::optional<QString> &prefix, bool reset);
    void loadMoreKeysIfNeeded();

    // Reads the value, and works out what the editor shows of it off the window's thread.
    void readValue(const KVKey &key, ValueCompletion completion);
    // Writes a value. For a key already listed, what the user did not change goes along: its metadata,
    // and its expiration unless a TTL is given.
    // An expiry is the server's: known only from a listing that shows it. An edit that keeps an expiry not yet
    // known reads the listing first, and sends nothing while it is still unknown (expiryRefusal says why).
    // `removeExpiry` (without a TTL): the key is written with no expiry at all, whatever it had, known or not;
    // from then on a listing that still shows an expiry it had before is stale, and an edit that keeps the
    // expiry sends none. An expiry already past or nearer than minimumExpiryLead is never sent back: judged on the
    // server's clock, as the Date of the read the expiry came from gave it. What was written and not listed yet is
    // kept in KVExpiryMarks, so a restart forgets none of it.
    void writeValue(const QString &keyName, const QByteArray &value, std::optional<qint64> expirationTtl, bool isNewKey,
                    Completion completion, bool removeExpiry = false);
    // Why the last write was not sent because the key's expiry was not known; none otherwise.
    const std::optional<QString> &expiryRefusal() const { return m_expiryRefusal; }
    void deleteKey(const KVKey &key, Completion completion);
    // Deletes the keys in batches of at most CloudflareAPIClient::kvBulkDeleteLimit, one after another;
    // a failed batch ends the run (the keys of the finished batches are gone). No keys: nothing is sent.
    void bulkDeleteKeys(const QList<KVKey> &keys, Completion completion);

    // The loaded keys whose names are among `names`, in list order: what a bulk delete of a selection
    // sends (a selected name that is no longer loaded is not counted).
    QList<KVKey> loadedKeys(const QSet<QString> &names) const;

    // The search rule of both KV lists: a text that is blank once spaces and tabs are trimmed keeps every
    // item; otherwise an item stays when its lower-cased title (name) contains the lower-cased text as typed.
    static QList<KVNamespace> filterNamespaces(const QList<KVNamespace> &namespaces, const QString &searchText);
    static QList<KVKey> filterKeys(const QList<KVKey> &keys, const QString &searchText);
    // The text without tabs and space separators at either end (line breaks stay).
    static QString trimBlanks(const QString &text);

    // Namespaces by title, ignoring case in the user's locale; equal titles keep their order.
    static void sortNamespaces(QList<KVNamespace> &namespaces);

    // The minimum lead of an expiry the API accepts, in seconds; an edit keeps no expiry nearer than this.
    static constexpr qint64 minimumExpiryLead = 60;
    // This machine's seconds since 1970: the time of a write's mark, and the time since a read whose Date dates a
    // kept expiry (tests fix it; none: the system clock).
    static void setClockForTesting(std::function<qint64()> secondsSinceEpoch);

    // The key named exactly `name` as the namespace lists it (it comes first among the keys it prefixes), and the
    // server's clock less this machine's by the answer's Date.
    struct Listed
    {
        std::optional<KVKey> key;
        std::optional<qint64> clockOffset;
    };
    static QCoro::Task<Listed> listedKey(std::shared_ptr<const CloudflareAPIClient> client, QString accountId,
                                         QString namespaceId, QString name);

signals:
    void namespacesChanged();
    void isLoadingNamespacesChanged();
    void namespacesErrorMessageChanged();
    void keysChanged();
    void isLoadingKeysChanged();
    void keysErrorMessageChanged();
    void hasMoreKeysChanged();
    void selectedNamespaceChanged();
    void isMutatingChanged();
    // Any of the above.
    void changed();

private:
    bool isSelected(const QString &namespaceId) const;
    void bumpKeysGeneration() { ++m_keysGeneration; }
    // Whether a change can be sent (a client, an account and, for keys, a namespace); if not, the
    // completion hears of the failure.
    bool canChange(bool inNamespace, const Completion &completion) const;
    // What a change whose outcome is unknown reads again (only for canChange's account and namespace).
    std::function<void(KVViewModel *)> rereadNamespaces() const;
    std::function<void(KVViewModel *)> rereadKeys() const;
    // Reads the namespaces back and judges them with `held`.
    ChangeOutcome::ReadBack namespacesHold(std::function<bool(const QList<KVNamespace> &)> held) const;
    // A page of the namespace's keys as the marks of writes it does not show yet leave them (the marks it shows are
    // dropped); its Date dates the expiries it lists.
    void takeListing(const QString &namespaceId, KVKeysPage &page);
    // Takes the keys off the list while their namespace is still the selected one.
    void removeKeys(const QString &namespaceId, const QStringList &names);

    void setNamespaces(QList<KVNamespace> v);
    void setIsLoadingNamespaces(bool v);
    void setNamespacesErrorMessage(std::optional<QString> v);
    void setKeys(QList<KVKey> v);
    void setIsLoadingKeys(bool v);
    void setKeysErrorMessage(std::optional<QString> v);
    void setHasMoreKeys(bool v);
    void setSelectedNamespace(std::optional<KVNamespace> v);
    void setIsMutating(bool v);

    QList<KVNamespace> m_namespaces;
    bool m_isLoadingNamespaces = false;
    std::optional<QString> m_namespacesErrorMessage;
    QList<KVKey> m_keys;
    bool m_isLoadingKeys = false;
    std::optional<QString> m_keysErrorMessage;
    bool m_hasMoreKeys = false;
    std::optional<QString> m_keysCursor;
    std::optional<QString> m_keysPrefix; // the prefix of the listing the cursor continues
    std::optional<KVNamespace> m_selectedNamespace;
    bool m_isMutating = false;
    std::shared_ptr<const CloudflareAPIClient> m_apiClient;
    std::optional<QString> m_accountId;

    quint64 m_namespacesGeneration = 0;
    quint64 m_keysGeneration = 0;
    // The server's clock less this machine's, in seconds, by the Date of the read the listed expiries came from
    // (none: no answer had a Date this app reads, and this machine's clock stands in).
    std::optional<qint64> m_serverClockOffset;
    std::optional<QString> m_expiryRefusal;
};
