/*
 * Gives the client two oversized error bodies, one with a single message of six million characters
 * and one with ten thousand short messages, and measures the text of the exception that comes out.
 * The helpers at the top build the bodies and turn a caught exception back into text. The first
 * test sends the bodies through the fake server for several client calls, while the second hands
 * the same bytes straight to the functions that parse them and requires one common answer. Lengths
 * are compared with the limits in BoundedText, but the expected beginnings and endings are written
 * out in full.
 */
#include "ClientFixture.h"

#include "models/BoundedText.h"

#include <QJsonArray>

namespace {

// One message of millions of characters, with a right-to-left override and a line break near each end.
QString hugeMessage()
{
    // The two hidden characters sit right beside the words at either end, so they fall in the
    // parts that survive the cut and their written-out form can be checked. The whole comes to
    // 6,000,011 characters.
    return QStringLiteral("first") + QChar(0x202E) + QString(6'000'000, QLatin1Char('x')) + QChar(u'\n')
        + QStringLiteral("last");
}

QByteArray errorsBody(const QJsonArray &errors, bool success = false)
{
    // The result is an empty list, not null, so with the flag false it is the flag and the errors
    // that mark the body as a failure.
    return QJsonDocument(QJsonObject{{"success", success}, {"errors", errors}, {"messages", QJsonArray()},
                                     {"result", QJsonArray()}})
        .toJson(QJsonDocument::Compact);
}

QByteArray oneHugeError()
{
    return errorsBody(QJsonArray{QJsonObject{{"code", 1000}, {"message", hugeMessage()}}});
}

QByteArray tenThousandErrors()
{
    // Each message is 60 characters long: 13 for "Error 00000: " and 47 for the filler. The number
    // is padded to five digits, so a search for "Error 00003" cannot match the start of a longer
    // number.
    QJsonArray errors;
    for (int i = 0; i < 10'000; ++i)
        errors.append(QJsonObject{{"code", 1000 + i},
                                  {"message", QStringLiteral("Error %1: ").arg(i, 5, 10, QLatin1Char('0')) + QString(47, QLatin1Char('e'))}});
    return errorsBody(errors);
}

QString failureText(std::exception_ptr error)
{
    // The pointer must not be null, since rethrowing a null exception_ptr is undefined; the tests
    // assert that before they call this.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// Whatever an error answer holds, the text the client hands on has a few thousand characters at most: each message
// cut in its middle (both ends kept, hidden characters written out), a few messages joined, the rest counted. Every
// road an error body is read by: a failed status, an envelope that says "success": false, a change's answer.
class BoundedErrorText : public ClientTest
{
};

TEST_F(BoundedErrorText, TheClientHandsOnABoundedTextWithBothEnds)
{
    const QByteArray huge = oneHugeError();
    const QByteArray many = tenThousandErrors();
    const struct
    {
        const char *what;
        // Wrapping each call in a Task<void> drops its result, so calls with different return
        // types fit one field. A coroutine lambda keeps its captures in the closure and not in the
        // coroutine's frame, so the row has to outlive the task; it does, because runSync finishes
        // the task while the array still exists.
        std::function<QCoro::Task<void>(const CloudflareAPIClient &)> call;
        QByteArray method;
        QString path;
        int status;
        QByteArray body;
        bool manyErrors;
    } cases[] = {
        {"a zones read answered 400", [](const CloudflareAPIClient &c) -> QCoro::Task<void> {
             co_await c.listZones(std::nullopt, 1, 20, std::nullopt);
         }, "GET", "^/zones$", 400, huge, false},
        {"a zones read answered 400 with 10,000 errors", [](const CloudflareAPIClient &c) -> QCoro::Task<void> {
             co_await c.listZones(std::nullopt, 1, 20, std::nullopt);
         }, "GET", "^/zones$", 400, many, true},
        {"a zones read answered 200, success false", [](const CloudflareAPIClient &c) -> QCoro::Task<void> {
             co_await c.listZones(std::nullopt, 1, 20, std::nullopt);
         }, "GET", "^/zones$", 200, huge, false},
        {"a KV namespaces read answered 400 with 10,000 errors", [this](const CloudflareAPIClient &c) -> QCoro::Task<void> {
             co_await c.listKVNamespaces(account, 1, 20);
         }, "GET", "^/accounts/[^/]+/storage/kv/namespaces$", 400, many, true},
        {"a token check answered 400", [](const CloudflareAPIClient &c) -> QCoro::Task<void> {
             co_await c.verifyToken();
         }, "GET", "^/user/tokens/verify$", 400, huge, false},
        {"a deletion answered 200, success false", [this](const CloudflareAPIClient &c) -> QCoro::Task<void> {
             co_await c.deleteKVNamespace(account, QStringLiteral("ns1"));
         }, "DELETE", "^/accounts/[^/]+/storage/kv/namespaces/ns1$", 200, many, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Several rows share the path "^/zones$", so a fault left from an earlier row could answer
        // a later one with the wrong body.
        server.clearFaults();
        server.injectFault(c.method, QRegularExpression(c.path), FakeCloudflareServer::Fault::raw(c.status, c.body), -1);
        std::exception_ptr error;
        try {
            runSync(c.call(client));
        } catch (...) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error);
        const QString text = failureText(error);
        EXPECT_LE(text.size(), BoundedText::errorChars);
        if (c.manyErrors) {
            // The first three messages are kept whole and joined with commas, the fourth is
            // absent, and the remaining 10,000 - 3 = 9997 are given as a number.
            EXPECT_TRUE(text.startsWith(QStringLiteral("Error 00000: eee"))) << text.left(80).toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral(", Error 00002: ")));
            EXPECT_FALSE(text.contains(QStringLiteral("Error 00003")));
            EXPECT_TRUE(text.endsWith(QStringLiteral(", and 9997 more"))) << text.right(80).toStdString();
        } else {
            EXPECT_TRUE(text.startsWith(QStringLiteral("first<U+202E>xx"))) << text.left(80).toStdString();
            EXPECT_TRUE(text.endsWith(QStringLiteral("xx<U+000A>last"))) << text.right(80).toStdString();
            // A single message has a limit of its own, checked in addition to the limit for the
            // whole text.
            EXPECT_LE(text.size(), BoundedText::messageChars);
        }
    }
}

// The readers of a raw error body bound it the same way, whichever of them reads it.
TEST(BoundedErrorBodies, EveryReaderOfAnErrorBodyBoundsIt)
{
    const QByteArray huge = oneHugeError();
    const QByteArray many = tenThousandErrors();
    for (const QByteArray &body : {huge, many}) {
        const auto parsed = CloudflareAPIClient::parseErrorFromResponse(body);
        const auto typed = CloudflareErrorResponse::errorText(body);
        ASSERT_TRUE(parsed && typed);
        // With both readers equal, the length check on one covers the other, and the thrown text
        // is compared with the same string below.
        EXPECT_EQ(*parsed, *typed);
        EXPECT_LE(parsed->size(), BoundedText::errorChars);
        std::exception_ptr thrown;
        try {
            CloudflareAPIClient::throwIfEnvelopeFailed(body);
        } catch (...) {
            thrown = std::current_exception();
        }
        ASSERT_TRUE(thrown);
        EXPECT_EQ(failureText(thrown), *parsed);
    }
}
