// SSLSettingsViewModel against the fake API: the ten reads, the optimistic changes and their undoing.
#include "networking/CloudflareAPIClient.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerSSL.h"
#include "support/RunSync.h"
#include "viewmodels/SSLSettingsViewModel.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using Fault = FakeCloudflareServer::Fault;
using VM = SSLSettingsViewModel;

class SSLViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        zoneId = server.addZone("example.com").id;
        ssl = FakeSSLRoutes::install(server);
        StatusBarService::shared().hide();
        QCoreApplication::processEvents();
    }

    bool settled() const { return vm->loadsInFlight() == 0 && server.requestCount() >= 10 && pendingAnswers() == 0; }
    int pendingAnswers() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.status == 0;
        return n;
    }
    void loadAndSettle()
    {
        vm->load(zoneId, "test-token");
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
        server.clearRequests();
    }
    bool toastIs(const QString &text, StatusBarType type)
    {
        return waitUntil([&] {
            return StatusBarService::shared().messageText() == text && StatusBarService::shared().type() == type &&
                   StatusBarService::shared().isVisible();
        });
    }
    int patches() const { return server.requests("PATCH", ".*").size(); }

    FakeCloudflareServer server;
    FakeSSLRoutes *ssl = nullptr;
    std::shared_ptr<VM> vm = std::make_shared<VM>();
    QString zoneId;
};

} // namespace

TEST_F(SSLViewModelTest, LoadFillsEveryValue)
{
    server.setSetting(zoneId, "tls_1_3", "zrt");
    server.setSetting(zoneId, "ssl", "strict");
    server.setSetting(zoneId, "min_tls_version", "1.2");
    server.setSetting(zoneId, "security_header",
                      QJsonObject{{"strict_transport_security", QJsonObject{{"enabled", true},
                                                                            {"max_age", 31536000},
                                                                            {"include_subdomains", true},
                                                                            {"preload", false},
                                                                            {"nosniff", true}}}});
    ssl->setCTAlerting(zoneId, {true, {}});
    vm->load(zoneId, "test-token");
    EXPECT_TRUE(vm->isLoadingCertificates());
    EXPECT_TRUE(vm->isLoadingHSTS());
    EXPECT_EQ(vm->loadsInFlight(), 10);
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(vm->sslMode(), SSLMode::strict);
    EXPECT_EQ(vm->minTLSVersion(), MinTLSVersion::v1_2);
    EXPECT_EQ(vm->tls13Enabled(), true);
    EXPECT_EQ(vm->alwaysUseHTTPS(), false);
    EXPECT_EQ(vm->opportunisticEncryption(), true);
    EXPECT_EQ(vm->automaticHTTPSRewrites(), true);
    EXPECT_EQ(vm->hsts(), (HSTSConfig{true, 31536000, true, false, true}));
    EXPECT_EQ(vm->certificatePacks().size(), 1);
    EXPECT_TRUE(vm->ctMonitoringEnabled());
    EXPECT_EQ(vm->universalSSLEnabled(), true);
    EXPECT_EQ(server.requestCount(), 10);
}

TEST_F(SSLViewModelTest, EachFailedReadGetsItsOwnTextAndTheOthersStillFill)
{
    server.injectFault("GET", QRegularExpression(".*/settings/ssl"), Fault::error(403, 9109, "Unauthorized"));
    server.injectFault("GET", QRegularExpression(".*/settings/min_tls_version"), Fault::error(400, 1, "Plan"));
    server.injectFault("GET", QRegularExpression(".*/settings/tls_1_3"), Fault::error(405, 1, "Method"));
    server.injectFault("GET", QRegularExpression(".*/settings/always_use_https"), Fault::error(401, 1, "Who"));
    server.injectFault("GET", QRegularExpression(".*/settings/security_header"), Fault::error(500, 1, "Broken header"));
    server.injectFault("GET", QRegularExpression(".*/ssl/certificate_packs"), Fault::successFalseWithoutErrors());
    server.injectFault("GET", QRegularExpression(".*/ssl/universal/settings"), Fault::malformedJson());
    server.injectFault("GET", QRegularExpression(".*/ct/alerting"), Fault::error(403, 1, "no"));
    vm->load(zoneId, "test-token");
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(vm->sslModeUnavailable(), VM::permissionUnavailableText);
    EXPECT_EQ(vm->minTLSVersionUnavailable(), VM::planUnavailableText);
    EXPECT_EQ(vm->tls13Unavailable(), VM::planUnavailableText);
    EXPECT_EQ(vm->alwaysUseHTTPSUnavailable(), VM::permissionUnavailableText);
    EXPECT_EQ(vm->hstsUnavailable(), "Broken header");
    EXPECT_EQ(vm->certificatesUnavailable(), "Unknown error");
    EXPECT_TRUE(vm->universalSSLUnavailable() && !vm->universalSSLUnavailable()->isEmpty());
    EXPECT_FALSE(vm->ctMonitoringAvailable());
    EXPECT_FALSE(vm->isLoadingHSTS());
    EXPECT_FALSE(vm->isLoadingCertificates());
    EXPECT_FALSE(vm->sslMode());
    EXPECT_EQ(vm->opportunisticEncryption(), true);
    EXPECT_EQ(vm->automaticHTTPSRewrites(), true);
    EXPECT_FALSE(vm->opportunisticEncryptionUnavailable());
}

