/*
 * Checks how zone details and zone settings are read from response envelopes and how an on/off
 * setting is written back. Most inputs are tables of JSON fragments put into an envelope and run
 * through decodeJson, after which the test compares the decoded parts or the error. Three outcomes
 * are kept apart: members that may be absent or null, wrong types that reject the whole response,
 * and unreadable numbers that merely leave their own field unset.
 */
#include <gtest/gtest.h>

#include "models/ZoneDetail.h"
#include "models/ZoneSetting.h"

namespace {

using Kind = DecodingError::Kind;

// The argument is spliced in right after the name, so it must be empty or begin with a comma. The
// closing braces end the zone and then the envelope. An empty argument gives a zone with id and
// name alone, which still decodes.
QByteArray detailEnvelope(const QByteArray &zoneMembers)
{
    return R"({"success": true, "errors": [], "messages": [], "result": {"id": "z1", "name": "example.com")"
        + zoneMembers + "}}";
}

TEST(ZoneDetail, DecodesTheFullRecordWithNestedParts)
{
    const auto r = decodeJson<ZoneDetailResponse>(detailEnvelope(R"(, "status": "active", "paused": false,
        "type": "full", "development_mode": 0, "verification_key": "k", "modified_on": "m", "created_on": "c",
        "activated_on": "a", "owner": {"id": "o", "type": "user", "email": "ignored"},
        "account": {"id": "acc", "name": "Main"}, "permissions": ["#zone:read"],
        "plan": {"id": "p", "name": "Free", "price": 0, "currency": "USD", "frequency": "", "is_subscribed": true,
                 "can_subscribe": false, "legacy_id": "free"},
        "name_servers": ["a.ns", "b.ns"], "original_name_servers": null, "original_registrar": "r",
        "original_dnshost": null,
        "meta": {"cdn_only": false, "dns_only": false, "foundation_dns": false, "page_rule_quota": 3,
                 "phishing_detected": false, "step": 2}, "vanity_name_servers": []
    )"));
    // result is optional, so this has to stop the test before the dereference below.
    ASSERT_TRUE(r.result);
    const ZoneDetail &z = *r.result;
    // A 0 that was sent must stay a value: an unset optional compares unequal to 0, so this fails
    // if zero is taken for absent.
    EXPECT_EQ(z.developmentMode, 0);
    EXPECT_EQ(z.owner->type, QString("user"));
    // The owner was sent without a name, and the extra email member does not hinder the decode.
    EXPECT_FALSE(z.owner->name);
    EXPECT_EQ(z.account->name, QString("Main"));
    EXPECT_EQ(z.plan->price, 0.0);
    EXPECT_EQ(z.plan->isSubscribed, true);
    EXPECT_EQ(z.nameServers, QStringList({"a.ns", "b.ns"}));
    EXPECT_FALSE(z.originalNameServers);
    EXPECT_EQ(z.meta->pageRuleQuota, 3);
    EXPECT_EQ(z.meta->step, 2);
}

TEST(ZoneDetail, StrictRulesTable)
{
    struct Case
    {
        const char *name;
        QByteArray json;
        // Unset when the row must decode, otherwise the kind of error it must raise.
        std::optional<Kind> failure;
        bool numbersUnreadable = false; // the zone reads, its development mode and meta step read as none
    };
    // Strictness differs by member. Text in paused or a number among the name servers rejects the
    // response, while text or a fraction in development_mode only empties that field. An error
    // envelope with a null result decodes, so that its errors can be read. messages may be absent
    // or hold objects, but a list inside it is a mismatch.
    const Case cases[] = {
        {"only id and name", detailEnvelope(""), std::nullopt},
        {"paused null", detailEnvelope(R"(, "paused": null)"), std::nullopt},
        {"price fractional", detailEnvelope(R"(, "plan": {"price": 20.5})"), std::nullopt},
        {"paused as text", detailEnvelope(R"(, "paused": "false")"), Kind::typeMismatch},
        {"development_mode as text", detailEnvelope(R"(, "development_mode": "0")"), std::nullopt, true},
        {"development_mode fractional", detailEnvelope(R"(, "development_mode": 1.5)"), std::nullopt, true},
        {"name server list with a number", detailEnvelope(R"(, "name_servers": ["a", 1])"), Kind::typeMismatch},
        {"nested meta step as text", detailEnvelope(R"(, "meta": {"step": "2", "page_rule_quota": 3})"),
         std::nullopt, true},
        {"owner not an object", detailEnvelope(R"(, "owner": "me")"), Kind::typeMismatch},
        {"no name", R"({"success": true, "result": {"id": "z1"}})", Kind::keyNotFound},
        {"error envelope", R"({"success": false, "errors": [{"code": 1, "message": "m"}], "result": null})",
         std::nullopt},
        {"messages absent", R"({"success": true})", std::nullopt},
        {"messages holding objects", R"({"success": true, "messages": [{"code": 1, "message": "m"}]})",
         std::nullopt},
        {"messages holding a list", R"({"success": true, "messages": [["m"]]})", Kind::typeMismatch},
    };
    for (const Case &c : cases) {
        try {
            const auto r = decodeJson<ZoneDetailResponse>(c.json);
            // Reached only if nothing was thrown, so a row that names a failure is reported here.
            // The check is not fatal and the loop goes on.
            EXPECT_FALSE(c.failure) << c.name << " decoded";
            if (c.numbersUnreadable) {
                ASSERT_TRUE(r.result) << c.name;
                EXPECT_EQ(r.result->name, QString("example.com")) << c.name;
                // This holds for the meta row as well, since it sends no development_mode at all.
                EXPECT_EQ(r.result->developmentMode, std::nullopt) << c.name;
                // Only one of the marked rows sends meta. There the quota beside the unreadable
                // step must survive as 3.
                if (r.result->meta) {
                    EXPECT_EQ(r.result->meta->step, std::nullopt) << c.name;
                    EXPECT_EQ(r.result->meta->pageRuleQuota, 3) << c.name;
                }
            }
        } catch (const DecodingError &e) {
            // Must come before *c.failure is read, because a row that should have decoded has no
            // kind to compare.
            ASSERT_TRUE(c.failure) << c.name << ": " << e.what();
            EXPECT_EQ(e.kind(), *c.failure) << c.name;
        }
    }
}

// The result may be null, but once it is an object its id is required: {} throws, while null reads
// as no result.
TEST(ZoneDetail, DeleteEnvelopeNeedsTheIdOfAPresentResult)
{
    EXPECT_EQ(decodeJson<ZoneDeleteResponse>(R"({"success": true, "result": {"id": "z"}})").result->id, "z");
    EXPECT_FALSE(decodeJson<ZoneDeleteResponse>(R"({"success": false, "result": null})").result);
    EXPECT_THROW(decodeJson<ZoneDeleteResponse>(R"({"success": true, "result": {}})"), DecodingError);
}

TEST(ZoneDetail, EqualityIsOrderSensitiveOverLists)
{
    // The zone is taken by value out of a temporary response; a reference to it would dangle after
    // this statement.
    const auto a = *decodeJson<ZoneDetailResponse>(detailEnvelope(R"(, "name_servers": ["a", "b"])")).result;
    const auto b = *decodeJson<ZoneDetailResponse>(detailEnvelope(R"(, "name_servers": ["b", "a"])")).result;
    EXPECT_NE(a, b);
    EXPECT_EQ(a, *decodeJson<ZoneDetailResponse>(detailEnvelope(R"(, "name_servers": ["a", "b"])")).result);
}

// The match is exact, including case, and other JSON types do not stand in for a text: true and 1
// are refused and not taken for on.
TEST(ZoneSetting, OnOffValueReadsOnlyItsThreeTexts)
{
    struct Case
    {
        const char *value;
        std::optional<OnOffValue> expected;
    };
    const Case cases[] = {
        {"\"on\"", OnOffValue::on},   {"\"off\"", OnOffValue::off}, {"\"zrt\"", OnOffValue::zrt},
        {"\"ON\"", std::nullopt},     {"\"\"", std::nullopt},       {"true", std::nullopt},
        {"1", std::nullopt},          {"null", std::nullopt},
    };
    for (const Case &c : cases) {
        // The value is inserted as raw JSON: texts bring their own quotes, while true, 1 and null
        // arrive bare.
        const QByteArray json = QByteArray(R"({"success": true, "result": {"id": "tls_1_3", "value": )") + c.value
            + R"(, "editable": true, "modified_on": null}})";
        if (c.expected) {
            const auto r = decodeJson<ZoneSettingResponse<OnOffValue>>(json);
            EXPECT_EQ(r.result->value, *c.expected) << c.value;
            EXPECT_EQ(r.result->id, QString("tls_1_3"));
        } else {
            EXPECT_THROW(decodeJson<ZoneSettingResponse<OnOffValue>>(json), DecodingError) << c.value;
        }
    }
}

// Requirements depend on the level: a response without result reads, but a result without value
// throws even though it has an id.
TEST(ZoneSetting, ResultIsOptionalButItsValueIsRequired)
{
    EXPECT_FALSE(decodeJson<ZoneSettingResponse<OnOffValue>>(R"({"success": true})").result);
    EXPECT_THROW(decodeJson<ZoneSettingResponse<OnOffValue>>(R"({"success": true, "result": {"id": "x"}})"),
                 DecodingError);
    const auto failed = decodeJson<ZoneSettingResponse<OnOffValue>>(R"({"success": false, "errors": []})");
    EXPECT_FALSE(failed.success);
    // An errors list sent as [] is present and empty, which is not the same as unset. The && keeps
    // an unset optional from being dereferenced.
    EXPECT_TRUE(failed.errors && failed.errors->isEmpty());
}

// zrt counts as true, so going through a boolean loses it: onOffBool(zrt) gives true, and
// onOffValue(true) gives on.
TEST(ZoneSetting, OnOffValueAsBooleanAndAsBody)
{
    EXPECT_EQ(onOffValue(true), OnOffValue::on);
    EXPECT_EQ(onOffValue(false), OnOffValue::off);
    EXPECT_TRUE(onOffBool(OnOffValue::zrt));
    EXPECT_TRUE(onOffBool(OnOffValue::on));
    EXPECT_FALSE(onOffBool(OnOffValue::off));
    const QJsonObject body{{"value", toJsonValue(onOffValue(true))}};
    EXPECT_EQ(encodeJson(body), R"({"value":"on"})");
    EXPECT_EQ(onOffText(OnOffValue::zrt), "zrt");
}

} // namespace
