/*
 * Converts a zone's SSL/TLS settings between JSON and typed values. Two tables pair each enum
 * value with its wire text, and decoding, rawValue and fromRawValue all go through them, so
 * reading and writing cannot drift apart. The records pull their keys from a JsonReader, and those
 * that are also sent build their object with a JsonWriter. HSTS is read strictly, since all five
 * of its values go back out in toJson, while certificate packs, which are only read, tolerate
 * missing fields.
 */
#include "models/SSLSettings.h"

namespace {

// Wire texts, not labels: SSLMode::strict travels as "strict" but is shown as "Full (Strict)". A
// new mode needs a row here, a case in displayName and an entry in allCases.
constexpr JsonEnumEntry<SSLMode> kSSLModes[] = {
    {"off", SSLMode::off},
    {"flexible", SSLMode::flexible},
    {"full", SSLMode::full},
    {"strict", SSLMode::strict},
};

constexpr JsonEnumEntry<MinTLSVersion> kTLSVersions[] = {
    {"1.0", MinTLSVersion::v1_0},
    {"1.1", MinTLSVersion::v1_1},
    {"1.2", MinTLSVersion::v1_2},
    {"1.3", MinTLSVersion::v1_3},
};

// Scans the table for an exact, case-sensitive match; N is deduced from the array, so adding a row
// needs no change here. "full" gives SSLMode::full, while "Full" gives nothing.
template <typename E, std::size_t N>
std::optional<E> enumFromText(const QString &text, const JsonEnumEntry<E> (&table)[N])
{
    for (const auto &entry : table) {
        if (text == QLatin1StringView(entry.text))
            return entry.value;
    }
    return std::nullopt;
}

// Subtracts the smaller from the larger, so the result is not negative. The subtraction could
// overflow only for operands of opposite sign, which closest() rules out by returning early for
// negative input.
qint64 distance(qint64 a, qint64 b)
{
    return a > b ? a - b : b - a;
}

} // namespace

QString SSLModes::rawValue(SSLMode mode)
{
    return jsonEnumText(mode, kSSLModes);
}

std::optional<SSLMode> SSLModes::fromRawValue(const QString &raw)
{
    return enumFromText(raw, kSSLModes);
}

QString SSLModes::displayName(SSLMode mode)
{
    switch (mode) {
    case SSLMode::off:
        return QStringLiteral("Off");
    case SSLMode::flexible:
        return QStringLiteral("Flexible");
    case SSLMode::full:
        return QStringLiteral("Full");
    case SSLMode::strict:
        return QStringLiteral("Full (Strict)");
    }
    // Reached only by a value outside the four enumerators, such as a cast integer; the label is
    // then a null string.
    return {};
}

SSLMode JsonCoder<SSLMode>::decode(const JsonValue &v)
{
    return decodeJsonEnum(v, kSSLModes, typeName());
}

QString MinTLSVersions::rawValue(MinTLSVersion version)
{
    return jsonEnumText(version, kTLSVersions);
}

std::optional<MinTLSVersion> MinTLSVersions::fromRawValue(const QString &raw)
{
    return enumFromText(raw, kTLSVersions);
}

QString MinTLSVersions::displayName(MinTLSVersion version)
{
    // Built on the wire text, so v1_2 gives "TLS 1.2" and an edit to kTLSVersions also changes
    // what is shown.
    return QStringLiteral("TLS ") + rawValue(version);
}

MinTLSVersion JsonCoder<MinTLSVersion>::decode(const JsonValue &v)
{
    return decodeJsonEnum(v, kTLSVersions, typeName());
}

std::optional<HSTSConfig::MaxAgePreset> HSTSConfig::presetFromRawValue(qint64 seconds)
{
    // No rounding takes place: 2592000 gives oneMonth, but 2592001 gives nothing. closest() is the
    // one that always finds a preset.
    for (const MaxAgePreset preset : allPresets) {
        if (rawValue(preset) == seconds)
            return preset;
    }
    return std::nullopt;
}

QString HSTSConfig::label(MaxAgePreset preset)
{
    switch (preset) {
    case MaxAgePreset::none:
        return QStringLiteral("0 (Off)");
    case MaxAgePreset::oneMonth:
        return QStringLiteral("1 month");
    case MaxAgePreset::sixMonths:
        return QStringLiteral("6 months");
    case MaxAgePreset::twelveMonths:
        return QStringLiteral("12 months");
    }
    return {};
}

HSTSConfig::MaxAgePreset HSTSConfig::closest(qint64 seconds)
{
    // Every preset is >= 0, so a negative number is nearest to the first one; this also keeps the
    // differences below from overflowing.
    if (seconds < 0)
        return MaxAgePreset::none;
    MaxAgePreset best = MaxAgePreset::none;
    qint64 bestDistance = distance(rawValue(best), seconds);
    // The presets are in ascending order and the comparison below is strict, so on a tie the
    // earlier, smaller one stays. 1296000 lies 1296000 from both none and oneMonth and gives none;
    // anything above 31536000 gives twelveMonths.
    for (const MaxAgePreset preset : allPresets) {
        const qint64 d = distance(rawValue(preset), seconds);
        if (d < bestDistance) {
            best = preset;
            bestDistance = d;
        }
    }
    return best;
}

