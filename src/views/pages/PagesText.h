#pragma once

#include "models/PagesProject.h"

#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <optional>

// The texts and links the Pages screens show for their records.
namespace PagesText {

// A project's status line: its latest deployment's stage status ("unknown" when there is none),
// capitalised; nothing when the project has no latest deployment.
std::optional<QString> projectStatusLine(const PagesProject &project);
// A deployment's environment, capitalised, or "N/A".
QString environmentText(const PagesDeployment &deployment);
// The latest stage's status, or "unknown", capitalised.
QString stageStatusText(const PagesDeployment &deployment);
// "N/A" when absent; an API time with a fraction as a medium date with a short time; anything else raw.
QString dateText(const std::optional<QString> &createdOn, const QTimeZone &timeZone = QTimeZone::systemTimeZone());
// What names a deployment in a confirmation: the row's environment and date, its short id (the first
// 8 characters) and its address when it has one: "Production · <date> · 1a2b3c4d\nhttps://…"
QString deploymentName(const PagesDeployment &deployment, const QTimeZone &timeZone = QTimeZone::systemTimeZone());
// A domain's status, capitalised, or "Unknown".
QString domainStatusText(const PagesDomain &domain);
// The text as a link to open: only a well-formed http or https address with a host; nothing otherwise.
std::optional<QUrl> webLink(const QString &text);
// The project's address: "https://" + its subdomain, when that forms a link.
std::optional<QUrl> projectLink(const PagesProject &project);

} // namespace PagesText
