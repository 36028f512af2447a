// The SSL/TLS values: their JSON rules, the max-age presets and the small texts the tab derives.
#include "models/DecodingError.h"
#include "models/SSLSettings.h"
#include "models/ZoneSetting.h"
#include "views/zone/SSLRows.h"
#include "views/zone/SSLView.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

namespace {

using Preset = HSTSConfig::MaxAgePreset;
constexpr qint64 day = 86400;

QByteArray hstsJson(const QString &extra = {}, const QString &drop = {})
{
    QStringList keys{R"("enabled":true)", R"("max_age":31536000)", R"("include_subdomains":true)", R"("preload":false)",
                     R"("nosniff":true)"};
    keys.removeIf([&](const QString &k) { return !drop.isEmpty() && k.startsWith('"' + drop + '"'); });
    if (!extra.isEmpty())
        keys << extra;
    return ("{" + keys.join(',') + "}").toUtf8();
}

} // namespace

TEST(MaxAgePreset, ClosestTiesGoToTheSmallerPresetAndNeverOverflow)
{
    const struct
    {
        qint64 seconds;
        Preset expected;
    } cases[] = {
        {0, Preset::none},
        {day, Preset::none},
        {15 * day, Preset::none},
        {15 * day + 1, Preset::oneMonth},
        {2592000, Preset::oneMonth},
        {105 * day, Preset::oneMonth},
        {105 * day + 1, Preset::sixMonths},
        {15552000, Preset::sixMonths},
        {23544000, Preset::sixMonths}, // 272.5 days, the last midpoint
        {23544001, Preset::twelveMonths},
        {2 * 365 * day, Preset::twelveMonths},
        {-5, Preset::none},
        {std::numeric_limits<qint64>::min(), Preset::none},
        {std::numeric_limits<qint64>::min() + 1, Preset::none},
        {std::numeric_limits<qint64>::max(), Preset::twelveMonths},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(HSTSConfig::closest(c.seconds), c.expected);
    }
}

TEST(MaxAgePreset, RawValuesLabelsAndExactConstruction)
{
    const struct
    {
        Preset preset;
        qint64 raw;
        const char *label;
    } cases[] = {{Preset::none, 0, "0 (Off)"},
                 {Preset::oneMonth, 2592000, "1 month"},
                 {Preset::sixMonths, 15552000, "6 months"},
                 {Preset::twelveMonths, 31536000, "12 months"}};
    int i = 0;
    for (const auto &c : cases) {
        EXPECT_EQ(HSTSConfig::allPresets[size_t(i++)], c.preset);
        EXPECT_EQ(HSTSConfig::rawValue(c.preset), c.raw);
        EXPECT_EQ(HSTSConfig::label(c.preset), QString::fromUtf8(c.label));
        EXPECT_EQ(HSTSConfig::presetFromRawValue(c.raw), c.preset);
    }
    EXPECT_EQ(HSTSConfig::presetFromRawValue(day), std::nullopt);
    EXPECT_EQ(HSTSConfig::closest(day), Preset::none);
}

TEST(CertificatePackValues, StatusColorNameIsExactAndCaseSensitive)
{
    const struct
    {
        std::optional<QString> status;
        const char *colour;
    } cases[] = {
        {std::nullopt, "gray"},          {"active", "green"},          {"Active", "gray"},
        {"pending_validation", "orange"}, {"pending_issuance", "orange"}, {"pending_deployment", "orange"},
        {"initializing", "orange"},      {"expired", "red"},           {"deleted", "red"},
        {"pending_cleanup", "gray"},     {"", "gray"},
    };
    for (const auto &c : cases) {
        CertificatePack pack;
        pack.id = "p";
        pack.status = c.status;
        EXPECT_EQ(pack.statusColorName(), QString::fromUtf8(c.colour)) << c.status.value_or("<none>").toStdString();
    }
}