TEST_F(SSLViewModelTest, ClassifyUnavailable)
{
    const auto of = [](auto e) { return VM::classifyUnavailable(std::make_exception_ptr(e)); };
    EXPECT_EQ(of(APIError::httpError(400, "x")), VM::planUnavailableText);
    EXPECT_EQ(of(APIError::httpError(405, "x")), VM::planUnavailableText);
    EXPECT_EQ(of(APIError::httpError(401, "x")), VM::permissionUnavailableText);
    EXPECT_EQ(of(APIError::httpError(403, "x")), VM::permissionUnavailableText);
    EXPECT_EQ(of(APIError::httpError(404, "Not here")), "Not here");
    EXPECT_EQ(of(APIError::apiError("Api says")), "Api says");
    EXPECT_EQ(of(APIError::invalidURL()), "Invalid URL");
    EXPECT_EQ(of(APIError::invalidResponse()), "Invalid response");
    EXPECT_EQ(of(APIError::decodingError()), "Failed to decode response");
    EXPECT_EQ(of(std::runtime_error("boom")), "boom");
    EXPECT_EQ(of(APIError::apiError("")), "Unknown error");
}

TEST_F(SSLViewModelTest, FailuresKeepEarlierValuesExceptTheCertificateListAndCTAvailability)
{
    ssl->setCTAlerting(zoneId, {true, {}});
    loadAndSettle();
    ASSERT_EQ(vm->certificatePacks().size(), 1);
    ASSERT_TRUE(vm->ctMonitoringAvailable());
    server.injectFault("GET", QRegularExpression(".*"), Fault::error(500, 1, "down"), -1);
    vm->load(zoneId, "test-token");
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(vm->sslMode(), SSLMode::full);
    EXPECT_EQ(vm->sslModeUnavailable(), "down");
    EXPECT_TRUE(vm->certificatePacks().isEmpty());
    EXPECT_FALSE(vm->ctMonitoringAvailable());
    EXPECT_TRUE(vm->ctMonitoringEnabled());
    server.clearFaults();
    vm->load(zoneId, "test-token");
    ASSERT_TRUE(waitUntil([&] { return vm->ctMonitoringAvailable() && !vm->sslModeUnavailable(); }));
}

TEST_F(SSLViewModelTest, OnlyTheLatestLoadIsApplied)
{
    const QString other = server.addZone("other.com").id;
    server.setSetting(zoneId, "ssl", "flexible");
    server.setSetting(other, "ssl", "strict");
    // The first zone's mode is answered only after the second load has settled.
    server.injectFault("GET", QRegularExpression("/zones/" + zoneId + "/settings/ssl$"), Fault::held());
    vm->load(zoneId, "test-token");
    vm->load(other, "test-token");
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 20 && vm->loadsInFlight() == 0; }));
    EXPECT_EQ(vm->sslMode(), SSLMode::strict);
    server.releaseHeld();
    // Every read of a load holds the view model until it ends: once the test's is the only hold left, the late
    // answer has been handled.
    ASSERT_TRUE(waitUntil([&] { return pendingAnswers() == 0 && vm.use_count() == 1; }));
    EXPECT_EQ(vm->sslMode(), SSLMode::strict);
}

TEST_F(SSLViewModelTest, UpdatesBeforeTheFirstLoadDoNothing)
{
    bool called = false;
    vm->updateSSLMode(SSLMode::strict);
    vm->updateTLS13(true);
    vm->updateHSTS(HSTSConfig{true, 1, false, false, false}, [&](bool) { called = true; });
    vm->updateUniversalSSL(false, [&](bool) { called = true; });
    vm->updateCTMonitoring(true);
    EXPECT_FALSE(vm->sslMode());
    EXPECT_FALSE(vm->isSavingSSLMode() || vm->isSavingTLS13() || vm->isSavingHSTS() || vm->isSavingUniversalSSL() ||
                 vm->isSavingCTMonitoring());
    QTest::qWait(50);
    EXPECT_FALSE(called);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(StatusBarService::shared().isVisible());
}

