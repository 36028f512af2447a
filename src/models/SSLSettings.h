#pragma once

#include "models/CloudflareError.h"
#include "models/JsonDecoder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The values of a zone's SSL/TLS area: the encryption mode, the minimum TLS version, HSTS (carried by
// the "security_header" setting), the edge certificate packs, Universal SSL and Certificate
// Transparency alerting, with the envelopes of their endpoints.

// The zone setting "ssl".
enum class SSLMode { off, flexible, full, strict };

struct SSLModes
{
    static constexpr std::array<SSLMode, 4> allCases{SSLMode::off, SSLMode::flexible, SSLMode::full, SSLMode::strict};
    static QString rawValue(SSLMode mode);
    static std::optional<SSLMode> fromRawValue(const QString &raw);
    // "Off", "Flexible", "Full", "Full (Strict)".
    static QString displayName(SSLMode mode);
};

template <>
struct JsonCoder<SSLMode>
{
    static QString typeName() { return QStringLiteral("SSLMode"); }
    static SSLMode decode(const JsonValue &v);
    static QJsonValue encode(SSLMode mode) { return SSLModes::rawValue(mode); }
};

// The zone setting "min_tls_version".
enum class MinTLSVersion { v1_0, v1_1, v1_2, v1_3 };

struct MinTLSVersions
{
    static constexpr std::array<MinTLSVersion, 4> allCases{MinTLSVersion::v1_0, MinTLSVersion::v1_1,
                                                           MinTLSVersion::v1_2, MinTLSVersion::v1_3};
    static QString rawValue(MinTLSVersion version);
    static std::optional<MinTLSVersion> fromRawValue(const QString &raw);
    // "TLS " + the raw value.
    static QString displayName(MinTLSVersion version);
};

template <>
struct JsonCoder<MinTLSVersion>
{
    static QString typeName() { return QStringLiteral("MinTLSVersion"); }
    static MinTLSVersion decode(const JsonValue &v);
    static QJsonValue encode(MinTLSVersion version) { return MinTLSVersions::rawValue(version); }
};

// HSTS as the security header carries it. All five keys are required both ways.
struct HSTSConfig
{
    bool enabled = false;
    qint64 maxAge = 0;
    bool includeSubdomains = false;
    bool preload = false;
    bool nosniff = false;

    // The editor's max-age choices; never sent or stored.
    enum class MaxAgePreset : qint64 { none = 0, oneMonth = 2592000, sixMonths = 15552000, twelveMonths = 31536000 };
    static constexpr std::array<MaxAgePreset, 4> allPresets{MaxAgePreset::none, MaxAgePreset::oneMonth,
                                                            MaxAgePreset::sixMonths, MaxAgePreset::twelveMonths};
    static qint64 rawValue(MaxAgePreset preset) { return qint64(preset); }
    // Exactly one of the four numbers of seconds, else nothing.
    static std::optional<MaxAgePreset> presetFromRawValue(qint64 seconds);
    // "0 (Off)", "1 month", "6 months", "12 months".
    static QString label(MaxAgePreset preset);
    // The preset at the least distance; ties go to the smaller one. Never overflows.
    static MaxAgePreset closest(qint64 seconds);

    bool operator==(const HSTSConfig &) const = default;

    static constexpr const char *jsonTypeName = "HSTSConfig";
    static HSTSConfig decode(const JsonReader &r);
    QJsonObject toJson() const;
};

// The value of the zone setting "security_header".
struct SecurityHeaderValue
{
    std::optional<HSTSConfig> strictTransportSecurity;

    bool operator==(const SecurityHeaderValue &) const = default;

    static constexpr const char *jsonTypeName = "SecurityHeaderValue";
    static SecurityHeaderValue decode(const JsonReader &r);
    QJsonObject toJson() const; // the key is left out when absent
};

// One certificate of an edge certificate pack.
struct EdgeCertificate
{
    std::optional<QString> id;
    std::optional<QString> status;
    std::optional<QString> expiresOn; // as sent

    static constexpr const char *jsonTypeName = "EdgeCertificate";
    static EdgeCertificate decode(const JsonReader &r);
};

// One edge certificate pack of a zone.
struct CertificatePack
{
    QString id;
    std::optional<QString> type;
    std::optional<QStringList> hosts;         // the first FieldLimits::packHostList
    std::optional<QString> status;
    std::optional<QList<EdgeCertificate>> certificates; // the first FieldLimits::packCertificateList
    qsizetype hostsMore = 0;        // hosts the answer named past those kept
    qsizetype certificatesMore = 0; // certificates past those kept

    // "green" (active), "orange" (pending_validation, pending_issuance, pending_deployment,
    // initializing), "red" (expired, deleted), else "gray"; exact, case-sensitive.
    QString statusColorName() const;

    static constexpr const char *jsonTypeName = "CertificatePack";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static CertificatePack decode(const JsonReader &r);
};

struct UniversalSSLSettings
{
    bool enabled = false;

    static constexpr const char *jsonTypeName = "UniversalSSLSettings";
    static UniversalSSLSettings decode(const JsonReader &r);
    QJsonObject toJson() const;
};

struct CTAlertingResult
{
    std::optional<bool> enabled;
    std::optional<QStringList> emails;

    static constexpr const char *jsonTypeName = "CTAlertingResult";
    static CTAlertingResult decode(const JsonReader &r);
    QJsonObject toJson() const; // each key only when present
};

// The body of the Certificate Transparency alerting update; "emails" only when it holds an address.
struct CTAlertingUpdateRequest
{
    bool enabled = false;
    QStringList emails;

    QJsonObject toJson() const;
};

// {success, errors, result} envelopes of the SSL/TLS endpoints.
template <typename T>
struct SSLEnvelope
{
    bool success = false;
    std::optional<QList<CloudflareError>> errors;
    std::optional<T> result;

    static SSLEnvelope decode(const JsonReader &r)
    {
        SSLEnvelope envelope;
        envelope.success = r.required<bool>("success");
        envelope.errors = CloudflareError::readList(r);
        envelope.result = r.optional<T>("result");
        return envelope;
    }
};

using CertificatePacksResponse = SSLEnvelope<QList<CertificatePack>>;
using UniversalSSLSettingsResponse = SSLEnvelope<UniversalSSLSettings>;
using CTAlertingResponse = SSLEnvelope<CTAlertingResult>;
