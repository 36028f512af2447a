#pragma once

#include "models/DNSRecord.h"
#include "models/Zone.h"
#include "networking/ChangeOutcome.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One CNAME record below a zone's apex. Entries are the same when their ids are.
struct SubdomainEntry
{
    QString id; // zone id + "-" + record id
    QString zoneId;
    QString zoneName;
    DNSRecord record;

    static SubdomainEntry make(const Zone &zone, const DNSRecord &record);
    bool operator==(const SubdomainEntry &other) const { return id == other.id; }
};

// The state of the Sub Domain screen: the account's zones, the CNAME subdomains gathered from all of
// them, and the add-to-many-zones and delete operations. Writes no history.
//
// Zones are read 50 a page, every page. A gathering reads each zone's complete record listing, a few
// at a time within the API's request budget (RequestBudget), and only the newest gathering publishes (an
// older one ending later would bring back a deleted entry). What it has read so far is published as it
// goes (at once for its first zones, then now and then, and whenever the budget makes it wait). Zones
// whose listing failed are named in `failedZoneNames` and can be read again with `retryFailedZones`.
// Adding to many zones draws from the budget too (one turn a zone). `stop` ends every gathering and any
// add (the screen went away).
//
// Owned by std::shared_ptr: a running task keeps the model alive until it has published.
class Cancellation;

class SubDomainsViewModel : public QObject, public std::enable_shared_from_this<SubDomainsViewModel>
{
    Q_OBJECT
public:
    // (success, message): the message, set when success is false, is what to tell and its kind.
    using Completion = std::function<void(bool success, std::optional<ToldEnd> message)>;

    static constexpr int zonesPerPage = 50;
    static inline const QString missingInputText = QStringLiteral("Enter a subdomain name and select at least one zone.");
    static inline const QString addFailedText = QStringLiteral("Failed to add subdomain");

    explicit SubDomainsViewModel(QObject *parent = nullptr);

