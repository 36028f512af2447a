/*
 * Turns the optional fields of project, deployment and domain records into display text, with a
 * fallback word where a value is absent, and turns server text into links only after checking it.
 * The smaller texts feed the larger ones: a deployment's name is joined from its environment and
 * date texts, and a project's address passes the same check as other links.
 */
#include "views/pages/PagesText.h"

#include "models/BoundedText.h"
#include "views/zone/CardFrame.h"
#include "views/zone/OverviewView.h"

namespace PagesText {

std::optional<QString> projectStatusLine(const PagesProject &project)
{
    if (!project.latestDeployment)
        return std::nullopt;
    return stageStatusText(*project.latestDeployment);
}

QString environmentText(const PagesDeployment &deployment)
{
    return deployment.environment ? capitalizedWords(*deployment.environment) : QStringLiteral("N/A");
}

QString stageStatusText(const PagesDeployment &deployment)
{
    // A deployment with no stage and a stage with no status both end up as an empty optional here,
    // so both read as "unknown" before capitalising.
    const auto status = deployment.latestStage ? deployment.latestStage->status : std::nullopt;
    return capitalizedWords(status.value_or(QStringLiteral("unknown")));
}

QString dateText(const std::optional<QString> &createdOn, const QTimeZone &timeZone)
{
    if (!createdOn)
        return QStringLiteral("N/A");
    // A time the app cannot read is shown as sent, bounded and written out.
    return BoundedText::shown(OverviewView::formatDate(*createdOn, timeZone), BoundedText::valueChars);
}

QString deploymentName(const PagesDeployment &deployment, const QTimeZone &timeZone)
{
    // The id and the address come from the server: written out, and the line break between them kept.
    QString name = environmentText(deployment) + QStringLiteral(" · ") + dateText(deployment.createdOn, timeZone)
                 + QStringLiteral(" · ") + shownName(deployment.id.left(8));
    // An empty address counts as absent, so the name does not end in a bare line break.
    if (deployment.url && !deployment.url->isEmpty())
        name += QLatin1Char('\n') + BoundedText::shown(*deployment.url, BoundedText::fieldChars);
    return name;
}

QString domainStatusText(const PagesDomain &domain)
{
    return domain.status ? capitalizedWords(*domain.status) : QStringLiteral("Unknown");
}

std::optional<QUrl> webLink(const QString &text)
{
    // Strict mode makes malformed text invalid, where the default tolerant mode would try to
    // repair it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> projectLink(const PagesProject &project)
{
    if (!project.subdomain)
        return std::nullopt;
    return webLink(QStringLiteral("https://") + *project.subdomain);
}

} // namespace PagesText
