// The Sub Domain model's rules and texts: what counts as a subdomain, the order, the bodies sent and the
// words of an add's outcome. No requests.
#include "viewmodels/SubDomainsViewModel.h"

#include "models/HiddenCharacters.h"

#include <algorithm>

// Turns DNS records into the rows of the list, and the results of an add into the text shown to
// the user. On the read side, entriesOf() filters records through isSubdomain(), and sortEntries()
// orders rows with compareScalars(). On the add side, addSubdomain() passes its input through
// normalizedLabel(), builds each zone's request with addBody(), and hands its tallies to
// addOutcome() and addKind(). The functions keep no state, so a result depends on the arguments
// alone.
SubdomainEntry SubdomainEntry::make(const Zone &zone, const DNSRecord &record)
{
    // The zone id is part of the key, so rows of different zones stay apart; deleteSubdomain()
    // files its unsettled tries under this id.
    return {zone.id + QLatin1Char('-') + record.id, zone.id, zone.name, record};
}

// ---- Rules ---------------------------------------------------------------------------------------

bool SubDomainsViewModel::isSubdomain(const DNSRecord &record, const QString &zoneName)
{
    if (record.type.toUpper() != QLatin1String("CNAME"))
        return false;
    QString name = record.name.toLower();
    // Dots at either end are dropped before comparing, so "example.com." still counts as the apex
    // of "example.com". The zone name is lowercased but keeps its dots.
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && name.at(start) == QLatin1Char('.'))
        ++start;
    while (end > start && name.at(end - 1) == QLatin1Char('.'))
        --end;
    name = name.mid(start, end - start);
    return !name.isEmpty() && name != zoneName.toLower() && name != QLatin1String("@");
}

QList<SubdomainEntry> SubDomainsViewModel::entriesOf(const Zone &zone, const QList<DNSRecord> &records)
{
    QList<SubdomainEntry> out;
    for (const DNSRecord &record : records)
        if (isSubdomain(record, zone.name))
            out.append(SubdomainEntry::make(zone, record));
    return out;
}

int SubDomainsViewModel::compareScalars(const QString &a, const QString &b)
{
    // UTF-16 order would put characters beyond U+FFFF before U+E000..U+FFFF.
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    const auto [ix, iy] = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
    // The four-iterator mismatch stops at the end of the shorter text, so both ends must be
    // checked before dereferencing. A prefix sorts first: "ab" against "abc" gives -1.
    if (ix == x.end())
        return iy == y.end() ? 0 : -1;
    if (iy == y.end())
        return 1;
    return *ix < *iy ? -1 : 1;
}

void SubDomainsViewModel::sortEntries(QList<SubdomainEntry> &entries)
{
    // Stable, so rows with equal zone and record names keep their incoming order.
    std::stable_sort(entries.begin(), entries.end(), [](const SubdomainEntry &a, const SubdomainEntry &b) {
        const int zone = compareScalars(a.zoneName, b.zoneName);
        if (zone != 0)
            return zone < 0;
        return compareScalars(a.record.name, b.record.name) < 0;
    });
}

QString SubDomainsViewModel::normalizedLabel(const QString &name)
{
    return name.trimmed().toLower();
}

QJsonObject SubDomainsViewModel::addBody(const QString &label, const QString &zoneName)
{
    const QString name = label.contains(QLatin1Char('.')) ? label : label + QLatin1Char('.') + zoneName;
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("CNAME")},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("content"), zoneName},
                       {QStringLiteral("ttl"), 1},
                       {QStringLiteral("proxied"), true}};
}

