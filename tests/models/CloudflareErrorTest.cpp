// An API error's reasons (its "error_chain") are read with it and shown after its message.
#include <gtest/gtest.h>

#include "models/APIResponse.h"
#include "models/CloudflareError.h"
#include "networking/APIError.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"

#include <QJsonDocument>

TEST(CloudflareErrorChain, DecodesAndJoinsTheReasons)
{
    const struct
    {
        const char *what;
        const char *json;
        std::optional<QString> text; // nothing: the entry does not decode
    } cases[] = {
        {"no chain", R"({"code":1004,"message":"DNS Validation Error"})", "DNS Validation Error"},
        {"null chain", R"({"code":1004,"message":"DNS Validation Error","error_chain":null})", "DNS Validation Error"},
        {"empty chain", R"({"code":1004,"message":"DNS Validation Error","error_chain":[]})", "DNS Validation Error"},
        {"one reason", R"({"code":1004,"message":"DNS Validation Error","error_chain":[{"code":9207,"message":"SRV record needs a data object."}]})",
         "DNS Validation Error: SRV record needs a data object."},
        {"two reasons, an empty one left out",
         R"({"code":1004,"message":"DNS Validation Error","error_chain":[{"code":1,"message":"a."},{"code":2,"message":""},{"code":3,"message":"b."}]})",
         "DNS Validation Error: a.; b."},
        {"a reason without code", R"({"code":1,"message":"M","error_chain":[{"message":"why"}]})", "M: why"},
        {"no message of its own", R"({"code":1,"message":"","error_chain":[{"code":2,"message":"why"}]})", "why"},
        // The chain's shape is observed, not promised: what cannot be read is skipped, the message stays.
        {"chain of the wrong type", R"({"code":1,"message":"M","error_chain":"why"})", "M"},
        {"chain that is an object", R"({"code":1,"message":"M","error_chain":{"message":"why"}})", "M"},
        {"reason without message", R"({"code":1,"message":"M","error_chain":[{"code":2}]})", "M"},
        {"reason with a null message", R"({"code":1,"message":"M","error_chain":[{"code":2,"message":null}]})", "M"},
        {"reason with a number for message", R"({"code":1,"message":"M","error_chain":[{"code":2,"message":5}]})", "M"},
        {"reason that is no object", R"({"code":1,"message":"M","error_chain":["why",null,7]})", "M"},
        {"reason with a code of the wrong type", R"({"code":1,"message":"M","error_chain":[{"code":"x","message":"why"}]})", "M: why"},
        {"readable reasons among unreadable ones",
         R"({"code":1,"message":"M","error_chain":[{"code":2},{"code":3,"message":"a."},"b",{"message":"c."}]})", "M: a.; c."},
        // The error's own message is still required.
        {"no message at all", R"({"code":1,"error_chain":[{"code":2,"message":"why"}]})", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<CloudflareError> error;
        try {
            error = decodeJson<CloudflareError>(QByteArray(c.json));
        } catch (const DecodingError &) {
        }
        ASSERT_EQ(error.has_value(), c.text.has_value());
        if (!error)
            continue;
        EXPECT_EQ(error->text(), *c.text);
        // The lenient reading of a raw entry says the same.
        EXPECT_EQ(CloudflareError::textOf(QJsonDocument::fromJson(c.json).object()), *c.text);
    }
    const auto chained = decodeJson<CloudflareError>(
        QByteArray(R"({"code":1004,"message":"M","error_chain":[{"code":9207,"message":"why"}]})"));
    ASSERT_TRUE(chained.errorChain);
    EXPECT_EQ(chained.errorChain->at(0).code, 9207);
    EXPECT_EQ(chained.message, "M"); // the message itself stays as sent
}

// Every road from an error body to a screen's text carries the reasons; the status prefix stays where it was.
TEST(CloudflareErrorChain, ReachesTheScreenTexts)
{
    const QByteArray body =
        R"({"success":false,"errors":[{"code":1004,"message":"DNS Validation Error","error_chain":[{"code":9207,"message":"SRV record needs a data object."}]},)"
        R"({"code":7,"message":"Other"}],"messages":[],"result":null})";
    const QString joined = "DNS Validation Error: SRV record needs a data object., Other";
    EXPECT_EQ(CloudflareAPIClient::parseErrorFromResponse(body), joined);
    EXPECT_EQ(CloudflareErrorResponse::errorText(body), joined);
    try {
        CloudflareAPIClient::throwIfEnvelopeFailed(body);
        ADD_FAILURE() << "no failure thrown";
    } catch (const APIError &e) {
        EXPECT_EQ(errorMessageWithStatus(e), joined);
    }

    const auto envelope = decodeJson<CloudflareErrorResponse>(body);
    EXPECT_EQ(CloudflareAPIClient::envelopeFailureOr(envelope.errors, "fallback").message(), joined);

    // A chain that cannot be read takes nothing from the error: the envelope still decodes and says it.
    const QByteArray malformed =
        R"({"success":false,"errors":[{"code":1061,"message":"example.com already exists","error_chain":[{"code":2},"x"]}],)"
        R"("messages":[],"result":null})";
    EXPECT_EQ(CloudflareAPIClient::parseErrorFromResponse(malformed), "example.com already exists");
    const std::optional<QList<CloudflareError>> errors = decodeJson<CloudflareErrorResponse>(malformed).errors;
    ASSERT_TRUE(errors && errors->size() == 1);
    EXPECT_EQ(errors->first().text(), "example.com already exists");
    // A 2xx body carrying such an entry still decodes.
    const auto ok = decodeJson<APIResponse<QString>>(
        QByteArray(R"({"success":true,"result":"done","errors":[{"code":1,"message":"M","error_chain":[{"code":2}]}],"messages":[]})"));
    EXPECT_EQ(ok.result, "done");

    const APIError http = APIError::httpError(400, *CloudflareAPIClient::parseErrorFromResponse(body));
    EXPECT_EQ(errorMessageWithStatus(http), "HTTP 400: " + joined);
    EXPECT_EQ(errorMessageOnly(http), joined);
}
