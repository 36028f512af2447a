#pragma once

#include "models/DNSRecord.h"

#include <QJsonObject>
#include <QString>

// Whether a record as the API stores it holds what a change sent: the one comparison every read-back and
// History use. The API rewrites what it stores: names and host-name targets in lower case, without a
// trailing dot, a Unicode label in Punycode; an SRV's or CAA's content built from its data; the TTL of a
// proxied record automatic (1); an address in its short form. Comparing letters would call a change the
// server made "not made".
namespace DNSRecordMatch {

// A host name as the API stores it: lower case, no trailing dot, each label that is not ASCII in Punycode.
QString storedHost(const QString &host);

// A record name sent to the zone `zoneName` as the API stores it: "@" (or nothing) is the apex, a relative
// name is qualified with the zone; then as storedHost.
QString storedName(const QString &name, const QString &zoneName);

// The record is the one `sent` describes: the same type and name, and its content (by value for an
// address, as a host for a host-name target) or, for a record sent with data (SRV, CAA), the same data
// fields, whatever the content it was sent with.
bool holdsIdentity(const DNSRecord &record, const QJsonObject &sent, const QString &zoneName);

// The record holds every field `sent` names: its identity, the TTL as stored (1 for a proxied record),
// proxied, priority, comment (an empty one is none) and tags.
bool holdsEvery(const DNSRecord &record, const QJsonObject &sent, const QString &zoneName);

// The record has the type and name `sent` names (either, when one is not sent).
bool sameTypeAndName(const DNSRecord &record, const QJsonObject &sent, const QString &zoneName);

// What `record` held of the fields `sent` names, in the form a change sends them: held again after an
// edit whose outcome is unknown, it shows that the edit was not made.
QJsonObject heldValues(const DNSRecord &record, const QJsonObject &sent);

} // namespace DNSRecordMatch