TEST_F(SSLViewModelTest, SuccessfulChangesSendOneRequestAndToast)
{
    loadAndSettle();
    const struct
    {
        const char *name;
        std::function<void()> change;
        QString path;
        QJsonObject body;
        QString toast;
        StatusBarType type;
    } cases[] = {
        {"mode", [&] { vm->updateSSLMode(SSLMode::strict); }, "/settings/ssl", {{"value", "strict"}},
         "Encryption mode set to Full (Strict)", StatusBarType::success},
        {"https on", [&] { vm->updateAlwaysUseHTTPS(true); }, "/settings/always_use_https", {{"value", "on"}},
         "Always Use HTTPS enabled", StatusBarType::success},
        {"tls", [&] { vm->updateMinTLSVersion(MinTLSVersion::v1_3); }, "/settings/min_tls_version", {{"value", "1.3"}},
         "Minimum TLS version set to TLS 1.3", StatusBarType::success},
        {"oe off", [&] { vm->updateOpportunisticEncryption(false); }, "/settings/opportunistic_encryption",
         {{"value", "off"}}, "Opportunistic Encryption disabled", StatusBarType::success},
        {"tls13 off", [&] { vm->updateTLS13(false); }, "/settings/tls_1_3", {{"value", "off"}}, "TLS 1.3 disabled",
         StatusBarType::success},
        {"rewrites off", [&] { vm->updateAutomaticHTTPSRewrites(false); }, "/settings/automatic_https_rewrites",
         {{"value", "off"}}, "Automatic HTTPS Rewrites disabled", StatusBarType::success},
        {"hsts", [&] { vm->updateHSTS(HSTSConfig{true, 86400, false, true, false}, {}); }, "/settings/security_header",
         {{"value", QJsonObject{{"strict_transport_security", QJsonObject{{"enabled", true},
                                                                         {"max_age", 86400},
                                                                         {"include_subdomains", false},
                                                                         {"preload", true},
                                                                         {"nosniff", false}}}}}},
         "HSTS enabled", StatusBarType::success},
        {"universal off", [&] { vm->updateUniversalSSL(false, {}); }, "/ssl/universal/settings", {{"enabled", false}},
         "Universal SSL disabled", StatusBarType::error},
        {"universal on", [&] { vm->updateUniversalSSL(true, {}); }, "/ssl/universal/settings", {{"enabled", true}},
         "Universal SSL enabled", StatusBarType::success},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        StatusBarService::shared().hide();
        c.change();
        ASSERT_TRUE(toastIs(c.toast, c.type));
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.lastRequest().method, "PATCH");
        EXPECT_EQ(QString::fromUtf8(server.lastRequest().path), "/zones/" + zoneId + c.path);
        EXPECT_EQ(server.lastRequest().json(), c.body);
    }
    EXPECT_EQ(vm->sslMode(), SSLMode::strict);
    EXPECT_EQ(vm->minTLSVersion(), MinTLSVersion::v1_3);
    EXPECT_EQ(vm->tls13Enabled(), false);
    EXPECT_EQ(vm->universalSSLEnabled(), true);
    EXPECT_EQ(server.setting(zoneId, "ssl"), QJsonValue("strict"));
}

TEST_F(SSLViewModelTest, AChangeShowsAtOnceAndAFailureRestoresTheValueSeenAtTheCall)
{
    loadAndSettle();
    server.injectFault("PATCH", QRegularExpression(".*"), Fault::error(400, 1007, "Invalid value for zone setting"));
    vm->updateTLS13(false);
    EXPECT_EQ(vm->tls13Enabled(), false);
    EXPECT_TRUE(vm->isSavingTLS13());
    ASSERT_TRUE(toastIs("Invalid value for zone setting", StatusBarType::error)); // the message alone, no status
    EXPECT_EQ(vm->tls13Enabled(), true);
    EXPECT_FALSE(vm->isSavingTLS13());
    EXPECT_FALSE(vm->tls13Unavailable());

    // An envelope failure without any message still says something.
    server.injectFault("PATCH", QRegularExpression(".*"), Fault::raw(200, R"({"success":false,"errors":[]})"));
    vm->updateMinTLSVersion(MinTLSVersion::v1_2);
    ASSERT_TRUE(toastIs("Unknown error updating min_tls_version", StatusBarType::error));
    EXPECT_EQ(vm->minTLSVersion(), MinTLSVersion::v1_0);

    // Two overlapping changes: the failing second one restores the first one's optimistic value.
    server.injectFault("PATCH", QRegularExpression(".*"), Fault::delay(100));
    server.injectFault("PATCH", QRegularExpression(".*"), Fault::error(500, 1, "nope"));
    vm->updateSSLMode(SSLMode::flexible);
    vm->updateSSLMode(SSLMode::strict);
    EXPECT_EQ(vm->sslMode(), SSLMode::strict);
    ASSERT_TRUE(waitUntil([&] { return !vm->isSavingSSLMode() && pendingAnswers() == 0; }));
    QTest::qWait(30);
    EXPECT_EQ(vm->sslMode(), SSLMode::flexible);
}

