/*
 * Turns the JSON of Pages projects, deployments, stages and custom domains into value records,
 * writes those back and hashes them. Decoding nests: a project reads its latest deployment, which
 * in turn reads its latest stage. The records are filled by position, so the values in a decode
 * must follow the field order of the header. Text fields are read through FieldLimits constants
 * but written under literal keys, so a renamed key has to change on both sides.
 */
#include "models/PagesProject.h"

#include "models/ModelHash.h"

PagesDeploymentStage PagesDeploymentStage::decode(const JsonReader &r)
{
    return {r.optionalText(FieldLimits::stageName), r.optionalText(FieldLimits::stageStatus)};
}

QJsonObject PagesDeploymentStage::toJson() const
{
    return JsonWriter().setIfPresent("name", name).setIfPresent("status", status).object();
}

PagesDeployment PagesDeployment::decode(const JsonReader &r)
{
    // The three optional texts in a row share one type: swapping two of them would still compile
    // and put, say, the environment into the URL.
    return {r.text(FieldLimits::deploymentId), r.optionalText(FieldLimits::deploymentUrl),
            r.optionalText(FieldLimits::deploymentEnvironment), r.optionalText(FieldLimits::deploymentCreatedOn), r.optional<PagesDeploymentStage>("latest_stage")};
}

QJsonObject PagesDeployment::toJson() const
{
    return JsonWriter()
        .set("id", id)
        .setIfPresent("url", url)
        .setIfPresent("environment", environment)
        .setIfPresent("created_on", createdOn)
        .setIfPresent("latest_stage", latestStage)
        .object();
}

QString PagesDeployment::statusColorName() const
{
    // A missing stage and a stage without a status both become the empty text, which matches no
    // branch below and ends as gray. The comparison is case-sensitive: "success" gives green,
    // "Success" gives gray.
    const QString status = latestStage ? latestStage->status.value_or(QString()) : QString();
    if (status == QLatin1String("success"))
        return QStringLiteral("green");
    if (status == QLatin1String("failure") || status == QLatin1String("canceled"))
        return QStringLiteral("red");
    if (status == QLatin1String("active") || status == QLatin1String("building") || status == QLatin1String("deploying")
        || status == QLatin1String("queued"))
        return QStringLiteral("orange");
    return QStringLiteral("gray");
}

PagesProject PagesProject::decode(const JsonReader &r)
{
    return {r.text(FieldLimits::projectName), r.optionalText(FieldLimits::projectSubdomain),
            r.optionalTexts(FieldLimits::projectDomains, FieldLimits::projectDomainList), r.optional<PagesDeployment>("latest_deployment"),
            r.optionalText(FieldLimits::projectCreatedOn)};
}

QJsonObject PagesProject::toJson() const
{
    return JsonWriter()
        .set("name", name)
        .setIfPresent("subdomain", subdomain)
        .setIfPresent("domains", domains)
        .setIfPresent("latest_deployment", latestDeployment)
        .setIfPresent("created_on", createdOn)
        .object();
}

PagesDomain PagesDomain::decode(const JsonReader &r)
{
    return {r.text(FieldLimits::pagesDomainName), r.optionalText(FieldLimits::pagesDomainStatus)};
}

QJsonObject PagesDomain::toJson() const
{
    return JsonWriter().set("name", name).setIfPresent("status", status).object();
}

size_t qHash(const PagesDeploymentStage &stage, size_t seed)
{
    ModelHash h(seed);
    h << stage.name << stage.status;
    return h.value();
}

size_t qHash(const PagesDeployment &deployment, size_t seed)
{
    ModelHash h(seed);
    // The stage is hashed apart with seed 0 and folded in as a number. The presence marker after
    // it keeps a missing stage distinct from one whose own hash is 0.
    h << deployment.id << deployment.url << deployment.environment << deployment.createdOn
      << (deployment.latestStage ? qHash(*deployment.latestStage) : size_t(0)) << deployment.latestStage.has_value();
    return h.value();
}

size_t qHash(const PagesProject &project, size_t seed)
{
    ModelHash h(seed);
    // A field added here must also take part in operator==, or equal projects could hash
    // differently. A missing deployment adds 0 with no marker; a clash with a deployment that
    // hashes to 0 costs only an extra comparison.
    h << project.name << project.subdomain << project.domains
      << (project.latestDeployment ? qHash(*project.latestDeployment) : size_t(0)) << project.createdOn;
    return h.value();
}

size_t qHash(const PagesDomain &domain, size_t seed)
{
    ModelHash h(seed);
    h << domain.name << domain.status;
    return h.value();
}

PagesResultInfo PagesResultInfo::decode(const JsonReader &r)
{
    return {r.number(FieldLimits::pagesPage), r.number(FieldLimits::pagesTotalPages)};
}