TEST(SSLValueDecoding, ModesAndVersionsReadOnlyTheirTexts)
{
    const struct
    {
        const char *text;
        std::optional<SSLMode> mode;
        const char *display;
    } modes[] = {{"off", SSLMode::off, "Off"},
                 {"flexible", SSLMode::flexible, "Flexible"},
                 {"full", SSLMode::full, "Full"},
                 {"strict", SSLMode::strict, "Full (Strict)"},
                 {"Strict", std::nullopt, ""},
                 {"origin_pull", std::nullopt, ""}};
    for (const auto &c : modes) {
        SCOPED_TRACE(c.text);
        const QByteArray body = QStringLiteral(R"({"success":true,"result":{"id":"ssl","value":"%1"}})").arg(c.text).toUtf8();
        if (c.mode) {
            EXPECT_EQ(decodeJson<ZoneSettingResponse<SSLMode>>(body).result->value, *c.mode);
            EXPECT_EQ(SSLModes::displayName(*c.mode), QString::fromUtf8(c.display));
            EXPECT_EQ(SSLModes::rawValue(*c.mode), QString::fromUtf8(c.text));
        } else {
            EXPECT_THROW(decodeJson<ZoneSettingResponse<SSLMode>>(body), DecodingError);
        }
    }
    EXPECT_THROW(decodeJson<ZoneSettingResponse<SSLMode>>(R"({"success":true,"result":{"value":1}})"), DecodingError);

    const char *versions[] = {"1.0", "1.1", "1.2", "1.3"};
    for (size_t i = 0; i < 4; ++i) {
        const QByteArray body = QStringLiteral(R"({"success":true,"result":{"value":"%1"}})").arg(versions[i]).toUtf8();
        EXPECT_EQ(decodeJson<ZoneSettingResponse<MinTLSVersion>>(body).result->value, MinTLSVersions::allCases[i]);
        EXPECT_EQ(MinTLSVersions::displayName(MinTLSVersions::allCases[i]), QStringLiteral("TLS ") + versions[i]);
    }
    EXPECT_THROW(decodeJson<ZoneSettingResponse<MinTLSVersion>>(R"({"success":true,"result":{"value":"1.4"}})"),
                 DecodingError);
    EXPECT_EQ(encodeJson(MinTLSVersion::v1_2), QByteArray(R"("1.2")"));
}

TEST(SSLValueDecoding, HSTSNeedsAllFiveKeys)
{
    const HSTSConfig config = decodeJson<HSTSConfig>(hstsJson(R"("extra":1)"));
    EXPECT_EQ(config, (HSTSConfig{true, 31536000, true, false, true}));
    for (const char *key : {"enabled", "max_age", "include_subdomains", "preload", "nosniff"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(decodeJson<HSTSConfig>(hstsJson({}, key)), DecodingError);
        EXPECT_THROW(decodeJson<HSTSConfig>(hstsJson(QStringLiteral(R"("%1":null)").arg(key), key)), DecodingError);
    }
    EXPECT_THROW(decodeJson<HSTSConfig>(hstsJson(R"("max_age":"1")", "max_age")), DecodingError);
    // A security header whose HSTS object lacks a key fails as a whole.
    const QByteArray missingNosniff = R"({"success":true,"result":{"value":{"strict_transport_security":)" +
                                      hstsJson({}, "nosniff") + "}}}";
    EXPECT_THROW(decodeJson<ZoneSettingResponse<SecurityHeaderValue>>(missingNosniff), DecodingError);

    // Written back in the same five keys; an absent HSTS object writes an empty value.
    EXPECT_EQ(encodeJson(SecurityHeaderValue{HSTSConfig{true, 15552000, false, true, false}}),
              QByteArray(R"({"strict_transport_security":{"enabled":true,"include_subdomains":false,"max_age":15552000,"nosniff":false,"preload":true}})"));
    const auto empty = decodeJson<ZoneSettingResponse<SecurityHeaderValue>>(R"({"success":true,"result":{"value":{}}})");
    EXPECT_FALSE(empty.result->value.strictTransportSecurity);
    EXPECT_EQ(encodeJson(empty.result->value), QByteArray("{}"));
}

TEST(SSLValueDecoding, PacksCertificatesUniversalAndCT)
{
    const auto packs = decodeJson<CertificatePacksResponse>(
        R"({"success":true,"errors":[],"messages":[{"code":1,"message":"m"}],"result":[
            {"id":"only"},
            {"id":"full","type":"advanced","hosts":["a.com","*.a.com"],"status":"active","validity_days":90,
             "certificates":[{"id":"c1","status":"active","expires_on":"2026-03-01T00:00:00Z","issuer":"x"},{}]}]})");
    ASSERT_EQ(packs.result->size(), 2);
    const CertificatePack &only = packs.result->at(0);
    EXPECT_EQ(only.id, "only");
    EXPECT_FALSE(only.type || only.hosts || only.status || only.certificates);
    const CertificatePack &full = packs.result->at(1);
    EXPECT_EQ(full.hosts, (QStringList{"a.com", "*.a.com"}));
    ASSERT_EQ(full.certificates->size(), 2);
    EXPECT_EQ(full.certificates->at(0).expiresOn, "2026-03-01T00:00:00Z");
    EXPECT_FALSE(full.certificates->at(1).id);

    EXPECT_THROW(decodeJson<CertificatePacksResponse>(R"({"success":true,"result":[{"id":"a"},{"type":"x"}]})"), DecodingError);
    EXPECT_THROW(decodeJson<CertificatePacksResponse>(R"({"result":[]})"), DecodingError);
    EXPECT_FALSE(decodeJson<CertificatePacksResponse>(R"({"success":true,"result":null})").result);

    EXPECT_TRUE(decodeJson<UniversalSSLSettingsResponse>(R"({"success":true,"result":{"enabled":true}})").result->enabled);
    EXPECT_THROW(decodeJson<UniversalSSLSettingsResponse>(R"({"success":true,"result":{}})"), DecodingError);
    EXPECT_EQ(encodeJson(UniversalSSLSettings{false}), QByteArray(R"({"enabled":false})"));

    const auto ctEmpty = decodeJson<CTAlertingResponse>(R"({"success":true,"result":{}})");
    EXPECT_FALSE(ctEmpty.result->enabled);
    EXPECT_FALSE(ctEmpty.result->emails);
    const auto ct = decodeJson<CTAlertingResponse>(R"({"success":true,"result":{"enabled":true,"emails":["a@b.c"]}})");
    EXPECT_EQ(ct.result->enabled, true);
    EXPECT_EQ(ct.result->emails, QStringList{"a@b.c"});
    EXPECT_THROW(decodeJson<CTAlertingResponse>(R"({"success":true,"result":{"enabled":"yes"}})"), DecodingError);
}

