/*
 * Makes, copies, describes and hashes automation rules, and moves them to and from JSON along with
 * their trigger, weekday and date values. The rule's decode and toJson rely on the JsonCoder
 * specialisations defined here, so each pair of decode and encode has to agree on one stored form.
 * Creation times made here are cut to whole seconds, which lets a rule equal its copy read back
 * from JSON. A new rule field needs a place in decode, toJson and qHash, and in duplicated as well
 * if it records a past run.
 */
#include "models/AutomationRule.h"

#include "config/AppConfig.h"

namespace {

// Writing and reading both use this table, so changing a text here would leave rules stored under
// the old text without a match.
const JsonEnumEntry<AutomationTriggerType> triggerTypes[] = {
    {"publicIPChange", AutomationTriggerType::publicIPChange},
    {"ntfy", AutomationTriggerType::ntfy},
    {"schedule", AutomationTriggerType::schedule},
};

// Shared by make and decode, so a new rule and a stored one without the key get the same server.
QString publicNtfyServer()
{
    return QString::fromLatin1(AppConfig::publicNtfyServerURL);
}

} // namespace

QList<AutomationTriggerType> allAutomationTriggerTypes()
{
    return {AutomationTriggerType::publicIPChange, AutomationTriggerType::ntfy, AutomationTriggerType::schedule};
}

QString rawValue(AutomationTriggerType type)
{
    return jsonEnumText(type, triggerTypes);
}

AutomationTriggerType JsonCoder<AutomationTriggerType>::decode(const JsonValue &v)
{
    return decodeJsonEnum(v, triggerTypes, typeName());
}

QList<AutomationWeekday> allAutomationWeekdays()
{
    QList<AutomationWeekday> all;
    for (int n = 1; n <= 7; ++n)
        all.append(AutomationWeekday(n));
    return all;
}

QString shortName(AutomationWeekday day)
{
    // The array starts at 0 and the days at 1, hence n - 1: Sunday (1) reads names[0]. A number
    // cast from outside 1 to 7 gives a null string instead of reading past the array.
    static const char *names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const int n = int(day);
    return n >= 1 && n <= 7 ? QString::fromLatin1(names[n - 1]) : QString();
}

int automationWeekdayNumber(int qtDayOfWeek)
{
    // Only Sunday wraps: 7 % 7 + 1 = 1, while Monday gives 1 + 1 = 2 and Saturday 6 + 1 = 7. The
    // argument has to be a real Qt weekday, 1 to 7.
    return qtDayOfWeek % 7 + 1;
}

std::optional<AutomationWeekday> automationWeekday(int number)
{
    if (number < 1 || number > 7)
        return std::nullopt;
    return AutomationWeekday(number);
}

AutomationWeekday JsonCoder<AutomationWeekday>::decode(const JsonValue &v)
{
    // The range is checked on the 64-bit number before the cast, so a huge value cannot be
    // narrowed into a valid day.
    const qint64 n = v.toInt64();
    if (n < 1 || n > 7)
        v.failCorrupted(QStringLiteral("Cannot initialize AutomationWeekday from invalid Int value %1").arg(n));
    return AutomationWeekday(n);
}

AutomationDate JsonCoder<AutomationDate>::decode(const JsonValue &v)
{
    if (!v.isString())
        v.failTypeMismatch(typeName());
    // Text without a capital Z at its end, such as one with "+02:00", becomes an invalid date
    // without being parsed and fails in the check below.
    const QString text = v.raw().toString();
    // The general form, in UTC only.
    const QDateTime date = text.endsWith(QLatin1Char('Z')) ? JsonCoder<QDateTime>::parse(text) : QDateTime();
    if (!date.isValid())
        v.failCorrupted(QStringLiteral("Expected date string to be ISO8601-formatted."));
    return {date};
}

QJsonValue JsonCoder<AutomationDate>::encode(const AutomationDate &d)
{
    return JsonCoder<QDateTime>::format(d.value);
}

QDateTime wholeSeconds(const QDateTime &time)
{
    // Drops the milliseconds and returns UTC whatever the zone of the input: 14:00:00.900 at
    // +02:00 becomes 12:00:00 UTC.
    return QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch(), Qt::UTC);
}

