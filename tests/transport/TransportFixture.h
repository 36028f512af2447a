#pragma once

#include <gtest/gtest.h>

#include "networking/APIError.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/HttpSession.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"
#include "support/TlsFrontend.h"

#include <exception>
#include <string>
#include <memory>

// The two roads the app's requests take: plain HTTP/1.1 straight to the fake (as the suite always did), and
// HTTPS with HTTP/2 through nginx in front of the same fake (as the real API is spoken to).
enum class Transport { plainHttp11, tlsHttp2 };

inline std::string transportName(const ::testing::TestParamInfo<Transport> &info)
{
    return info.param == Transport::plainHttp11 ? "PlainHttp11" : "TlsHttp2";
}

// A fake API with one account and one zone, reached by the client over the transport under test. Over TLS
// the app is given the test authority as the suite gives it (LARKSPAN_API_BASE_URL and LARKSPAN_API_CA_FILE).
class OverBothTransports : public ::testing::TestWithParam<Transport>
{
protected:
    void SetUp() override
    {
        account = server.addAccount("Main", "acc1").id;
        zoneId = server.addZone("example.com", account).id;
        if (GetParam() == Transport::tlsHttp2) {
            tls = std::make_unique<TlsFrontend>(server.port(), TestCertificate::shared());
            ASSERT_TRUE(tls->start()) << tls->error().toStdString();
            qputenv("LARKSPAN_API_BASE_URL", tls->apiBaseURL().toString().toUtf8());
            qputenv("LARKSPAN_API_CA_FILE", tls->caFile().toUtf8());
            CloudflareAPIClient::setBaseURL(tls->apiBaseURL());
        } else {
            CloudflareAPIClient::setBaseURL(server.baseURL());
        }
    }
    void TearDown() override
    {
        if (tls && !HasFailure()) {
            // Every request the fake saw came over HTTP/2.
            const auto log = tls->waitForLogEntries(server.requestCount());
            for (const auto &entry : log)
                EXPECT_EQ(entry.protocol, "HTTP/2.0") << entry.method.constData() << " " << entry.target.constData();
        }
        qunsetenv("LARKSPAN_API_BASE_URL");
        qunsetenv("LARKSPAN_API_CA_FILE");
        server.clearFaults();
    }

    bool overTls() const { return GetParam() == Transport::tlsHttp2; }

    template <typename E>
    static bool failsWith(std::exception_ptr error)
    {
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const E &) {
            return true;
        } catch (...) {
            return false;
        }
    }

    // How a change ended, in words a table can compare.
    static std::string describe(std::exception_ptr error)
    {
        try {
            if (error)
                std::rethrow_exception(error);
            return "ok";
        } catch (const APIError &e) {
            return "api " + std::to_string(int(e.kind())) + ": " + e.what();
        } catch (const ChangeAnswerUnreadable &) {
            return "made, unread";
        } catch (const TransportError &e) {
            return e.outcomeUnknown() ? "may or may not" : "not sent or failed";
        } catch (const std::exception &e) {
            return std::string("other: ") + e.what();
        }
    }
    template <typename T>
    static std::string outcomeOf(QCoro::Task<T> task)
    {
        return describe(failureOf(std::move(task)));
    }

    FakeCloudflareServer server;
    std::unique_ptr<TlsFrontend> tls; // after the fake: stopped first
    CloudflareAPIClient client{QStringLiteral("test-token")};
    QString account;
    QString zoneId;
};