HSTSConfig HSTSConfig::decode(const JsonReader &r)
{
    HSTSConfig config;
    config.enabled = r.required<bool>("enabled");
    // A change sends max_age back: one out of range fails the read rather than being sent as something else.
    const auto maxAge = r.number(FieldLimits::hstsMaxAge);
    // An empty result can mean a missing key or a number out of range, and has() tells the two
    // apart so that the error names the right cause. The throw below ends both cases, so maxAge is
    // dereferenced only when it holds a value.
    if (!maxAge) {
        if (!r.has("max_age"))
            r.failKeyNotFound(QStringLiteral("max_age"));
        throw DecodingError(DecodingError::Kind::dataCorrupted, JsonPath(r.path(), QLatin1StringView("max_age")).toString(),
                            QStringLiteral("A max_age outside what the API allows"));
    }
    config.maxAge = *maxAge;
    config.includeSubdomains = r.required<bool>("include_subdomains");
    config.preload = r.required<bool>("preload");
    config.nosniff = r.required<bool>("nosniff");
    return config;
}

QJsonObject HSTSConfig::toJson() const
{
    return JsonWriter()
        .set("enabled", enabled)
        .set("max_age", maxAge)
        .set("include_subdomains", includeSubdomains)
        .set("preload", preload)
        .set("nosniff", nosniff)
        .object();
}

SecurityHeaderValue SecurityHeaderValue::decode(const JsonReader &r)
{
    return {r.optional<HSTSConfig>("strict_transport_security")};
}

QJsonObject SecurityHeaderValue::toJson() const
{
    return JsonWriter().setIfPresent("strict_transport_security", strictTransportSecurity).object();
}

EdgeCertificate EdgeCertificate::decode(const JsonReader &r)
{
    // Filled by position: the order must follow id, status, expiresOn. All three have the same
    // type, so a swap would still compile.
    return {r.optionalText(FieldLimits::certificateId), r.optionalText(FieldLimits::certificateStatus),
            r.optionalText(FieldLimits::certificateExpiresOn)};
}

QString CertificatePack::statusColorName() const
{
    if (!status)
        return QStringLiteral("gray");
    const QString &s = *status;
    if (s == QLatin1StringView("active"))
        return QStringLiteral("green");
    if (s == QLatin1StringView("pending_validation") || s == QLatin1StringView("pending_issuance") ||
        s == QLatin1StringView("pending_deployment") || s == QLatin1StringView("initializing"))
        return QStringLiteral("orange");
    if (s == QLatin1StringView("expired") || s == QLatin1StringView("deleted"))
        return QStringLiteral("red");
    // A status not listed above looks the same as an absent one, so a new status text stays gray
    // until it is added to a group.
    return QStringLiteral("gray");
}

CertificatePack CertificatePack::decode(const JsonReader &r)
{
    CertificatePack pack;
    // Of the pack's fields only the id is demanded. The two lists are cut at their limits, and the
    // number of entries dropped goes into hostsMore and certificatesMore: three hosts past the
    // limit leave hostsMore at 3.
    pack.id = r.text(FieldLimits::packId);
    pack.type = r.optionalText(FieldLimits::packType);
    pack.hosts = r.optionalTexts(FieldLimits::packHosts, FieldLimits::packHostList, &pack.hostsMore);
    pack.status = r.optionalText(FieldLimits::packStatus);
    pack.certificates = r.optionalList<EdgeCertificate>(FieldLimits::packCertificateList, &pack.certificatesMore);
    return pack;
}

UniversalSSLSettings UniversalSSLSettings::decode(const JsonReader &r)
{
    return {r.required<bool>("enabled")};
}

QJsonObject UniversalSSLSettings::toJson() const
{
    return JsonWriter().set("enabled", enabled).object();
}

CTAlertingResult CTAlertingResult::decode(const JsonReader &r)
{
    return {r.optional<bool>("enabled"), r.optionalTexts(FieldLimits::ctEmails, FieldLimits::ctEmailList)};
}

QJsonObject CTAlertingResult::toJson() const
{
    return JsonWriter().setIfPresent("enabled", enabled).setIfPresent("emails", emails).object();
}

QJsonObject CTAlertingUpdateRequest::toJson() const
{
    JsonWriter writer;
    writer.set("enabled", enabled);
    // An empty list is not sent as an empty array; the body then holds "enabled" alone and says
    // nothing about addresses.
    if (!emails.isEmpty())
        writer.set("emails", emails);
    return writer.object();
}