AutomationRule AutomationRule::make(QString id)
{
    // The other defaults come from the member initialisers in the header; they have to stay in
    // step with the value_or fallbacks in decode.
    AutomationRule rule;
    rule.id = std::move(id);
    rule.createdAt = wholeSeconds(QDateTime::currentDateTimeUtc());
    rule.ntfyServerURL = publicNtfyServer();
    return rule;
}

QString AutomationRule::displayName() const
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    if (updateAllZones)
        return QStringLiteral("All Zones Automation");
    if (zoneNames.isEmpty())
        return QStringLiteral("Automation Rule");
    // Shows two names at most, and the ellipsis only if some were left out: a, b, c gives "a, b…",
    // while a, b gives "a, b".
    QString text = zoneNames.mid(0, 2).join(QStringLiteral(", "));
    if (zoneNames.size() >= 3)
        text += QChar(0x2026);
    return text;
}

QString AutomationRule::actionsSummary() const
{
    if (actions.isEmpty())
        return QStringLiteral("No actions configured");
    QStringList names;
    // The leading :: is needed because the member displayName() hides the free function for action
    // types.
    for (const AutomationAction &action : actions)
        names << ::displayName(action.type);
    return QStringLiteral("%1 action%2: %3")
        .arg(actions.size())
        .arg(actions.size() == 1 ? QString() : QStringLiteral("s"))
        .arg(names.join(QStringLiteral(" \u2192 ")));
}

QString AutomationRule::scheduleSummary() const
{
    if (scheduleWeekdays.empty())
        return QStringLiteral("No days selected");
    // The set iterates by number, which would put Sunday first; walking this fixed order puts it
    // last, so {1, 2} reads "Mon, Sun".
    static const AutomationWeekday order[] = {AutomationWeekday::monday,   AutomationWeekday::tuesday,
                                              AutomationWeekday::wednesday, AutomationWeekday::thursday,
                                              AutomationWeekday::friday,   AutomationWeekday::saturday,
                                              AutomationWeekday::sunday};
    QStringList days;
    for (AutomationWeekday day : order) {
        if (scheduleWeekdays.count(day))
            days << shortName(day);
    }
    return days.join(QStringLiteral(", ")) + QStringLiteral(" at ") +
           QString::asprintf("%02d:%02d", scheduleHour, scheduleMinute);
}

AutomationRule AutomationRule::duplicated() const
{
    // Starts from a full copy, so whatever is not reset below carries over, including zones,
    // trigger, schedule and custom IP.
    AutomationRule copy = *this;
    copy.id = newAutomationId();
    const QString trimmed = name.trimmed();
    copy.name = trimmed.isEmpty() ? QString() : trimmed + QStringLiteral(" (Copy)");
    copy.isEnabled = false;
    copy.lastIP.reset();
    copy.lastUpdated.reset();
    copy.lastScheduleFiredAt.reset();
    copy.createdAt = wholeSeconds(QDateTime::currentDateTimeUtc());
    // Actions have ids of their own, so these are renewed too; otherwise the copy's actions would
    // share ids with the original's.
    for (AutomationAction &action : copy.actions)
        action.id = newAutomationId();
    return copy;
}

AutomationRule AutomationRule::decode(const JsonReader &r)
{
    AutomationRule rule;
    rule.id = r.required<QString>("id");
    rule.name = r.optional<QString>("name").value_or(QString());
    rule.zoneIds = r.optional<QList<QString>>("zoneIds").value_or(QList<QString>());
    rule.zoneNames = r.optional<QList<QString>>("zoneNames").value_or(QList<QString>());
    rule.updateAllZones = r.optional<bool>("updateAllZones").value_or(false);
    rule.useCustomIP = r.optional<bool>("useCustomIP").value_or(false);
    rule.customIP = r.optional<QString>("customIP");
    rule.isEnabled = r.optional<bool>("isEnabled").value_or(true);
    rule.lastIP = r.optional<QString>("lastIP");
    if (const auto d = r.optional<AutomationDate>("lastUpdated"))
        rule.lastUpdated = d->value;
    // A rule stored without this key gets the time of reading, so decoding the same text in
    // different seconds gives rules that compare unequal.
    if (const auto d = r.optional<AutomationDate>("createdAt"))
        rule.createdAt = d->value;
    else
        rule.createdAt = wholeSeconds(QDateTime::currentDateTimeUtc());
    rule.triggerType = r.optional<AutomationTriggerType>("triggerType").value_or(AutomationTriggerType::publicIPChange);
    rule.ntfyServerURL = r.optional<QString>("ntfyServerURL").value_or(publicNtfyServer());
    rule.ntfyTopic = r.optional<QString>("ntfyTopic").value_or(QString());
    // The set drops repeated days and ignores the stored order: [6, 2, 6] becomes {2, 6}.
    if (const auto days = r.optional<QList<AutomationWeekday>>("scheduleWeekdays"))
        rule.scheduleWeekdays = std::set<AutomationWeekday>(days->begin(), days->end());
    rule.scheduleHour = r.optional<int>("scheduleHour").value_or(3);
    rule.scheduleMinute = r.optional<int>("scheduleMinute").value_or(0);
    if (const auto d = r.optional<AutomationDate>("lastScheduleFiredAt"))
        rule.lastScheduleFiredAt = d->value;
    // Only a missing or null key brings in the default action; a stored empty list stays empty.
    if (const auto actions = r.optional<QList<AutomationAction>>("actions"))
        rule.actions = *actions;
    else
        rule.actions = {AutomationAction::make(AutomationActionType::updateDNSRecord)}; // rules from before actions
    rule.rollbackOnFailure = r.optional<bool>("rollbackOnFailure").value_or(false);
    return rule;
}

