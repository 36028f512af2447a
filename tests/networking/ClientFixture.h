/*
 * Points the client at a fake server and checks the exceptions that come back from it. The base
 * URL is set by a static call before each test, so it belongs to the client class and not to one
 * client object. Failed calls reach the two helpers as captured exceptions, which they rethrow to
 * find the type.
 */
#pragma once

#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "support/FakeCloudflareServer.h"
#include "support/RunSync.h"

#include <QJsonDocument>

#include <exception>
#include <functional>

// A fake API with one account and one zone, and a client pointed at it.
class ClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(server.baseURL());
        account = server.addAccount("Main", "acc1").id;
        zoneId = server.addZone("example.com", account).id;
    }
    void TearDown() override { server.clearFaults(); }

    static QByteArray json(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

    // Declared before the client, so it is built first and destroyed after it.
    FakeCloudflareServer server;
    CloudflareAPIClient client{QStringLiteral("test-token")};
    QString account;
    QString zoneId;
};

// Expects the error to be an APIError of this kind, status and text.
inline void expectAPIError(std::exception_ptr error, APIError::Kind kind, int status, const QString &text)
{
    // On null this ends the helper only; the calling test goes on.
    ASSERT_TRUE(error) << "expected a failure";
    try {
        std::rethrow_exception(error);
    } catch (const APIError &e) {
        EXPECT_EQ(e.kind(), kind);
        EXPECT_EQ(e.status(), status);
        EXPECT_EQ(QString::fromUtf8(e.what()), text);
    } catch (const std::exception &e) {
        ADD_FAILURE() << "not an APIError: " << e.what();
    }
}

// Null gives false, since rethrowing it is undefined. Types derived from E match too.
template <typename E>
bool failsWith(std::exception_ptr error)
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
