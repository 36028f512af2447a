#include <gtest/gtest.h>

#include "networking/APIError.h"
#include "networking/CloudflareAPIClient.h"

TEST(ParseErrorFromResponse, Table)
{
    struct Case
    {
        const char *body;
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
    const auto &object = std::get<AnyCodable::Object>(full->result->value);
    const auto &array = std::get<AnyCodable::Array>(object.at("a").value);
    ASSERT_EQ(array.size(), 5u);
    EXPECT_EQ(std::get<qint64>(array[0].value), 1);
    EXPECT_EQ(std::get<double>(array[1].value), 2.5);
    EXPECT_EQ(std::get<QString>(array[2].value), "x");
    EXPECT_TRUE(array[3].isNull());
    EXPECT_EQ(std::get<bool>(array[4].value), true);

    const auto empty = CloudflareErrorResponse::read(R"({"success":null,"errors":null})");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->success);
    EXPECT_FALSE(empty->errors);

    for (const char *bad : {R"({"success":"false"})", R"({"messages":[{"code":1}]})",
                            R"({"errors":[{"code":1.5,"message":"m"}]})", R"({"errors":[{"code":1}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CloudflareErrorResponse::read(bad));
    }
}
