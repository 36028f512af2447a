/*
 * Sends GraphQL queries for account and zone analytics and turns the answers into optional
 * results. Both getters build a query body, post it through performGraphQLRequest and hand the
 * returned bytes to a GraphQLAnalytics parser by way of readOffThread. The shared request step
 * throws when an error message is found in the answer, so a parser never runs on such an answer.
 */
#include "networking/CloudflareAPIClient.h"

QCoro::Task<QByteArray> CloudflareAPIClient::performGraphQLRequest(QString token, QByteArray body)
{
    Endpoint endpoint;
    endpoint.method = "POST";
    endpoint.path = path({QStringLiteral("graphql")});
    endpoint.body = std::move(body);
    // GraphQL words its failures itself: an error text found is an API error, not an HTTP one.
    endpoint.failure = [](int status, const QByteArray &responseBody) {
        if (const auto text = parseErrorFromResponse(responseBody))
            return APIError::apiError(*text);
        // The fallback already names the status; the screens do not add it a second time.
        return APIError::httpError(status, httpErrorFallback(status));
    };
    HttpResponse response = co_await perform(std::move(token), std::move(endpoint), {}); // a POST never waits to go again
    const std::function<std::optional<QString>(const QByteArray &)> read = &GraphQLAnalytics::firstErrorMessage;
    // A GraphQL server may answer with a success status and still report errors in the body, so
    // the failure handler alone would not catch them.
    if (const auto message = co_await readOffThread<std::optional<QString>>(response.body, read))
        throw APIError::apiError(*message);
    // The body is moved out last, after the error check has read it; response is left non-const
    // for this.
    co_return std::move(response.body);
}

QCoro::Task<std::optional<AccountAnalyticsGraphQLResult>>
CloudflareAPIClient::getAccountAnalyticsGraphQL(QString accountId, QDateTime since, QDateTime until) const
{
    QByteArray body = GraphQLAnalytics::accountQueryBody(accountId, since, until);
    // An empty body is taken to mean that no query could be built, and the call ends before a
    // request is made.
    if (body.isEmpty())
        throw APIError::invalidURL();
    const QByteArray answer = co_await performGraphQLRequest(m_token, std::move(body));
    const std::function<std::optional<AccountAnalyticsGraphQLResult>(const QByteArray &)> read =
        &GraphQLAnalytics::parseAccountAnalytics;
    co_return co_await readOffThread<std::optional<AccountAnalyticsGraphQLResult>>(answer, read);
}

QCoro::Task<std::optional<ZoneAnalyticsGraphQLResult>>
CloudflareAPIClient::getZoneAnalyticsGraphQL(QString zoneId, QDateTime since, QDateTime until) const
{
    QByteArray body = GraphQLAnalytics::zoneQueryBody(zoneId, since, until);
    if (body.isEmpty())
        throw APIError::invalidURL();
    const QByteArray answer = co_await performGraphQLRequest(m_token, std::move(body));
    const std::function<std::optional<ZoneAnalyticsGraphQLResult>(const QByteArray &)> read =
        &GraphQLAnalytics::parseZoneAnalytics;
    co_return co_await readOffThread<std::optional<ZoneAnalyticsGraphQLResult>>(answer, read);
}
