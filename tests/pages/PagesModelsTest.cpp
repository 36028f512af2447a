// The Pages records as decoded from the API, their colour and the texts the screens make of them.
#include <gtest/gtest.h>

#include "models/DecodingError.h"
#include "models/PagesProject.h"
#include "networking/CloudflareAPIClient.h"
#include "views/pages/PagesText.h"

#include <QJsonDocument>

namespace {

// Checks how Pages records are decoded, encoded and turned into screen text, with no server
// involved. Each DecodeCase gives a whole projects answer and says whether it decodes; the later
// tests build records directly and compare colours, texts, links and the environment variable
// document.
struct DecodeCase
{
    const char *label;
    QByteArray json;
    bool decodes;
    // Left empty when decoding without an exception is all a row asks for. The test looks before
    // calling it, since calling an empty std::function throws.
    std::function<void(const PagesProjectsResponse &)> check = {};
};

class PagesDecoding : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(PagesDecoding, readsTheListedKeys)
{
    const DecodeCase &c = GetParam();
    if (!c.decodes) {
        EXPECT_THROW(decodeJson<PagesProjectsResponse>(c.json), DecodingError);
        return;
    }
    const auto envelope = decodeJson<PagesProjectsResponse>(c.json);
    if (c.check)
        c.check(envelope);
}

// Keys the records don't list, such as extra, are ignored. A required key that is missing or a
// value of the wrong type fails the whole answer: one project without a name also costs the valid
// project beside it.
INSTANTIATE_TEST_SUITE_P(
    Table, PagesDecoding,
    ::testing::Values(
        DecodeCase{"fullProject",
                   R"({"success":true,"errors":[],"messages":[],"result":[{"name":"site","subdomain":"site.pages.dev",
                   "domains":["a.com"],"created_on":"2026-01-01T00:00:00.000000Z","extra":1,
                   "latest_deployment":{"id":"d1","url":"https://d1.site.pages.dev","environment":"production",
                   "created_on":"x","latest_stage":{"name":"deploy","status":"success","started_on":null}}}],
                   "result_info":{"page":1,"total_pages":3}})",
                   true,
                   [](const PagesProjectsResponse &e) {
                       // Inside this lambda a fatal check returns from the lambda only, which is
                       // enough to guard the dereference that follows.
                       ASSERT_TRUE(e.result);
                       const PagesProject &p = e.result->first();
                       EXPECT_EQ(p.name, "site");
                       EXPECT_EQ(p.subdomain, "site.pages.dev");
                       EXPECT_EQ(p.domains, QStringList{"a.com"});
                       ASSERT_TRUE(p.latestDeployment);
                       EXPECT_EQ(p.latestDeployment->latestStage->status, "success");
                       EXPECT_EQ(e.resultInfo->totalPages, 3);
                   }},
        DecodeCase{"projectWithoutLatestDeployment", R"({"success":true,"result":[{"name":"p","latest_deployment":null}]})",
                   true,
                   [](const PagesProjectsResponse &e) {
                       // A null latest_deployment reads the same as an absent one.
                       EXPECT_FALSE(e.result->first().latestDeployment);
                       EXPECT_FALSE(e.resultInfo);
                   }},
        DecodeCase{"absentResultAndErrors", R"({"success":false})", true,
                   [](const PagesProjectsResponse &e) {
                       // An absent result stays distinct from an empty list, so callers can tell
                       // the two apart.
                       EXPECT_FALSE(e.result);
                       EXPECT_FALSE(e.errors);
                   }},
        DecodeCase{"aProjectWithoutNameFailsTheList", R"({"success":true,"result":[{"name":"a"},{"subdomain":"b"}]})",
                   false},
        DecodeCase{"deploymentWithoutIdFails", R"({"success":true,"result":[{"name":"a","latest_deployment":{}}]})", false},
        DecodeCase{"wrongTypeFails", R"({"success":true,"result":[{"name":"a","domains":"a.com"}]})", false},
        DecodeCase{"stageStatusWrongTypeFails",
                   R"({"success":true,"result":[{"name":"a","latest_deployment":{"id":"d","latest_stage":{"status":1}}}]})",
                   false},
        DecodeCase{"successMissingFails", R"({"result":[]})", false}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(PagesRecords, encodeWithTheirKeysAndLeaveAbsentOptionalsOut)
{
    // Leaves optionals empty on all three levels: the project, its deployment and the stage.
    PagesProject project{"site", "site.pages.dev", std::nullopt,
                         PagesDeployment{"d1", std::nullopt, "preview", std::nullopt, PagesDeploymentStage{"build", std::nullopt}},
                         std::nullopt};
    const QJsonObject json = project.toJson();
    // Absent optionals must be missing from the object; a null in their place would make this
    // comparison fail.
    EXPECT_EQ(json, (QJsonObject{{"name", "site"},
                                 {"subdomain", "site.pages.dev"},
                                 {"latest_deployment", QJsonObject{{"id", "d1"},
                                                                   {"environment", "preview"},
                                                                   {"latest_stage", QJsonObject{{"name", "build"}}}}}}));
    EXPECT_EQ(decodeJsonValue<PagesProject>(json), project);
    // Equal records must have equal hashes, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(decodeJsonValue<PagesProject>(json)), qHash(project));
    EXPECT_EQ((PagesDomain{"a.com", "active"}).toJson(), (QJsonObject{{"name", "a.com"}, {"status", "active"}}));
}

