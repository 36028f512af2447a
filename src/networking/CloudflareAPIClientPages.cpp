/*
 * Lists Pages projects, deployments and domains, and changes them: retry, rollback, delete, add a
 * domain, set environment variables. The listings share listAllPages, which walks the pages and
 * decodes each with decodeStatedPage. The POST calls share postForResult, which returns the
 * decoded item, while the DELETE and PATCH calls just check the envelope. Names placed in a path
 * go through checkedName first, so a bad one throws before a request is sent.
 */
#include "networking/CloudflareAPIClient.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

// A name that would not address what it names as a path segment ("", "." or "..") is refused before
// anything is sent.
const QString &checkedName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw APIError::invalidURL();
    // The argument itself is returned, so the check can sit inside a path expression; the
    // reference is good for as long as the caller's string.
    return name;
}

QStringList projectsPath(const QString &accountId)
{
    return {QStringLiteral("accounts"), accountId, QStringLiteral("pages"), QStringLiteral("projects")};
}

QStringList projectPath(const QString &accountId, const QString &projectName)
{
    // The check runs while the path is being built, so listings and changes that start from this
    // path fail before they reach the network.
    return projectsPath(accountId) << checkedName(projectName);
}

// No "Content-Type" at all: a null value leaves the header unset.
const QByteArray noContentType;

// The page size an answer states (its result_info.per_page, a whole number from 1), or -1 where it states none.
qsizetype statedPageItems(const QJsonValue &root)
{
    // A missing or wrongly typed level turns into an empty object in Qt, so the chain needs no
    // checks of its own and ends in an undefined value.
    const QJsonValue perPage = root.toObject().value(QLatin1String("result_info")).toObject().value(QLatin1String("per_page"));
    const double n = perPage.toDouble(-1);
    // 25 is accepted as 25. 2.5 fails because its floor is 2, 0 is below 1, and the string "25" is
    // not a JSON number; all three give -1. The upper bound keeps the cast below in range.
    if (!perPage.isDouble() || n < 1 || n > double(std::numeric_limits<int>::max()) || n != std::floor(n))
        return -1;
    return qsizetype(n);
}

// A page of a Pages listing as decodeListing reads it, cut to the page the answer states: nothing asks for a
// page size, and a server that sends more than its page would otherwise list the next page's items twice.
template <typename Envelope>
Listed<Envelope> decodeStatedPage(const QByteArray &bytes)
{
    const QJsonValue root = parseJson(bytes);
    // The listing starts with the stated page size, or -1, and a leftOut of 0. The context keeps a
    // pointer to it and the path a pointer to the context, so all three must outlive the decode.
    ListingRead listing{statedPageItems(root), 0};
    JsonDecodeContext context(bytes);
    context.setListing(&listing);
    const JsonPath path(&context);
    Envelope value = JsonCoder<Envelope>::decode(JsonValue(root, path));
    // leftOut is read after the decode has finished, since the count is filled in through the
    // context while items are being decoded.
    return {std::move(value), listing.leftOut};
}

// Every page of a Pages listing: the first without a query, then page=2… while total_pages says so.
template <typename Envelope, typename Item>
QCoro::Task<Listing<Item>> listAllPages(CloudflareAPIClient client, QString encodedPath, QString fallback)
{
    // The client is a by-value copy held by the coroutine, so paging can go on even if the
    // instance that started it is gone.
    Listing<Item> all;
    // pagesMaxPages bounds the walk whatever total the server claims. When the bound is reached
    // the loop just ends, and the pages gathered so far are returned without an error.
    for (int page = 1; page <= CloudflareAPIClient::pagesMaxPages; ++page) {
        CloudflareAPIClient::Endpoint endpoint;
        // The path arrives already encoded and is copied for each round, because the endpoint is
        // moved into perform and built anew for the next page.
        endpoint.path = encodedPath;
        if (page > 1)
            endpoint.query = {{QStringLiteral("page"), QString::number(page)}};
        endpoint.contentType = noContentType;
        endpoint.failure = CloudflareAPIClient::errorBodyOr(fallback);
        const HttpResponse response = co_await client.perform(client.token(), std::move(endpoint));
        const auto listed = co_await readOffThread<Listed<Envelope>>(response.body, &decodeStatedPage<Envelope>);
        // This is noted before the envelope check, so it also happens for a page that then throws.
        ListingNotes::leftOut(listed.leftOut);
        const auto &envelope = listed.value;
        // A refusal on a later page discards the pages already collected: the caller gets the
        // exception, not a partial list.
        if (!envelope.success)
            throw CloudflareAPIClient::envelopeFailureOr(envelope.errors, fallback);
        // A success without a result counts as an empty page, which also feeds the stop test
        // below.
        const QList<Item> items = envelope.result.value_or(QList<Item>());
        all.append(items);
        all.leftOut += listed.leftOut;
        // With a total of 2, page 1 goes on and page 2 ends the loop. Without result info or a
        // total, the first page is taken as the whole list.
        const auto totalPages = envelope.resultInfo ? envelope.resultInfo->totalPages : std::nullopt;
        // An empty page ends a list that claims more pages than it has.
        if (!totalPages || page >= *totalPages || (items.isEmpty() && listed.leftOut == 0))
            break;
    }
    co_return all;
}

