/*
 * Checks how the address of an API request comes about. Raw text is percent-encoded segment by
 * segment, the segments are joined into a path, and the path is put behind a base address, which
 * the environment may replace only with one on a loopback host. Encoding accepts all input; the
 * refusal of segments that would change the path comes later, when the URL is built, and shows as
 * an invalid QUrl. One test sets and clears the process-wide variable LARKSPAN_API_BASE_URL, which
 * other code in this process could see meanwhile.
 */
#include <gtest/gtest.h>

#include "config/AppConfig.h"
#include "platform/LoopbackHost.h"
#include "config/CloudflareAPIConfig.h"

namespace {

TEST(CloudflareAPIConfig, SegmentsAreFullyPercentEncoded)
{
    // Letters, digits and "-", "_", ".", "~" stay as they are; the rest is encoded byte by byte
    // from UTF-8, so "к" gives the two groups %D0%BA. A percent sign becomes %25, which means text
    // that is already encoded gets encoded once more. Both ".." and the empty text come back
    // unchanged, so a caller can't rely on this step to stop them.
    const std::pair<QString, QString> cases[] = {
        {"023e105f4ecef8ad9ca31a8372d0c353", "023e105f4ecef8ad9ca31a8372d0c353"},
        {"my-worker_1.v2~x", "my-worker_1.v2~x"},
        {"a/b", "a%2Fb"},
        {"?x=1&y", "%3Fx%3D1%26y"},
        {"#frag", "%23frag"},
        {"key with spaces", "key%20with%20spaces"},
        {"ключ", "%D0%BA%D0%BB%D1%8E%D1%87"},
        {"100%", "100%25"},
        {"a+b", "a%2Bb"},
        {"..", ".."},
        {"", ""},
    };
    for (const auto &[raw, encoded] : cases)
        EXPECT_EQ(CloudflareAPIConfig::segment(raw), encoded) << raw.toStdString();
}

TEST(CloudflareAPIConfig, BuildersEncodeEverySegment)
{
    using C = CloudflareAPIConfig;
    // The slash within the key has to arrive as %2F; left bare, "a/b c" would be two path segments
    // and name another resource.
    EXPECT_EQ(C::KV::readValue("acc", "ns", "a/b c"), "/accounts/acc/storage/kv/namespaces/ns/values/a%2Fb%20c");
    // Reading, writing and deleting a value share one path, so the path alone does not tell which
    // of them is meant.
    EXPECT_EQ(C::KV::writeValue("acc", "ns", "k"), C::KV::readValue("acc", "ns", "k"));
    EXPECT_EQ(C::KV::deleteValue("acc", "ns", "k"), C::KV::readValue("acc", "ns", "k"));
    // An empty script name keeps its place as an empty segment. Were it dropped, "secrets" would
    // move up to where the name belongs.
    EXPECT_EQ(C::Workers::deleteSecret("acc", "", "S"), "/accounts/acc/workers/scripts//secrets/S");
    EXPECT_EQ(C::Workers::deleteTail("acc", "w?x", "t#1"), "/accounts/acc/workers/scripts/w%3Fx/tails/t%231");
    EXPECT_EQ(C::Pages::retryDeployment("acc", "p", "d"), "/accounts/acc/pages/projects/p/deployments/d/retry");
    EXPECT_EQ(C::Pages::rollbackDeployment("acc", "p", "d"), "/accounts/acc/pages/projects/p/deployments/d/rollback");
    // Encoding the slash turns "../x" into the single segment "..%2Fx", which is no longer a dot
    // segment and can't climb to the parent path.
    EXPECT_EQ(C::Pages::deleteDeployment("acc", "p", "../x"), "/accounts/acc/pages/projects/p/deployments/..%2Fx");
    EXPECT_EQ(C::Pages::deleteDomain("acc", "p", "www.example.com"),
              "/accounts/acc/pages/projects/p/domains/www.example.com");
    EXPECT_EQ(C::path({"zones", "z/1", "dns_records"}), "/zones/z%2F1/dns_records");
}

TEST(CloudflareAPIConfig, UrlKeepsEncodedSegmentsAndRefusesDotSegments)
{
    const QString base = "https://api.cloudflare.com/client/v4";
    // The segment holds each character that could end a path early: a bare "?" would start a query
    // and a bare "#" a fragment.
    const QUrl ok = CloudflareAPIConfig::url(base, CloudflareAPIConfig::path({"zones", "a/b?c#d e", "dns_records"}));
    ASSERT_TRUE(ok.isValid());
    // Compared in encoded form, where both mistakes would show: a decoded %2F as "/", and a second
    // encoding as %252F.
    EXPECT_EQ(ok.toEncoded(), "https://api.cloudflare.com/client/v4/zones/a%2Fb%3Fc%23d%20e/dns_records");
    EXPECT_FALSE(ok.hasQuery());
    EXPECT_FALSE(ok.hasFragment());

    // A URL resolver removes dot segments, so "/zones/../dns_records" would become "/dns_records",
    // another endpoint. The empty text would leave "/zones//dns_records", with no zone named.
    for (const QString &hostile : {QString(".."), QString("."), QString()}) {
        const QUrl refused = CloudflareAPIConfig::url(base, CloudflareAPIConfig::path({"zones", hostile, "dns_records"}));
        EXPECT_FALSE(refused.isValid()) << hostile.toStdString();
    }
    // %2E is an encoded dot and URL normalization treats "%2E%2E" like "..", so the check has to
    // look at the decoded segment.
    EXPECT_FALSE(CloudflareAPIConfig::url(base, "/zones/%2E%2E/x").isValid());
    // An empty last segment leaves only a trailing slash: a request meant for one record would
    // carry the path of the whole list.
    EXPECT_FALSE(CloudflareAPIConfig::url(base, CloudflareAPIConfig::path({"zones", "z", "dns_records", ""})).isValid());
    // Three dots have no special meaning in a path, so only exactly one or two are refused.
    EXPECT_TRUE(CloudflareAPIConfig::url(base, CloudflareAPIConfig::path({"zones", "...", "x"})).isValid());
}

TEST(AppConfig, BaseUrlFromTheEnvironmentOnlyForLoopbackHosts)
{
    const QString fallback = "https://api.cloudflare.com/client/v4";
    const std::pair<QString, QString> cases[] = {
        {"", fallback},
        {"http://127.0.0.1:8787/client/v4", "http://127.0.0.1:8787/client/v4"},
        {"http://127.0.0.1:8787/client/v4/", "http://127.0.0.1:8787/client/v4"},
        {"http://127.45.6.7:1/client/v4", "http://127.45.6.7:1/client/v4"},
        {"http://localhost:9000/client/v4", "http://localhost:9000/client/v4"},
        {"https://LOCALHOST/client/v4", "https://LOCALHOST/client/v4"},
        {"http://[::1]:8080/client/v4", "http://[::1]:8080/client/v4"},
        {"https://api.cloudflare.com/client/v4", fallback},
        {"http://evil.example/client/v4", fallback},
        {"http://127.0.0.1.evil.example/client/v4", fallback},
        {"http://localhost.evil.example/", fallback},
        {"http://128.0.0.1/client/v4", fallback},
        {"http://10.0.0.1/client/v4", fallback},
        {"http://[::2]/client/v4", fallback},
        {"http://user:pw@127.0.0.1/client/v4", fallback},
        {"http://127.0.0.1/client/v4?x=1", fallback},
        {"ftp://127.0.0.1/client/v4", fallback},
        {"file:///etc/passwd", fallback},
        {"127.0.0.1:8080", fallback},
        {"not a url", fallback},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(AppConfig::apiBaseURLFrom(value), expected) << value.toStdString();

    // The variable is looked up on each call, not kept from the first: three states of it give
    // three matching answers within this test.
    qputenv("LARKSPAN_API_BASE_URL", "http://127.0.0.1:1234/client/v4");
    EXPECT_EQ(AppConfig::apiBaseURL(), "http://127.0.0.1:1234/client/v4");
    EXPECT_EQ(CloudflareAPIConfig::url("/user").toString(), "http://127.0.0.1:1234/client/v4/user");
    qputenv("LARKSPAN_API_BASE_URL", "https://attacker.example/client/v4");
    EXPECT_EQ(AppConfig::apiBaseURL(), fallback);
    // Cleared so that tests running later in the process start from the fallback. The checks above
    // are EXPECTs, so a failed one still lets this line run.
    qunsetenv("LARKSPAN_API_BASE_URL");
    EXPECT_EQ(AppConfig::apiBaseURL(), fallback);
}

TEST(AppConfig, AnExtraCertificateIsTakenOnlyBesideALoopbackBase)
{
    const QString ca = QStringLiteral("/tmp/test-ca.pem");
    // The certificate path is handed back only when the base address itself would be accepted as
    // loopback; with no base given, or any other host, the answer is empty.
    EXPECT_EQ(AppConfig::extraCaFileFrom(QStringLiteral("https://127.0.0.1:8443/client/v4"), ca), ca);
    EXPECT_EQ(AppConfig::extraCaFileFrom(QStringLiteral("https://localhost:8443/client/v4"), ca), ca);
    EXPECT_TRUE(AppConfig::extraCaFileFrom(QString(), ca).isEmpty());
    EXPECT_TRUE(AppConfig::extraCaFileFrom(QStringLiteral("https://api.example/client/v4"), ca).isEmpty());
    EXPECT_TRUE(AppConfig::extraCaFileFrom(QStringLiteral("https://127.0.0.1.example/client/v4"), ca).isEmpty());
    // IPv6 hosts come without brackets here, the form in which QUrl::host() returns them. An empty
    // host does not count as loopback.
    for (const char *host : {"127.0.0.1", "127.9.8.7", "localhost", "::1"})
        EXPECT_TRUE(isLoopbackHost(QString::fromLatin1(host))) << host;
    for (const char *host : {"128.0.0.1", "example.com", "::2", "", "localhost.example"})
        EXPECT_FALSE(isLoopbackHost(QString::fromLatin1(host))) << host;
}

TEST(AppConfig, VersionIsTheBuildVersion)
{
    // Needed beside the comparison below, which would also hold if both sides were empty.
    EXPECT_FALSE(AppConfig::appVersion().isEmpty());
    EXPECT_EQ(AppConfig::appVersion(), QStringLiteral(LARKSPAN_VERSION));
}

} // namespace
