#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>
#include <stdexcept>

// What a recorded change did to a record. Stored as its raw value ("Added", "Edited", "Deleted").
enum class DNSHistoryAction { added, edited, deleted };

QString dnsHistoryActionRawValue(DNSHistoryAction action);
std::optional<DNSHistoryAction> dnsHistoryActionFromRawValue(const QString &raw);
QList<DNSHistoryAction> allDNSHistoryActions();

// A stored history value that cannot be read; what() says which field and why.
class DNSHistoryDecodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One DNS record change made by the app. The JSON form is the stored history format: keys are the
// field names, `date` is seconds since 2001-01-01T00:00:00Z, `id` is an upper-case UUID, and absent
// optionals are left out (null is accepted when reading).
struct DNSHistoryEntry
{
    QUuid id;
    QDateTime date;
    QString zoneName;
    QString zoneId;
    DNSHistoryAction action = DNSHistoryAction::added;
    QString recordType;
    QString recordName;
    std::optional<QString> oldValue;
    std::optional<QString> newValue;
    std::optional<QString> comment;
    std::optional<QString> recordId;
    std::optional<qint64> oldTTL;
    std::optional<qint64> newTTL;
    std::optional<bool> oldProxied;
    std::optional<bool> newProxied;
    std::optional<QString> batchId;
    // MX/SRV priority of the record before the change (deleted and edited entries), so a re-created
    // record keeps it.
    std::optional<qint64> priority;
    // On the entry written by a rollback: the id of the entry it reversed.
    std::optional<QUuid> reversesEntryId;
    // No answer came for the change and nothing read yet shows whether the server made it. Such an entry
    // waits for the next read of its zone's records, which confirms it or removes it.
    bool unconfirmed = false;
    // What an unconfirmed add or edit sent (its request body), so that a later read can judge it.
    std::optional<QJsonObject> sent;
    // For an unconfirmed add: the ids of the zone's records of its type and name before it was sent; none of
    // them ever shows it made.
    std::optional<QStringList> before;
    // A change known made (its success status came) whose record could not be read: the next read of its
    // zone fills in its name, id and values (judged as an add, by `sent` and `before`).
    bool unread = false;
    // Why the last read of its zone did not settle an unconfirmed entry, when it showed something; for a closed
    // entry, why it could not be settled, with what the zone held.
    std::optional<QString> waitingWhy;
    // An unconfirmed change that a read begun past the server's horizon could not settle (what it sent is neither
    // there nor surely absent): it waits no longer and is never rolled back. It keeps what it sent.
    bool closed = false;
    // A name or value past the API's limit for it was kept cut in its middle, for showing only: the entry is
    // never judged, sent or rolled back.
    bool cut = false;

    // A new entry with a fresh random id, stamped now. Writers fill in the optional fields.
    static DNSHistoryEntry make(const QString &zoneName, const QString &zoneId, DNSHistoryAction action,
                                const QString &recordType, const QString &recordName,
                                const QDateTime &date = QDateTime::currentDateTimeUtc());

    // Whether the entry carries what a reversal needs (an unconfirmed entry is not reversed until settled).
    bool supportsReliableRollback() const;

    // The id as stored: canonical hyphenated form, upper case.
    QString idString() const;

    // Every text with characters of its own, for an entry the history keeps: a text decoded from an
    // API answer shares memory with the rest of that answer (see OwnedText.h).
    void ownTexts();

    QJsonObject toJson() const;
    // Throws DNSHistoryDecodingError.
    static DNSHistoryEntry fromJson(const QJsonObject &object);

    // Seconds since 2001-01-01T00:00:00Z, the stored date form.
    static double toReferenceSeconds(const QDateTime &date);
    static QDateTime fromReferenceSeconds(double seconds);
    // Canonical upper-case form of a UUID.
    static QString uuidString(const QUuid &uuid);
    // Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (either case); nullopt for anything else.
    static std::optional<QUuid> parseUuid(const QString &text);
};

Q_DECLARE_METATYPE(DNSHistoryEntry)
