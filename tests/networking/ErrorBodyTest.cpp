/*
 * Checks how error bodies are read, on literal bodies and without a server. The first test covers
 * the message text taken from a body, the second whether status and codes together prove a zone
 * gone, and the third the typed reading of the whole answer. The text reading is more lenient than
 * the typed one: an error without a code still gives its text, but makes the typed reading fail.
 */
#include <gtest/gtest.h>

#include "networking/APIError.h"
#include "networking/CloudflareAPIClient.h"

// String messages are joined with ", ", and an object whose message is missing or no string is
// skipped, so 5, "kept" and none give "kept". An entry that is no object, such as "x", spoils the
// whole list, even beside a good one.
TEST(ParseErrorFromResponse, Table)
{
    struct Case
    {
        const char *body;
        // No value means that no message was found. An empty string is a different result: the
        // body had a message, and it was empty.
        std::optional<QString> text;
    };
    const Case cases[] = {
        {R"({"success":false,"errors":[{"code":1,"message":"M1"},{"code":2,"message":"M2"}],"result":null})", "M1, M2"},
        {R"({"errors":[{"message":"only text"}]})", "only text"},
        {R"({"errors":[{"code":1,"message":5},{"code":2,"message":"kept"},{"code":3}]})", "kept"},
        {R"({"errors":[{"code":1,"message":5},{"code":2}]})", std::nullopt},
        {R"({"errors":[]})", std::nullopt},
        {R"({"errors":"boom"})", std::nullopt},
        {R"({"errors":[{"code":1,"message":"M"},"x"]})", std::nullopt},
        {R"([{"code":1,"message":"M"}])", std::nullopt},
        {"<html><body>Bad gateway</body></html>", std::nullopt},
        {"", std::nullopt},
        {R"({"success":true})", std::nullopt},
        {R"({"errors":[{"code":1,"message":""}]})", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(CloudflareAPIClient::parseErrorFromResponse(c.body), c.text);
    }
}

// Only the API's own word that it does not know the zone proves it gone; a status alone, another code, a cut body
// or a code in the wrong answer say nothing of the zone.
TEST(ZoneGoneProof, OnlyTheAnswersThatProveIt)
{
    // Carries two codes, 7003 and 7000. The table sends it whole, cut in half and with different
    // statuses, so that only one thing changes from case to case.
    const QByteArray unknown =
        R"({"success":false,"errors":[{"code":7003,"message":"Could not route to /zones/z1, perhaps your object identifier is invalid?"},{"code":7000,"message":"No route for that URI"}],"messages":[],"result":null})";
    struct Case
    {
        const char *what;
        int status;
        QByteArray body;
        bool gone;
    };
    // Status and code must fit together. Code 7003 counts with 404 and with 400 but not with 502,
    // and 1001 is shown counting with 400. Code 7000 alone proves nothing, and neither does 7003
    // written as a string.
    const Case cases[] = {
        {"its records: 404, could not route", 404, unknown, true},
        {"codes in another order", 404, R"({"errors":[{"code":7000,"message":"No route"},{"code":7003,"message":"Could not route"}]})", true},
        {"the zone itself: 400, invalid zone identifier", 400, R"({"errors":[{"code":1001,"message":"Invalid zone identifier"}]})", true},
        {"a 404 with another code", 404, R"({"errors":[{"code":7000,"message":"No route for that URI"}]})", false},
        {"a proxy's 404 page", 404, "<html><body>404 Not Found</body></html>", false},
        {"the answer cut", 404, unknown.left(unknown.size() / 2), false},
        {"the code as text", 404, R"({"errors":[{"code":"7003","message":"Could not route"}]})", false},
        {"could not route with a gateway's status", 502, unknown, false},
        {"could not route answered 400, as the API also answers it", 400, unknown, true},
        {"a 400 with neither code", 400, R"({"errors":[{"code":1004,"message":"DNS Validation Error"}]})", false},
        {"a refusal of access", 403, R"({"errors":[{"code":9109,"message":"Unauthorized to access requested resource"}]})", false},
    };
    // Turns a status and a body into the error a failed call would give. It is built once, with
    // the error body reader as its one reader, and used for every case.
    const auto failure = CloudflareAPIClient::failureChain({CloudflareAPIClient::errorBodyReader()});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failure(c.status, c.body).provesZoneGone(), c.gone);
    }
    // The words alone are no proof: this error has the right text but carries neither a status nor
    // a code.
    EXPECT_FALSE(APIError::apiError("Could not route to /zones/z1").provesZoneGone());
}

TEST(CloudflareErrorResponse, TypedReading)
{
    const auto full = CloudflareErrorResponse::read(
        R"({"success":false,"errors":[{"code":7003,"message":"No route"}],"messages":["m"],"result":{"a":[1,2.5,"x",null,true]}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->success, false);
    ASSERT_TRUE(full->errors);
    EXPECT_EQ(full->errors->at(0).code, 7003);
    EXPECT_EQ(full->messages, QList<QString>{"m"});
    ASSERT_TRUE(full->result);
    // std::get throws if the value holds another type, so these lines check the type as well as
    // the value.
    const auto &object = std::get<AnyCodable::Object>(full->result->value);
    const auto &array = std::get<AnyCodable::Array>(object.at("a").value);
    // Must hold before the elements are read by index.
    ASSERT_EQ(array.size(), 5u);
    // Whole numbers and fractions are kept apart: 1 is held as qint64, 2.5 as double.
    EXPECT_EQ(std::get<qint64>(array[0].value), 1);
    EXPECT_EQ(std::get<double>(array[1].value), 2.5);
    EXPECT_EQ(std::get<QString>(array[2].value), "x");
    EXPECT_TRUE(array[3].isNull());
    EXPECT_EQ(std::get<bool>(array[4].value), true);

    // An explicit null does not make the reading fail; errors then counts as absent.
    const auto empty = CloudflareErrorResponse::read(R"({"success":null,"errors":null})");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->success);
    EXPECT_FALSE(empty->errors);

    // A code that is no whole number is unreadable for itself alone: the error's message still reads, and the code
    // matches none the app knows.
    const auto oddCode = CloudflareErrorResponse::read(R"({"errors":[{"code":1.5,"message":"m"}]})");
    ASSERT_TRUE(oddCode && oddCode->errors);
    EXPECT_EQ(oddCode->errors->at(0).message, "m");
    EXPECT_EQ(oddCode->errors->at(0).code, 0);
    // The text is found even though the code is a string and not a number.
    EXPECT_EQ(CloudflareErrorResponse::errorText(R"({"errors":[{"code":"7003","message":"m"}]})"), QString("m"));

    // Each of these makes the whole reading fail: success as a string, a message entry that is an
    // object, and an error lacking its message or its code. A missing code is thus treated more
    // strictly than the odd code above, which reads as 0.
    for (const char *bad : {R"({"success":"false"})", R"({"messages":[{"code":1}]})", R"({"errors":[{"code":1}]})",
                            R"({"errors":[{"message":"m"}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CloudflareErrorResponse::read(bad));
    }
}