TEST(PagesRecords, statusColorNameMatchesTheWholeStatusExactly)
{
    // The match respects case and knows no default but gray, so "Success" is gray although
    // "success" is green.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {"success", "green"},   {"failure", "red"},      {"canceled", "red"},   {"active", "orange"},
        {"building", "orange"}, {"deploying", "orange"}, {"queued", "orange"},  {"Success", "gray"},
        {"FAILURE", "gray"},    {"idle", "gray"},        {"", "gray"},          {std::nullopt, "gray"},
    };
    for (const auto &[status, colour] : cases) {
        const PagesDeployment d{"d", {}, {}, {}, PagesDeploymentStage{"deploy", status}};
        EXPECT_EQ(d.statusColorName(), colour) << status.value_or("<absent>").toStdString();
    }
    // A deployment without any stage is a separate path from a stage without a status.
    EXPECT_EQ((PagesDeployment{"d", {}, {}, {}, std::nullopt}).statusColorName(), "gray");
}

TEST(PagesText, statusEnvironmentAndDomainTexts)
{
    const PagesDeployment noStage{"d", {}, {}, {}, std::nullopt};
    const PagesDeployment noStatus{"d", {}, "production", {}, PagesDeploymentStage{"deploy", std::nullopt}};
    // Mixed case and a space show that each word gets a capital and the rest is lowered: "PREVIEW
    // branch" becomes "Preview Branch".
    const PagesDeployment building{"d", {}, "PREVIEW branch", {}, PagesDeploymentStage{"deploy", "in progress"}};
    EXPECT_EQ(PagesText::stageStatusText(noStage), "Unknown");
    EXPECT_EQ(PagesText::stageStatusText(noStatus), "Unknown");
    EXPECT_EQ(PagesText::stageStatusText(building), "In Progress");
    // A missing environment reads N/A, while a missing status reads Unknown.
    EXPECT_EQ(PagesText::environmentText(noStage), "N/A");
    EXPECT_EQ(PagesText::environmentText(noStatus), "Production");
    EXPECT_EQ(PagesText::environmentText(building), "Preview Branch");

    // A project that was never deployed has no status line at all. One whose deployment lacks a
    // stage does have a line, which says Unknown.
    EXPECT_EQ(PagesText::projectStatusLine(PagesProject{"p", {}, {}, std::nullopt, {}}), std::nullopt);
    EXPECT_EQ(PagesText::projectStatusLine(PagesProject{"p", {}, {}, noStage, {}}), QString("Unknown"));
    EXPECT_EQ(PagesText::projectStatusLine(PagesProject{"p", {}, {}, building, {}}), QString("In Progress"));

    EXPECT_EQ(PagesText::domainStatusText(PagesDomain{"a.com", std::nullopt}), "Unknown");
    // An underscore doesn't start a new word, so only the first letter changes.
    EXPECT_EQ(PagesText::domainStatusText(PagesDomain{"a.com", "pending_validation"}), "Pending_validation");
}

