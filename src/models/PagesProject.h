#pragma once

#include "models/CloudflareError.h"
#include "models/JsonDecoder.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The Pages records: a project, its deployments with their latest stage, its custom domains. Times stay
// the texts the API sends. Each is also written back with the keys it was read with (absent optionals
// left out).

struct PagesDeploymentStage
{
    std::optional<QString> name;
    std::optional<QString> status;

    static constexpr const char *jsonTypeName = "PagesDeploymentStage";
    static PagesDeploymentStage decode(const JsonReader &r);
    QJsonObject toJson() const;
    bool operator==(const PagesDeploymentStage &) const = default;
};

struct PagesDeployment
{
    QString id;
    std::optional<QString> url;
    std::optional<QString> environment;
    std::optional<QString> createdOn;
    std::optional<PagesDeploymentStage> latestStage;

    static constexpr const char *jsonTypeName = "PagesDeployment";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static PagesDeployment decode(const JsonReader &r);
    QJsonObject toJson() const;
    bool operator==(const PagesDeployment &) const = default;

    // The colour name of the latest stage's status: "green", "red", "orange" or "gray" (exact match).
    QString statusColorName() const;
};

struct PagesProject
{
    QString name;
    std::optional<QString> subdomain;
    std::optional<QStringList> domains;
    std::optional<PagesDeployment> latestDeployment;
    std::optional<QString> createdOn;

    static constexpr const char *jsonTypeName = "PagesProject";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static PagesProject decode(const JsonReader &r);
    QJsonObject toJson() const;
    bool operator==(const PagesProject &) const = default;
};

struct PagesDomain
{
    QString name;
    std::optional<QString> status;

    static constexpr const char *jsonTypeName = "PagesDomain";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static PagesDomain decode(const JsonReader &r);
    QJsonObject toJson() const;
    bool operator==(const PagesDomain &) const = default;
};

size_t qHash(const PagesDeploymentStage &stage, size_t seed = 0);
size_t qHash(const PagesDeployment &deployment, size_t seed = 0);
size_t qHash(const PagesProject &project, size_t seed = 0);
size_t qHash(const PagesDomain &domain, size_t seed = 0);

// One variable of a deployment-configs write; never read back.
struct PagesEnvVar
{
    QString name;
    QString value;
    bool isSecret = false;
};

// The paging block of the Pages listings: only the page count is used (more pages follow when it says so).
struct PagesResultInfo
{
    std::optional<qint64> page;
    std::optional<qint64> totalPages;

    static constexpr const char *jsonTypeName = "PagesResultInfo";
    static PagesResultInfo decode(const JsonReader &r);
};

// The Pages envelopes: success, result, errors and, for the listings, the paging block.
template <typename Result, bool paged>
struct PagesEnvelope
{
    bool success = false;
    std::optional<Result> result;
    std::optional<QList<CloudflareError>> errors;
    std::optional<PagesResultInfo> resultInfo;

    static PagesEnvelope decode(const JsonReader &r)
    {
        PagesEnvelope e;
        e.success = r.required<bool>("success");
        e.result = r.optional<Result>("result");
        e.errors = CloudflareError::readList(r);
        if constexpr (paged)
            e.resultInfo = r.optional<PagesResultInfo>("result_info");
        return e;
    }
};

using PagesProjectsResponse = PagesEnvelope<QList<PagesProject>, true>;
using PagesDeploymentsResponse = PagesEnvelope<QList<PagesDeployment>, true>;
using PagesDeploymentResponse = PagesEnvelope<PagesDeployment, false>;
using PagesDomainsResponse = PagesEnvelope<QList<PagesDomain>, true>;
using PagesDomainResponse = PagesEnvelope<PagesDomain, false>;