TEST_F(SSLViewModelTest, AFailedChangeOfANeverReadModeRestoresNothing)
{
    server.injectFault("GET", QRegularExpression(".*/settings/ssl"), Fault::error(403, 1, "no"));
    loadAndSettle();
    server.clearFaults();
    ASSERT_FALSE(vm->sslMode());
    server.injectFault("PATCH", QRegularExpression(".*"), Fault::error(403, 1, "Forbidden here"));
    vm->updateSSLMode(SSLMode::full);
    EXPECT_EQ(vm->sslMode(), SSLMode::full);
    ASSERT_TRUE(toastIs("Forbidden here", StatusBarType::error));
    EXPECT_FALSE(vm->sslMode());
}

TEST_F(SSLViewModelTest, CompletionsReportTheOutcomeAfterTheToast)
{
    loadAndSettle();
    std::optional<bool> result;
    QString toastAtCompletion;
    const auto record = [&](bool ok) {
        result = ok;
        QCoreApplication::processEvents();
        toastAtCompletion = StatusBarService::shared().messageText();
    };
    const HSTSConfig before = vm->hsts();
    server.injectFault("PATCH", QRegularExpression(".*"), Fault::error(400, 1, "HSTS refused"));
    vm->updateHSTS(HSTSConfig{true, 31536000, true, true, true}, record);
    EXPECT_TRUE(vm->hsts().enabled);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(vm->hsts(), before);
    EXPECT_TRUE(toastIs("HSTS refused", StatusBarType::error));

    result.reset();
    vm->updateHSTS(HSTSConfig{false, 0, false, false, false}, record);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_TRUE(toastIs("HSTS disabled", StatusBarType::success));

    result.reset();
    server.injectFault("PATCH", QRegularExpression(".*"), Fault::error(403, 1, "No rights"));
    vm->updateUniversalSSL(false, record);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(vm->universalSSLEnabled(), true);
    EXPECT_TRUE(toastIs("No rights", StatusBarType::error));
}

TEST_F(SSLViewModelTest, CertificateTransparencyChangesAreQuietUnlessTheyFail)
{
    ssl->setCTAlerting(zoneId, {false, {}});
    loadAndSettle();
    vm->updateCTMonitoring(true);
    EXPECT_TRUE(vm->isSavingCTMonitoring());
    ASSERT_TRUE(waitUntil([&] { return !vm->isSavingCTMonitoring(); }));
    QTest::qWait(30);
    EXPECT_FALSE(StatusBarService::shared().isVisible());
    EXPECT_TRUE(vm->ctMonitoringEnabled());
    EXPECT_EQ(server.lastRequest().body, R"({"enabled":true})");

    // A 2xx answer that says it failed is a failure.
    server.injectFault("PATCH", QRegularExpression(".*"), Fault::raw(200, R"({"success":false})"));
    vm->updateCTMonitoring(false);
    ASSERT_TRUE(toastIs(VM::ctUpdateFailedText, StatusBarType::error));
    EXPECT_TRUE(vm->ctMonitoringEnabled());

    server.injectFault("PATCH", QRegularExpression(".*"), Fault::error(500, 1, "Internal"));
    StatusBarService::shared().hide();
    vm->updateCTMonitoring(false);
    ASSERT_TRUE(toastIs(VM::ctUpdateFailedText, StatusBarType::error));
}

TEST_F(SSLViewModelTest, WorkInFlightOutlivesTheOwner)
{
    loadAndSettle();
    server.injectFault("PATCH", QRegularExpression(".*"), Fault::delay(100));
    bool done = false;
    vm->updateUniversalSSL(true, [&](bool ok) { done = ok; });
    vm.reset();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(toastIs("Universal SSL enabled", StatusBarType::success));
}