TEST(PagesText, datesWithAFractionShowAsMediumDateAndShortTimeOthersRaw)
{
    // A fixed zone keeps the expected texts independent of the machine's own.
    const QTimeZone utc(QByteArrayLiteral("UTC"));
    // Only a time with fractional seconds is reformatted, and it is converted to the given zone:
    // 17:05 at +02:00 is 15:05 UTC, shown as 3:05 PM. Anything else is shown as received, even an
    // empty text; only an absent value becomes N/A.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {"2026-03-04T17:05:09.123456Z", "Mar 4, 2026 at 5:05 PM"},
        {"2026-03-04T17:05:09.5+02:00", "Mar 4, 2026 at 3:05 PM"},
        {"2026-03-04T17:05:09Z", "2026-03-04T17:05:09Z"},
        {"yesterday", "yesterday"},
        {"", ""},
        {std::nullopt, "N/A"},
    };
    for (const auto &[raw, shown] : cases)
        EXPECT_EQ(PagesText::dateText(raw, utc), shown) << raw.value_or("<absent>").toStdString();
}

TEST(PagesText, onlyHttpAndHttpsAddressesAreLinks)
{
    const std::pair<QString, bool> cases[] = {
        {"https://site.pages.dev", true},     {"http://a.site.pages.dev/x?y=1", true}, {"HTTPS://SITE.DEV", true},
        {"javascript:alert(1)", false},       {"file:///etc/passwd", false},           {"ftp://host/x", false},
        {"site.pages.dev", false},            {"https://", false},                     {"", false},
        {"https://exa mple.com", false},
    };
    for (const auto &[text, link] : cases)
        EXPECT_EQ(PagesText::webLink(text).has_value(), link) << text.toStdString();
    // The subdomain is stored without a scheme, so https is put in front of it.
    EXPECT_EQ(PagesText::projectLink(PagesProject{"p", "p.pages.dev", {}, {}, {}}), QUrl("https://p.pages.dev"));
    EXPECT_FALSE(PagesText::projectLink(PagesProject{"p", std::nullopt, {}, {}, {}}));
    // A subdomain that doesn't form a valid address gives no link.
    EXPECT_FALSE(PagesText::projectLink(PagesProject{"p", "bad host/../x y", {}, {}, {}}));
}

TEST(PagesEnvVarsDocument, namesOneEnvironmentAndItsVariablesInOrder)
{
    const auto doc = [](const QString &env, const QList<PagesEnvVar> &vars, const QStringList &removed) {
        return CloudflareAPIClient::pagesEnvVarsDocument(env, vars, removed);
    };
    // With nothing to change, env_vars is still present as an empty object.
    EXPECT_EQ(doc("production", {}, {}),
              (QJsonObject{{"deployment_configs", QJsonObject{{"production", QJsonObject{{"env_vars", QJsonObject{}}}}}}}));
    // A is given twice and the later entry wins, so it ends as secret_text with value 3. B is both
    // set and removed, and the removal wins with null. C is only removed, which also gives null.
    EXPECT_EQ(doc("preview", {{"A", "1", false}, {"B", "2", true}, {"A", "3", true}}, {"B", "C"}),
              (QJsonObject{{"deployment_configs",
                            QJsonObject{{"preview",
                                         QJsonObject{{"env_vars", QJsonObject{{"A", QJsonObject{{"type", "secret_text"},
                                                                                                 {"value", "3"}}},
                                                                              {"B", QJsonValue::Null},
                                                                              {"C", QJsonValue::Null}}}}}}}}));
}

} // namespace