// Sends a prepared POST and returns the item from its envelope. The caller sets method, path, body
// and content type; the failure handler is set here from the fallback. The client's static perform
// is used with a token passed in, so no instance has to stay alive during the wait.
template <typename Envelope, typename Result>
QCoro::Task<Result> postForResult(QString token, CloudflareAPIClient::Endpoint endpoint, QString fallback)
{
    endpoint.failure = CloudflareAPIClient::errorBodyOr(fallback);
    const HttpResponse response = co_await CloudflareAPIClient::perform(token, std::move(endpoint), {});
    const auto envelope = co_await decodeChangeAnswerOffThread<Envelope>(response.body);
    // Success alone is not enough: without a result there is no item to return, so that case
    // throws too, with the fallback at hand for an envelope that names no error.
    if (envelope.success && envelope.result)
        co_return *envelope.result;
    throw CloudflareAPIClient::envelopeFailureOr(envelope.errors, fallback);
}

} // namespace

QCoro::Task<Listing<PagesProject>> CloudflareAPIClient::listPagesProjects(QString accountId) const
{
    // *this is copied into listAllPages, so the client object need not outlive the first
    // suspension.
    co_return co_await listAllPages<PagesProjectsResponse, PagesProject>(*this, path(projectsPath(accountId)),
                                                             QStringLiteral("Failed to list Pages projects"));
}

QCoro::Task<Listing<PagesDeployment>> CloudflareAPIClient::listPagesDeployments(QString accountId, QString projectName) const
{
    co_return co_await listAllPages<PagesDeploymentsResponse, PagesDeployment>(
        *this, path(projectPath(accountId, projectName) << QStringLiteral("deployments")),
        QStringLiteral("Failed to list deployments"));
}

QCoro::Task<PagesDeployment> CloudflareAPIClient::retryPagesDeployment(QString accountId, QString projectName,
                                                                       QString deploymentId) const
{
    Endpoint endpoint;
    endpoint.method = "POST";
    // Both names are checked, since an empty or dotted deployment id would make the POST address
    // something else. The action is stated by the path alone, so no body is set.
    endpoint.path = CloudflareAPIConfig::Pages::retryDeployment(accountId, checkedName(projectName),
                                                                checkedName(deploymentId));
    endpoint.contentType = noContentType;
    co_return co_await postForResult<PagesDeploymentResponse, PagesDeployment>(
        m_token, std::move(endpoint), QStringLiteral("Failed to retry deployment"));
}

QCoro::Task<PagesDeployment> CloudflareAPIClient::rollbackPagesDeployment(QString accountId, QString projectName,
                                                                          QString deploymentId) const
{
    Endpoint endpoint;
    endpoint.method = "POST";
    // This differs from retryPagesDeployment in the path and the fallback text; the decoding and
    // the error rules are the same, through postForResult.
    endpoint.path = CloudflareAPIConfig::Pages::rollbackDeployment(accountId, checkedName(projectName),
                                                                   checkedName(deploymentId));
    endpoint.contentType = noContentType;
    co_return co_await postForResult<PagesDeploymentResponse, PagesDeployment>(
        m_token, std::move(endpoint), QStringLiteral("Failed to rollback deployment"));
}