    const QList<Zone> &zones() const { return m_zones; }
    const QList<SubdomainEntry> &subdomainEntries() const { return m_subdomainEntries; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingSubdomains() const { return m_isLoadingSubdomains; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // Zones of the last finished gathering whose listing failed.
    int failedZoneCount() const { return m_failedZoneCount; }
    QStringList failedZoneNames() const { return m_failedZoneNames; }
    // The running gathering: zones read (or failed) so far of all, and the budget's wait when it waits.
    int gatheredZoneCount() const { return m_gathered; }
    int gatheringZoneCount() const { return m_gatherTotal; }
    std::optional<Clock::Instant> rateLimitWaitUntil() const { return m_waitUntil; }
    // The running gathering has published what it read so far.
    bool hasPartialEntries() const { return m_isLoadingSubdomains && m_partial; }
    // While the running add waits for the request budget: until when.
    std::optional<Clock::Instant> addWaitUntil() const { return m_addWaitUntil; }

    // Each returns at once.
    void loadZones(const QString &token, const std::optional<QString> &accountId);
    void loadSubdomains(const QString &token);
    void addSubdomain(const QString &name, const QSet<QString> &zoneIds, const QString &token, Completion completion);
    // A deletion pressed again after "may or may not" (this screen's or one since closed, or one History holds
    // from the DNS tab) reads the entry's zone first: the record gone, it is told deleted and nothing is sent;
    // the zone unread, nothing is sent and the earlier try is said to be open.
    void deleteSubdomain(const SubdomainEntry &entry, const QString &token, Completion completion);
    // Said after why a retry sent nothing, or why its refusal tells nothing, where History does not hold the
    // earlier try.
    static inline const QString earlierTryText = ChangeOutcome::earlierTryText(false);
    // Reads the zones of the last gathering that failed again; the other zones' entries stay.
    void retryFailedZones(const QString &token);
    // Ends the zone listing and any gathering; nothing more is sent or published.
    void stop();

    // ---- Rules, for the screen and tests ----
    // A CNAME (any case) whose name, trimmed of dots and lower-cased, is neither the apex, "@" nor empty.
    static bool isSubdomain(const DNSRecord &record, const QString &zoneName);
    static QList<SubdomainEntry> entriesOf(const Zone &zone, const QList<DNSRecord> &records);
    // Stable, by zone name then record name, comparing Unicode scalar values.
    static void sortEntries(QList<SubdomainEntry> &entries);
    static int compareScalars(const QString &a, const QString &b);
    // Trimmed and lower-cased.
    static QString normalizedLabel(const QString &name);
    // The creation body for one zone: a label without a dot gets the zone's name appended.
    static QJsonObject addBody(const QString &label, const QString &zoneName);
    // The completion message of an add run; none when every target got its record.
    // A stopped add: "Stopped after adding to 2 of 5 zones." then the last error, if any. An add that may or
    // may not have been made is settled by the next gathering that reads its zone: one it shows made is said
    // ("Confirmed: shop.b.example was added in b.example.").
    static std::optional<QString> addOutcome(int successes, int targets, const std::optional<QString> &lastError,
                                             bool stopped = false);
    // One zone an add did not plainly make its record in: the zone, why, and whether the server showed it
    // was not made or may or may not have made it (`earlierOpen`: this try sent nothing, and its earlier try
    // may or may not have been made).
    struct ZoneMiss
    {
        QString zoneName;
        QString cause;
        bool notMade = false;
        bool unknown = false;
        bool earlierOpen = false;
    };
    // As above, naming every zone missed with its cause and counting those not made and those that may
    // or may not have been made apart: "Added to 2 of 3 zones, not made in 1.", a blank line, then one
    // "b.example: <cause>" a line (what a list of failures shows). A single target's miss is its cause alone. `already`: zones that listed the subdomain already (nothing sent).
    static std::optional<QString> addOutcome(int successes, int targets, const QList<ZoneMiss> &missed,
                                             bool stopped = false, int already = 0);
    // The kind of that message: failed when a zone failed (or the add was stopped with nothing open), else
    // "may or may not" (a lone retry's earlier try left open is told as such).
    static ToldEnd::Kind addKind(const QList<ZoneMiss> &missed, bool stopped = false);
    // "1 zone could not be read" / "<n> zones could not be read".
    static QString failedZonesText(int count);
    // The count's text, then the zones' names (at most five, then how many more).
    static QString failedZonesText(const QStringList &names);

signals:
    void zonesChanged();
    void subdomainEntriesChanged();
    void isLoadingChanged();
    void isLoadingSubdomainsChanged();
    void errorMessageChanged();
    void failedZoneCountChanged();
    // Zones read so far or the budget's wait changed.
    void gatheringProgressChanged();
    void addWaitChanged();

private:
    struct Gathering;
    void startGathering(const QString &token, QList<Zone> zones, QList<SubdomainEntry> kept, QSet<QString> keptZones);
    void finishGathering(const Gathering &gathering);
    void publishPartial(Gathering &gathering);
    void setProgress(int gathered, int total, std::optional<Clock::Instant> waitUntil);
    void setAddWaitUntil(std::optional<Clock::Instant> until);
    void setZones(QList<Zone> zones);
    void setSubdomainEntries(QList<SubdomainEntry> entries);
    void setIsLoading(bool value);
    void setIsLoadingSubdomains(bool value);
    void setErrorMessage(std::optional<QString> value);
    void setFailedZoneCount(int value);

    QList<Zone> m_zones;
    QList<SubdomainEntry> m_subdomainEntries;
    bool m_isLoading = false;
    bool m_isLoadingSubdomains = false;
    std::optional<QString> m_errorMessage;
    int m_failedZoneCount = 0;
    QStringList m_failedZoneNames;
    QList<Zone> m_failedZones;
    int m_gathered = 0;
    int m_gatherTotal = 0;
    std::optional<Clock::Instant> m_waitUntil;
    bool m_partial = false;
    std::shared_ptr<Cancellation> m_zonesCancel;
    std::shared_ptr<Cancellation> m_gatherCancel;
    std::shared_ptr<Cancellation> m_addCancel;
    std::optional<Clock::Instant> m_addWaitUntil;
    quint64 m_zoneGeneration = 0;
    quint64 m_gatherGeneration = 0;
    // The zones whose whole listing the entries hold.
    QSet<QString> m_listedZones;
    // Adds that may or may not have been made, kept for as long as the app runs (whichever screen sent
    // them): a gathering that reads their zone says which were made, and forgets one as not made only from a
    // read begun past the server's horizon; an add of the same name reads their zone first.
    struct UnsettledAdd
    {
        QString zoneId;
        QString zoneName;
        QJsonObject body;
        std::optional<QSet<QString>> before; // the ids of the zone's records of its type and name before it
        ChangeOutcome outcome;
    };
    static QList<UnsettledAdd> &unsettledAdds();
    // Entries whose deletion may or may not have been made, kept for as long as the app runs (whichever screen
    // sent them): a retry reads their zone first.
    static QSet<QString> &unsettledDeletes();
    void sayUnsettledAdds(const Gathering &gathering);
};