TEST(SSLValueDecoding, CTUpdateBodyCarriesEmailsOnlyWhenThereAreSome)
{
    EXPECT_EQ(encodeJsonValue(CTAlertingUpdateRequest{true, {}}.toJson()), QByteArray(R"({"enabled":true})"));
    EXPECT_EQ(encodeJsonValue(CTAlertingUpdateRequest{false, {}}.toJson()), QByteArray(R"({"enabled":false})"));
    EXPECT_EQ(encodeJsonValue(CTAlertingUpdateRequest{true, {"ops@example.com"}}.toJson()),
              QByteArray(R"({"emails":["ops@example.com"],"enabled":true})"));
}

TEST(SSLTabTexts, HSTSSummary)
{
    const struct
    {
        HSTSConfig hsts;
        const char *text;
    } cases[] = {
        {{true, 31536000, true, true, false}, "Max-Age: 12 months · Subdomains · Preload"},
        {{true, 15552000, false, false, true}, "Max-Age: 6 months · No-Sniff"},
        {{true, 0, false, false, false}, "Max-Age: 0 (Off)"},
        {{true, 15 * day, false, false, false}, "Max-Age: 0 (Off)"},
        {{true, 100 * day, false, false, false}, "Max-Age: 1 month"},
        {{true, 231 * day, true, true, true}, "Max-Age: 6 months · Subdomains · Preload · No-Sniff"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SSLView::hstsSummaryText(c.hsts), QString::fromUtf8(c.text));
}

TEST(SSLTabTexts, ExpiryDatesNeedAFullInternetDateTime)
{
    // The shown date is the local one; 12:00 UTC is the same calendar day in every zone people live in.
    const struct
    {
        const char *text;
        const char *shown; // nullptr: shown unchanged
    } cases[] = {
        {"2026-03-01T12:00:00Z", "Mar 1, 2026"},
        {"2026-03-01T12:00:00.123456Z", "Mar 1, 2026"},
        {"2026-03-01T12:00:00.5+00:00", "Mar 1, 2026"},
        {"2026-03-01T12:00:00", nullptr},
        {"2026-03-01", nullptr},
        {"2026-03-01 12:00:00Z", nullptr},
        {"2026-13-01T12:00:00Z", nullptr},
        {"soon", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CertificatePackRow::formatDate(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown ? c.shown : c.text));
    }
}

TEST(SSLTabTexts, UniversalSSLConfirmationQuotesTheZone)
{
    EXPECT_EQ(SSLView::universalSSLConfirmationMessage("example.com", true),
              "Disabling Universal SSL for \"example.com\" removes its Cloudflare-managed certificate. HTTPS visitors can "
              "see \"connection not private\" errors or be unable to reach the site until you re-enable it or provision "
              "another certificate.");
    EXPECT_EQ(SSLView::universalSSLConfirmationMessage("example.com", false),
              "This re-enables Cloudflare's free, automatically-managed certificate for \"example.com\". It can take up "
              "to 24 hours to issue.");
}
