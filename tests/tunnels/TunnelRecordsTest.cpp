/*
 * Checks how tunnel JSON becomes records and goes back, and the texts and rule edits that are
 * worked out from those records. No server or window takes part: literal JSON goes through
 * decodeJson, and TunnelConfigView lends just its static text function. Several tests are tables
 * of cases walked by a loop, with some case text streamed into the failure message to tell which
 * one broke. For a save, the path is loaded JSON, TunnelConfig, one edit, normalized(), and a
 * comparison with the JSON expected to be sent.
 */
#include "models/CloudflareTunnel.h"
#include "views/tunnels/TunnelConfigView.h"
#include "views/tunnels/TunnelsListParts.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Text that does not parse gives an empty object here instead of an error, so a typing mistake in
// an expected document shows up as a mismatch.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Goes through the same decoder as a server reply, so a text without "ingress" throws here.
TunnelConfig config(const char *json)
{
    return decodeJson<TunnelConfig>(QByteArray(json));
}

} // namespace

TEST(TunnelRecords, DecodesTunnelsAndTheirOptionalParts)
{
    // The three tunnels cover a filled connection list, a missing one and an empty one. The
    // unknown key "extra" must not stop the decoding.
    const auto list = decodeJson<TunnelsResponse>(R"({"success": true, "result": [
        {"id": "t1", "name": "a", "status": "healthy", "tun_type": "cfd_tunnel", "created_at": "2024-01-01T00:00:00.000Z",
         "connections": [{"colo_name": "FRA", "origin_ip": "1.2.3.4", "is_pending_reconnect": false, "extra": 1}]},
        {"id": "t2", "name": "b"},
        {"id": "t3", "name": "c", "connections": []}],
        "result_info": {"page": 1, "per_page": 1000, "count": 3, "total_count": 3, "total_pages": 1}})");
    // Asserted, not just expected, because the lines below dereference the result.
    ASSERT_TRUE(list.result);
    ASSERT_EQ(list.result->size(), 3);
    EXPECT_EQ(list.totalPages, 1);
    const CloudflareTunnel &first = list.result->at(0);
    EXPECT_EQ(first.connections->at(0).coloName, QStringLiteral("FRA"));
    EXPECT_EQ(first.connections->at(0).originIP, QStringLiteral("1.2.3.4"));
    // A missing list and an empty list stay distinct: t2 has no value at all, while t3 has a value
    // with nothing in it.
    EXPECT_FALSE(list.result->at(1).connections.has_value());
    ASSERT_TRUE(list.result->at(2).connections.has_value());
    EXPECT_TRUE(list.result->at(2).connections->isEmpty());
    // The record writes back what it read.
    EXPECT_EQ(decodeJsonValue<CloudflareTunnel>(first.toJson()), first);
}