QCoro::Task<void> CloudflareAPIClient::deletePagesDeployment(QString accountId, QString projectName,
                                                             QString deploymentId) const
{
    Endpoint endpoint;
    endpoint.method = "DELETE";
    // The checks matter most for a DELETE: an empty id could leave a path that addresses the level
    // above the deployment.
    endpoint.path = CloudflareAPIConfig::Pages::deleteDeployment(accountId, checkedName(projectName),
                                                                 checkedName(deploymentId));
    endpoint.contentType = noContentType;
    const QString fallback = QStringLiteral("Failed to delete deployment");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    co_await checkEnvelope(response.body, fallback);
}

QCoro::Task<Listing<PagesDomain>> CloudflareAPIClient::listPagesDomains(QString accountId, QString projectName) const
{
    // The project name is checked while this argument is evaluated, before listAllPages starts.
    co_return co_await listAllPages<PagesDomainsResponse, PagesDomain>(
        *this, path(projectPath(accountId, projectName) << QStringLiteral("domains")),
        QStringLiteral("Failed to list domains"));
}

QCoro::Task<PagesDomain> CloudflareAPIClient::addPagesDomain(QString accountId, QString projectName,
                                                             QString domainName) const
{
    Endpoint endpoint;
    endpoint.method = "POST";
    endpoint.path = path(projectPath(accountId, projectName) << QStringLiteral("domains"));
    // The domain name travels in the JSON body here, so it is not put through checkedName;
    // deletePagesDomain places it in the path and does check it.
    endpoint.body = encodeJsonValue(QJsonObject{{QStringLiteral("name"), domainName}});
    endpoint.contentType = QByteArrayLiteral("application/json");
    co_return co_await postForResult<PagesDomainResponse, PagesDomain>(m_token, std::move(endpoint),
                                                                       QStringLiteral("Failed to add domain"));
}

QCoro::Task<void> CloudflareAPIClient::deletePagesDomain(QString accountId, QString projectName, QString domainName) const
{
    Endpoint endpoint;
    endpoint.method = "DELETE";
    // Both names are path segments here, so each is checked on its own.
    endpoint.path = CloudflareAPIConfig::Pages::deleteDomain(accountId, checkedName(projectName), checkedName(domainName));
    endpoint.contentType = noContentType;
    const QString fallback = QStringLiteral("Failed to delete domain");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    co_await checkEnvelope(response.body, fallback);
}

QJsonObject CloudflareAPIClient::pagesEnvVarsDocument(const QString &environment, const QList<PagesEnvVar> &vars,
                                                      const QStringList &removedNames)
{
    // Keyed by name, so a name that occurs twice in vars keeps its last entry. A name in both vars
    // and removedNames ends up as null, because the removals are written second and insert
    // replaces.
    QJsonObject envVars;
    for (const PagesEnvVar &var : vars) {
        envVars.insert(var.name, QJsonObject{{QStringLiteral("type"), var.isSecret ? QStringLiteral("secret_text")
                                                                                   : QStringLiteral("plain_text")},
                                             {QStringLiteral("value"), var.value}});
    }
    // Removal is expressed as an explicit null. Merely leaving the name out would say nothing
    // about it in the document.
    for (const QString &name : removedNames)
        envVars.insert(name, QJsonValue::Null);
    // For environment production, a plain A = 1 and a removed B, the result is
    // {"deployment_configs":{"production":{"env_vars":{"A":{"type":"plain_text","value":"1"},"B":null}}}}.
    return QJsonObject{{QStringLiteral("deployment_configs"),
                        QJsonObject{{environment, QJsonObject{{QStringLiteral("env_vars"), envVars}}}}}};
}

QCoro::Task<void> CloudflareAPIClient::setPagesEnvVars(QString accountId, QString projectName, QString environment,
                                                       QList<PagesEnvVar> vars, QStringList removedNames) const
{
    Endpoint endpoint;
    endpoint.method = "PATCH";
    // The PATCH goes to the project itself, as the variables are part of its configuration and
    // have no path of their own here.
    endpoint.path = path(projectPath(accountId, projectName));
    // The document names just the variables being set or removed and the one environment, so other
    // variables and environments are not mentioned in the request.
    endpoint.body = encodeJsonValue(pagesEnvVarsDocument(environment, vars, removedNames));
    endpoint.contentType = QByteArrayLiteral("application/json");
    const QString fallback = QStringLiteral("Failed to update environment variables");
    endpoint.failure = errorBodyOr(fallback);
    const HttpResponse response = co_await perform(m_token, std::move(endpoint));
    co_await checkEnvelope(response.body, fallback);
}