// No value means full success, which the caller reports as such. A stop is tested first and so
// yields a text whatever the counts.
std::optional<QString> SubDomainsViewModel::addOutcome(int successes, int targets, const std::optional<QString> &lastError,
                                                       bool stopped)
{
    if (stopped) {
        QString text = QStringLiteral("Stopped after adding to %1 of %2 %3.")
                           .arg(successes)
                           .arg(targets)
                           .arg(targets == 1 ? QStringLiteral("zone") : QStringLiteral("zones"));
        if (lastError)
            text += QLatin1Char(' ') + *lastError;
        return text;
    }
    if (successes == targets)
        return std::nullopt;
    if (successes == 0)
        return lastError.value_or(addFailedText);
    // The error goes in last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("Added to %1 of %2 zones. %3").arg(successes).arg(targets).arg(lastError.value_or(QString()));
}

std::optional<QString> SubDomainsViewModel::addOutcome(int successes, int targets, const QList<ZoneMiss> &missed,
                                                       bool stopped, int already)
{
    QStringList lines;
    int notMade = 0;
    int unknown = 0;
    for (const ZoneMiss &miss : missed) {
        lines << shownName(miss.zoneName) + QStringLiteral(": ") + miss.cause;
        notMade += miss.notMade ? 1 : 0;
        unknown += miss.unknown ? 1 : 0;
    }
    // One zone per line under the summary: the notice lists them all, each name read whole.
    const QString listed = lines.isEmpty() ? QString() : QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
    // With a single target the cause stands alone, without zone name or list.
    if (targets == 1)
        return addOutcome(successes + already, targets,
                          missed.isEmpty() ? std::nullopt : std::optional<QString>(missed.last().cause), stopped);
    // Zones that already had the record count as reached here, so 2 added and 1 already there out
    // of 3 is a full success.
    if (stopped || successes + already == targets) {
        const auto summary = addOutcome(successes + already, targets, std::nullopt, stopped);
        return summary ? std::optional<QString>(*summary + listed) : std::nullopt;
    }
    QString text = QStringLiteral("Added to %1 of %2 zones").arg(successes).arg(targets);
    if (already)
        text += QStringLiteral(", already there in %1").arg(already);
    // What is left after both flags are taken out, so a miss must not carry both. With 5 targets,
    // 2 added, 1 already there, 1 not made and 1 unknown, this is 2 - 1 - 1 = 0 and the "failed"
    // part is left out.
    const int failed = int(missed.size()) - notMade - unknown;
    if (notMade)
        text += QStringLiteral(", not made in %1").arg(notMade);
    if (unknown)
        text += QStringLiteral(", may or may not have been made in %1").arg(unknown);
    if (failed)
        text += QStringLiteral(", failed in %1").arg(failed);
    return text + QLatin1Char('.') + listed;
}

ToldEnd::Kind SubDomainsViewModel::addKind(const QList<ZoneMiss> &missed, bool stopped)
{
    const auto open = std::count_if(missed.begin(), missed.end(), [](const ZoneMiss &m) { return m.unknown; });
    // Unlike the count in addOutcome(), this one includes the misses flagged as not made.
    const int failed = int(missed.size() - open);
    // Without a miss, a stop still counts as failed, because zones were left out.
    if (failed == 0 && open == 0)
        return stopped ? ToldEnd::Kind::failed : ToldEnd::Kind::done;
    // Applies only when the sole miss is a retry whose zone could not be read; two such misses go
    // to the summary kind.
    if (failed == 0 && missed.size() == 1 && missed.first().earlierOpen)
        return ToldEnd::Kind::earlierTryOpen;
    return ChangeOutcome::summaryKind(failed, int(open));
}

QString SubDomainsViewModel::failedZonesText(int count)
{
    return count == 1 ? QStringLiteral("1 zone could not be read") : QStringLiteral("%1 zones could not be read").arg(count);
}

QString SubDomainsViewModel::failedZonesText(const QStringList &names)
{
    QString text = failedZonesText(int(names.size()));
    if (names.isEmpty())
        return text;
    constexpr int named = 5;
    // Seven names give the first five, then " and 2 more"; mid() copes with shorter lists.
    text += QStringLiteral(": ") + names.mid(0, named).join(QStringLiteral(", "));
    if (names.size() > named)
        text += QStringLiteral(" and %1 more").arg(names.size() - named);
    return text;
}