QJsonObject AutomationRule::toJson() const
{
    // Taken from an ordered set, so the days are written in ascending number and equal rules give
    // the same array.
    QList<AutomationWeekday> days(scheduleWeekdays.begin(), scheduleWeekdays.end());
    // Wraps a present date in AutomationDate to get the file's date form, and passes an absent one
    // on as absent for setIfPresent.
    auto date = [](const std::optional<QDateTime> &d) {
        return d ? std::optional<AutomationDate>(AutomationDate{*d}) : std::nullopt;
    };
    return JsonWriter()
        .set("id", id)
        .set("name", name)
        .set("zoneIds", QList<QString>(zoneIds))
        .set("zoneNames", QList<QString>(zoneNames))
        .set("updateAllZones", updateAllZones)
        .set("useCustomIP", useCustomIP)
        .setIfPresent("customIP", customIP)
        .set("isEnabled", isEnabled)
        .setIfPresent("lastIP", lastIP)
        .setIfPresent("lastUpdated", date(lastUpdated))
        .set("createdAt", AutomationDate{createdAt})
        .set("triggerType", triggerType)
        .set("ntfyServerURL", ntfyServerURL)
        .set("ntfyTopic", ntfyTopic)
        .set("scheduleWeekdays", days)
        .set("scheduleHour", scheduleHour)
        .set("scheduleMinute", scheduleMinute)
        .setIfPresent("lastScheduleFiredAt", date(lastScheduleFiredAt))
        .set("actions", actions)
        .set("rollbackOnFailure", rollbackOnFailure)
        .object();
}

size_t qHash(const AutomationRule &rule, size_t seed)
{
    // The prefix keeps an absent text apart from an empty one: none gives "0", empty gives "1",
    // and the text "0" gives "10".
    auto optText = [](const std::optional<QString> &s) { return s ? QStringLiteral("1") + *s : QStringLiteral("0"); };
    auto optDate = [](const std::optional<QDateTime> &d) { return d ? d->toMSecsSinceEpoch() : qint64(-1); };
    // Packs the days into one number, a bit per day: Monday (2) and Friday (6) give 4 + 64 = 68.
    size_t days = 0;
    for (AutomationWeekday day : rule.scheduleWeekdays)
        days |= size_t(1) << int(day);
    size_t h = qHashMulti(seed, rule.id, rule.name, rule.zoneIds, rule.zoneNames, rule.updateAllZones, rule.useCustomIP,
                          optText(rule.customIP), rule.isEnabled, optText(rule.lastIP), optDate(rule.lastUpdated),
                          rule.createdAt.toMSecsSinceEpoch(), int(rule.triggerType), rule.ntfyServerURL, rule.ntfyTopic);
    h = qHashMulti(h, days, rule.scheduleHour, rule.scheduleMinute, optDate(rule.lastScheduleFiredAt),
                   rule.rollbackOnFailure);
    // Each action's hash seeds the next, so the order of the actions counts, as it does in
    // operator==.
    for (const AutomationAction &action : rule.actions)
        h = qHash(action, h);
    return h;
}
