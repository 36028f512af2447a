/*
 * Checks the texts shown for an error, with and without its HTTP status. Both functions take a
 * captured exception, so one table can cover API errors, transport errors and other standard
 * exceptions. The last test checks the descriptions that APIError itself gives.
 */
#include <gtest/gtest.h>

#include "networking/APIError.h"
#include "networking/ErrorText.h"
#include "platform/HttpSession.h"

#include <stdexcept>

TEST(ErrorText, RulesForEveryKindOfError)
{
    struct Case
    {
        std::exception_ptr error;
        QString withStatus;
        QString only;
    };
    // The status is put in front for HTTP errors only; for the others both texts are the same.
    // With 404, the text "HTTP error: 404" stays as it is, while "HTTP error: 500" becomes "HTTP
    // 404: HTTP error: 500". A "%1" in a message must come through unchanged.
    const Case cases[] = {
        {std::make_exception_ptr(APIError::httpError(403, "Forbidden")), "HTTP 403: Forbidden", "Forbidden"},
        // The fallback already names the status: said once. Only the fallback for that very status is.
        {std::make_exception_ptr(APIError::httpError(404, "HTTP error: 404")), "HTTP error: 404", "HTTP error: 404"},
        // A gateway's page in the API's stead is named as one, on every road.
        {std::make_exception_ptr(APIError::httpError(502, "HTTP error: 502")),
         "A gateway answered HTTP 502 in place of the server.", "A gateway answered HTTP 502 in place of the server."},
        {std::make_exception_ptr(APIError::httpError(404, "HTTP error: 500")), "HTTP 404: HTTP error: 500",
         "HTTP error: 500"},
        {std::make_exception_ptr(APIError::httpError(500, "")), "HTTP 500: ", ""},
        {std::make_exception_ptr(APIError::httpError(400, "50% off %1")), "HTTP 400: 50% off %1", "50% off %1"},
        {std::make_exception_ptr(APIError::apiError("Bad name")), "Bad name", "Bad name"},
        {std::make_exception_ptr(APIError::apiError("")), "", ""},
        {std::make_exception_ptr(APIError::invalidURL()), "Invalid URL", "Invalid URL"},
        {std::make_exception_ptr(APIError::invalidResponse()), "Invalid response", "Invalid response"},
        {std::make_exception_ptr(APIError::decodingError()), "Failed to decode response", "Failed to decode response"},
        {std::make_exception_ptr(TransportError(QNetworkReply::TimeoutError, HttpSession::timedOutText, true)),
         "The request timed out.", "The request timed out."},
        {std::make_exception_ptr(std::runtime_error("Grüße")), QString::fromUtf8("Grüße"), QString::fromUtf8("Grüße")},
    };
    // Both functions run on the same captured exception, so reading it once must not use it up.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.withStatus.toStdString());
        EXPECT_EQ(errorMessageWithStatus(c.error), c.withStatus);
        EXPECT_EQ(errorMessageOnly(c.error), c.only);
    }
}

TEST(ErrorText, NonStandardExceptionStillGivesAText)
{
    // An int has no what() to read, and the null pointer below holds no exception at all. The
    // exact wording is left open; it just must not be empty.
    EXPECT_FALSE(errorMessageWithStatus(std::make_exception_ptr(42)).isEmpty());
    EXPECT_FALSE(errorMessageOnly(std::exception_ptr()).isEmpty());
}

TEST(APIError, DescriptionsOmitTheStatus)
{
    const auto e = APIError::httpError(403, "a, b");
    // what() gives the bare message; the status is available through status() alone.
    EXPECT_STREQ(e.what(), "a, b");
    EXPECT_EQ(e.status(), 403);
    EXPECT_EQ(e.kind(), APIError::Kind::httpError);
    EXPECT_STREQ(APIError::invalidURL().what(), "Invalid URL");
    EXPECT_STREQ(APIError::invalidResponse().what(), "Invalid response");
    EXPECT_STREQ(APIError::decodingError().what(), "Failed to decode response");
}