TEST(TunnelRecords, APageCountOfAnySizeIsReadWithoutOverflow)
{
    // The value that stands for a count without end; it is also the largest number the field can
    // hold.
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    // 9223372036854775807 is the limit itself and 9223372036854775808 is one past it, so the two
    // sit on either side of the overflow. A fraction such as 2.5 is no usable count either and
    // reads as endless.
    const struct
    {
        const char *totalPages;
        std::optional<qint64> read;
    } cases[] = {
        // A positive count out of its range reads as one without end: the listing goes on to an empty page.
        // One below 0, or no number at all, reads as none: the answer is the only page.
        {"3", 3},
        {"2.5", largest},
        {"9223372036854775807", largest},
        {"9223372036854775808", largest},
        {"1e300", largest},
        {"-1e300", std::nullopt},
        {"-3", std::nullopt},
        {"\"3\"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto &c : cases) {
        // The case text is pasted in unquoted, so it decides its own JSON type: 3 arrives as a
        // number, while "3" with its quotes arrives as a string and reads as no count.
        const QByteArray json = QByteArray(R"({"success": true, "result": [], "result_info": {"total_pages": )") +
                                c.totalPages + "}}";
        EXPECT_EQ(decodeJson<TunnelsResponse>(json).totalPages, c.read) << c.totalPages;
    }
}

TEST(TunnelRecords, DecodeFailures)
{
    // A tunnel without a name fails the whole list; a configuration without "ingress" does not decode.
    EXPECT_THROW(decodeJson<TunnelsResponse>(R"({"success": true, "result": [{"id": "t1", "name": "a"}, {"id": "t2"}]})"),
                 DecodingError);
    // A config object that is present has to be complete, so the missing "ingress" throws even
    // though other settings are there.
    EXPECT_THROW(decodeJson<TunnelConfigurationResponse>(R"({"success": true, "result": {"config": {"warp-routing": {}}}})"),
                 DecodingError);
    // Leaving out the config altogether is legal, and the result then simply carries no
    // configuration.
    const auto noConfig = decodeJson<TunnelConfigurationResponse>(R"({"success": true, "result": {"tunnel_id": "x"}})");
    EXPECT_FALSE(noConfig.result->config.has_value());
}

TEST(TunnelRecords, StatusColorAndTexts)
{
    // The colour is matched by exact case, so "Healthy" is gray where "healthy" is green. The text
    // ignores the case it was given: each word gets one capital and the rest is lowered, so
    // "pending UPDATE" becomes "Pending Update". A missing status reads as Inactive.
    const struct
    {
        std::optional<QString> status;
        const char *color;
        const char *text;
    } cases[] = {
        {QStringLiteral("healthy"), "green", "Healthy"},
        {QStringLiteral("degraded"), "orange", "Degraded"},
        {QStringLiteral("down"), "red", "Down"},
        {QStringLiteral("Healthy"), "gray", "Healthy"},
        {QStringLiteral("inactive"), "gray", "Inactive"},
        {QStringLiteral("pending UPDATE"), "gray", "Pending Update"},
        {std::nullopt, "gray", "Inactive"},
    };
    for (const auto &c : cases) {
        CloudflareTunnel tunnel;
        tunnel.id = QStringLiteral("id");
        tunnel.name = QStringLiteral("n");
        tunnel.status = c.status;
        EXPECT_EQ(tunnel.statusColorName(), QString::fromLatin1(c.color)) << c.color;
        EXPECT_EQ(tunnelStatusText(tunnel), QString::fromLatin1(c.text));
    }
}

TEST(TunnelRecords, CreatedText)
{
    // A timestamp with milliseconds is reformatted. One without them, or text that is no date, is
    // shown just as it came, and a missing one becomes N/A.
    const struct
    {
        std::optional<QString> createdAt;
        bool formatted;
        const char *raw;
    } cases[] = {
        {std::nullopt, false, "N/A"},
        {QStringLiteral("2024-03-05T10:20:30.123Z"), true, ""},
        {QStringLiteral("2024-03-05T10:20:30Z"), false, "2024-03-05T10:20:30Z"},
        {QStringLiteral("yesterday"), false, "yesterday"},
    };
    for (const auto &c : cases) {
        CloudflareTunnel tunnel;
        tunnel.id = QStringLiteral("id");
        tunnel.name = QStringLiteral("n");
        tunnel.createdAt = c.createdAt;
        const QString text = TunnelConfigView::createdText(tunnel);
        ASSERT_TRUE(text.startsWith(QStringLiteral("Created "))) << text.toStdString();
        // The formatted case is checked loosely, for the year and for the absence of the T that
        // marks the raw form, so the exact date layout is not fixed by this test.
        if (c.formatted)
            EXPECT_TRUE(text.contains(QStringLiteral("2024")) && !text.contains(QLatin1Char('T'))) << text.toStdString();
        else
            EXPECT_EQ(text, QStringLiteral("Created ") + QString::fromLatin1(c.raw));
    }
}

TEST(TunnelRecords, RuleIdentity)
{
    EXPECT_EQ(config(R"({"ingress": [{"hostname": "a.com", "service": "x"}]})").ingress[0].id(), QStringLiteral("a.com"));
    // A hostname that is present but empty still supplies the id, so the id is empty and does not
    // fall back to the catch-all form. QString compares null and empty as equal.
    EXPECT_EQ(config(R"({"ingress": [{"hostname": "", "service": "x"}]})").ingress[0].id(), QString());
    // Without a hostname key the id is built from the service, behind a fixed prefix.
    EXPECT_EQ(config(R"({"ingress": [{"service": "http_status:404"}]})").ingress[0].id(),
              QStringLiteral("catch-all-http_status:404"));
}

// The save document: the configuration as loaded, with only the user's change.
TEST(TunnelRecords, SaveDocumentKeepsEverythingButTheChange)
{
    // Carries settings at three levels, on a rule, beside the rules and under "warp-routing", so
    // an edit that rebuilt the document from hostnames and services alone would lose something
    // visible.
    const char *abc = R"({"ingress": [
        {"hostname": "a.com", "service": "http://a", "originRequest": {"noTLSVerify": true}},
        {"hostname": "b.com", "service": "http://b"},
        {"service": "http://localhost:8080"}],
        "originRequest": {"connectTimeout": 10}, "warp-routing": {"enabled": true}})";
    // A last rule counts as the catch-all when it has no path and its hostname is absent or "*";
    // an added route goes in front of it. Where the list would end without one, http_status:404 is
    // appended: adding c.com to an empty list gives two rules. Removal goes by position among all
    // rules, so in the path case index 2 is b.com, because the path rule takes index 1. By
    // position, the second of two equal hostnames can go while the first stays.
    const struct
    {
        const char *name;
        const char *loaded;
        std::function<TunnelConfig(const TunnelConfig &)> edit;
        const char *sent;
    } cases[] = {
        {"add before the catch-all", abc, [](const TunnelConfig &c) { return c.addingRoute("c.com", "http://c"); },
         R"({"ingress": [
            {"hostname": "a.com", "service": "http://a", "originRequest": {"noTLSVerify": true}},
            {"hostname": "b.com", "service": "http://b"},
            {"hostname": "c.com", "service": "http://c"},
            {"service": "http://localhost:8080"}],
            "originRequest": {"connectTimeout": 10}, "warp-routing": {"enabled": true}})"},
        {"remove B", abc, [](const TunnelConfig &c) { return c.removingRule(1); },
         R"({"ingress": [
            {"hostname": "a.com", "service": "http://a", "originRequest": {"noTLSVerify": true}},
            {"service": "http://localhost:8080"}],
            "originRequest": {"connectTimeout": 10}, "warp-routing": {"enabled": true}})"},
        {"path rule kept in place",
         R"({"ingress": [{"hostname": "a.com", "service": "s"}, {"path": "/api", "service": "p"}, {"hostname": "b.com", "service": "t"}, {"service": "http_status:404"}]})",
         [](const TunnelConfig &c) { return c.removingRule(2); },
         R"({"ingress": [{"hostname": "a.com", "service": "s"}, {"path": "/api", "service": "p"}, {"service": "http_status:404"}]})"},
        {"empty list + add", R"({"ingress": []})", [](const TunnelConfig &c) { return c.addingRoute("c.com", "http://c"); },
         R"({"ingress": [{"hostname": "c.com", "service": "http://c"}, {"service": "http_status:404"}]})"},
        {"last rule has a hostname + remove",
         R"({"ingress": [{"hostname": "a.com", "service": "s"}, {"hostname": "b.com", "service": "t"}]})",
         [](const TunnelConfig &c) { return c.removingRule(0); },
         R"({"ingress": [{"hostname": "b.com", "service": "t"}, {"service": "http_status:404"}]})"},
        {"second of two equal hostnames",
         R"({"ingress": [{"hostname": "a.com", "service": "one"}, {"hostname": "a.com", "service": "two"}, {"service": "http_status:404"}]})",
         [](const TunnelConfig &c) { return c.removingRule(1); },
         R"({"ingress": [{"hostname": "a.com", "service": "one"}, {"service": "http_status:404"}]})"},
        {"empty hostname kept",
         R"({"ingress": [{"hostname": "", "service": "e"}, {"hostname": "b.com", "service": "t"}, {"service": "http_status:404"}]})",
         [](const TunnelConfig &c) { return c.removingRule(1); },
         R"({"ingress": [{"hostname": "", "service": "e"}, {"service": "http_status:404"}]})"},
        {"wildcard catch-all keeps its place", R"({"ingress": [{"hostname": "*", "service": "http://all"}]})",
         [](const TunnelConfig &c) { return c.addingRoute("  c.com ", "http://c"); },
         R"({"ingress": [{"hostname": "  c.com ", "service": "http://c"}, {"hostname": "*", "service": "http://all"}]})"},
        {"a last rule with a path is no catch-all", R"({"ingress": [{"service": "s", "path": "/x"}]})",
         [](const TunnelConfig &c) { return c.addingRoute("c.com", "http://c"); },
         R"({"ingress": [{"service": "s", "path": "/x"}, {"hostname": "c.com", "service": "http://c"}, {"service": "http_status:404"}]})"},
    };
    for (const auto &c : cases) {
        const TunnelConfig loaded = config(c.loaded);
        const TunnelConfig edited = c.edit(loaded);
        // Compared after normalized(), so a closing catch-all may come from the edit or from that
        // step. Key order inside an object does not matter, but the order of the rules does. The
        // failure message prints the edited form before normalization.
        EXPECT_EQ(edited.normalized().toJson(), object(c.sent)) << c.name << "\n"
                                                               << QJsonDocument(edited.toJson()).toJson().toStdString();
        // Edits return a new configuration. The loaded one must stay as it was, since it is what
        // remains if a save fails.
        EXPECT_EQ(loaded.toJson(), QJsonDocument::fromJson(c.loaded).object()) << c.name << ": the loaded one changed";
    }
}

TEST(TunnelRecords, RoutesShownAreTheRulesWithAHostnameKey)
{
    const TunnelConfig c = config(
        R"({"ingress": [{"hostname": "a.com", "service": "s"}, {"path": "/p", "service": "p"}, {"hostname": "", "service": "e"}, {"service": "http_status:404"}]})");
    // These are positions in the full ingress list, not in the shown one, which is the kind of
    // index removingRule takes. Rule 1 has a path but no hostname key and rule 3 is the catch-all,
    // so both are left out; the empty hostname at 2 is kept.
    EXPECT_EQ(c.routeIndexes(), (QList<int>{0, 2}));
}
