/*
 * Loads an account's Cloudflare Pages projects and the selected project's deployments and domains,
 * and sends the changes made to them. loadProjects comes first, since it stores the client and
 * account that everything else uses; the other loads and the changes also need a selected project.
 * Each load raises a generation counter and carries a guard on it, so an answer overtaken by a
 * newer load or another selection is dropped. Changes all pass through runChange, which fixes the
 * project at the start, settles the outcome and edits the lists only while that project is still
 * selected. Results reach the screens through setters that emit signals.
 */
#include "viewmodels/PagesViewModel.h"

#include "models/HiddenCharacters.h"
#include "models/SearchRule.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "services/StatusBarService.h"
#include "viewmodels/AccountListTasks.h"
#include "viewmodels/TaskGuard.h"

#include <QCollator>

#include <algorithm>

namespace {

constexpr double toastSeconds = 4.0;

void toast(const QString &message, StatusBarType type)
{
    StatusBarService::shared().show(message, type, toastSeconds);
}

using AccountListTasks::finish;

using Guard = TaskGuard<PagesViewModel>;

// A deployment as a failure names it: its id as the list shows it, and its address when it has one.
QString deploymentItem(const PagesDeployment &deployment)
{
    // Cut to eight characters before shownName sees it: the id "0123456789ab" is named by
    // "01234567".
    QString item = shownName(deployment.id.left(8));
    if (deployment.url && !deployment.url->isEmpty())
        item += QStringLiteral(" \u00B7 ") + shownName(*deployment.url);
    return item;
}

} // namespace

PagesViewModel::PagesViewModel(QObject *parent) : QObject(parent) {}

PagesViewModel::~PagesViewModel() = default;

void PagesViewModel::sortProjects(QList<PagesProject> &projects)
{
    // Names follow the locale's collation without regard to case, so "alpha" comes before "Beta".
    // The sort is stable: "API" and "api" compare equal and keep the order in which the server
    // listed them.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(projects.begin(), projects.end(), [&collator](const PagesProject &a, const PagesProject &b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

QList<PagesProject> PagesViewModel::filterProjects(const QList<PagesProject> &projects, const QString &searchText)
{
    return filterBySearch(projects, searchText, [](const PagesProject &p) { return p.name; });
}

// ---- Projects ---------------------------------------------------------------------------------------

void PagesViewModel::loadProjects(const QString &token, const QString &accountId)
{
    // Account and client are stored before the request starts, so changeTarget uses the new pair
    // even while the list is still loading.
    m_accountId = accountId;
    // The task below holds its own reference, so a later call that replaces m_apiClient does not
    // take the client away from a request still running.
    auto client = std::make_shared<const CloudflareAPIClient>(token);
    m_apiClient = client;
    setIsLoadingProjects(true);
    setProjectsErrorMessage(std::nullopt);
    // Raised before the guard is made, so the guard belongs to this load and those of earlier
    // loads are no longer current.
    ++m_projectsGeneration;

    startTask(
        Guard(this, &PagesViewModel::m_projectsGeneration),
        [client, accountId](Guard self) -> QCoro::Task<> {
            std::optional<QList<PagesProject>> projects;
            QString failure;
            try {
                projects = co_await client->listPagesProjects(accountId);
            } catch (...) {
                failure = readFailureText(std::current_exception());
            }
            if (!self.isCurrent())
                co_return; // another account or a newer load decides
            if (projects) {
                sortProjects(*projects);
                self->setProjects(std::move(*projects));
            } else {
                // The projects loaded before stay in place; only the message tells that this read
                // failed.
                self->setProjectsErrorMessage(failure);
            }
            self->setIsLoadingProjects(false);
        },
        [](const Guard &self) {
            // Only the current load may switch the indicator off. An older one ending late would
            // hide that a newer one is still running.
            if (self.isCurrent())
                self->setIsLoadingProjects(false);
        });
}

void PagesViewModel::switchAccount(const QString &token, const QString &accountId)
{
    // Clearing comes before loading for a reason: setSelectedProject tells projects apart by name
    // only. If both accounts have a project "blog", going straight from one to the other would
    // keep the old account's deployments and domains; going through no selection empties them.
    setSelectedProject(std::nullopt);
    setProjects({});
    loadProjects(token, accountId);
}

// ---- The selected project ---------------------------------------------------------------------------

void PagesViewModel::setSelectedProject(const std::optional<PagesProject> &project)
{
    // Worked out before m_selectedProject is overwritten. The same name with other details, as
    // after a reload, replaces the project but keeps its lists and running loads.
    const bool otherProject = (project ? std::optional<QString>(project->name) : std::nullopt)
                              != (m_selectedProject ? std::optional<QString>(m_selectedProject->name) : std::nullopt);
    if (project == m_selectedProject)
        return;
    m_selectedProject = project;
    if (otherProject) {
        // Loads for the project before are dropped when they answer.
        ++m_deploymentsGeneration;
        ++m_domainsGeneration;
        setDeployments({});
        setDomains({});
        setDeploymentsError(std::nullopt);
        setDomainsError(std::nullopt);
        // The loads dropped above no longer switch their indicators off, since their guards are
        // not current, so it is done here.
        setIsLoadingDeployments(false);
        setIsLoadingDomains(false);
    }
    // Emitted last, so a listener that starts loads for the new project does not have them
    // cancelled or its lists emptied by the steps above.
    emit selectedProjectChanged();
}

std::optional<PagesViewModel::Target> PagesViewModel::changeTarget() const
{
    if (!m_apiClient || !m_accountId || !m_selectedProject)
        return std::nullopt;
    // A copy, not a view of the selection: a request that has started keeps its client, account
    // and project whatever the user selects meanwhile.
    return Target{m_apiClient, *m_accountId, m_selectedProject->name};
}

bool PagesViewModel::isStillSelected(const Target &target) const
{
    // The account is compared as well, because two accounts may each have a project of the same
    // name. The client is not: after a reload with another token for the same account, the target
    // still counts as selected.
    return m_accountId == target.accountId && m_selectedProject && m_selectedProject->name == target.projectName;
}

void PagesViewModel::loadDeployments()
{
    const auto target = changeTarget();
    if (!target)
        return;
    // The list and the last error stay as they are until the answer comes, so a reload does not
    // blank the screen.
    setIsLoadingDeployments(true);
    ++m_deploymentsGeneration;
    startTask(
        Guard(this, &PagesViewModel::m_deploymentsGeneration),
        [target = *target](Guard self) -> QCoro::Task<> {
            std::optional<QList<PagesDeployment>> deployments;
            QString failure;
            try {
                deployments = co_await target.client->listPagesDeployments(target.accountId, target.projectName);
            } catch (...) {
                failure = readFailureText(std::current_exception());
            }
            if (!self.isCurrent())
                co_return; // another project or a newer load
            // A failed read is told as failed, never as a project without deployments.
            self->setDeploymentsError(deployments ? std::nullopt : std::optional<QString>(failure));
            // After a failure the list keeps its earlier content, and deploymentsError is what
            // marks it as not refreshed.
            if (deployments)
                self->setDeployments(std::move(*deployments));
            self->setIsLoadingDeployments(false);
            if (!deployments)
                toast(failure, StatusBarType::error);
        },
        [](const Guard &self) {
            // Tied to the generation for the same reason as in loadProjects: a newer load owns the
            // indicator.
            if (self.isCurrent())
                self->setIsLoadingDeployments(false);
        });
}

void PagesViewModel::loadDomains()
{
    const auto target = changeTarget();
    if (!target)
        return;
    setIsLoadingDomains(true);
    // Domains have a counter of their own, so reading them again does not drop a deployments load
    // that is under way.
    ++m_domainsGeneration;
    startTask(
        Guard(this, &PagesViewModel::m_domainsGeneration),
        [target = *target](Guard self) -> QCoro::Task<> {
            std::optional<QList<PagesDomain>> domains;
            QString failure;
            try {
                domains = co_await target.client->listPagesDomains(target.accountId, target.projectName);
            } catch (...) {
                failure = readFailureText(std::current_exception());
            }
            if (!self.isCurrent())
                co_return;
            // A success clears the error of an earlier failed read, and a failure sets it without
            // touching the domains already shown.
            self->setDomainsError(domains ? std::nullopt : std::optional<QString>(failure));
            if (domains)
                self->setDomains(std::move(*domains));
            self->setIsLoadingDomains(false);
            if (!domains)
                toast(failure, StatusBarType::error);
        },
        [](const Guard &self) {
            if (self.isCurrent())
                self->setIsLoadingDomains(false);
        });
}

// ---- Changes ----------------------------------------------------------------------------------------
//
// One pattern: without a client, account or project only the completion runs; otherwise isMutating is
// on while the request runs, and the outcome is a toast, the local edit (for the same project only) and
// the completion.

void PagesViewModel::runChange(const QString &doneText, ChangeRequest send, const Completion &completion,
                               ReadBackFor holds, std::optional<FailureNaming> naming)
{
    // Fixed once for the whole change: the request, the read-back and the later check of the
    // selection all use this target.
    const auto target = changeTarget();
    if (!target) {
        // Nothing was sent, so there is no toast and isMutating stays untouched, but the caller
        // still gets its answer.
        finish(completion, false);
        return;
    }
    setIsMutating(true);
    // This guard has no generation counter: a change that was sent is reported even if lists were
    // reloaded meanwhile. It only tells whether the view model still exists.
    startTask(Guard(this), [target = *target, doneText, send = std::move(send), completion, holds = std::move(holds),
                            naming = std::move(naming)](Guard self) -> QCoro::Task<> {
        // Two things come back: the outcome of the request and, if it was answered, the ListUpdate
        // that shows the change locally.
        auto settled = co_await settleChange(send(target));
        // An answer that never came is settled by what the server holds.
        ChangeOutcome::ReadBack readBack = holds ? holds(target) : ChangeOutcome::ReadBack();
        // Retry, rollback and saving a variable pass no `holds`, so their read-back is empty. For
        // a deletion, the read-back asks whether the item is gone from the listing.
        settled.outcome = co_await ChangeOutcome::settledByReading(settled.outcome, std::move(readBack));
        // Doubles as the success flag from here on: if it is set, the change was made, and the
        // toast and the completion say so.
        std::optional<ListUpdate> update = std::move(settled.answer);
        // Made, but its answer did not read: the project's lists are read again to show it.
        if (settled.outcome.answerLost())
            update = [](PagesViewModel &vm) { vm.rereadProject(); };
        const QString failure = settled.outcome.wasMade() ? QString() : settled.outcome.failureText();
        const bool unknown = settled.outcome.isUnknown();
        if (self) {
            // Two tests, because a change can succeed with an empty function, as saveEnvVar does;
            // calling that would throw. If another project is selected by now, the edit is
            // skipped, since it would land in the wrong lists.
            if (update && *update && self->isStillSelected(target))
                (*update)(*self.get());
            self->setIsMutating(false);
        }
        // Only deletions pass a naming. The text is the summary, a blank line, then the item and
        // the reason, as in "Failed to remove domain", then "shop: " and the failure. An unknown
        // outcome is shown as a warning, because the item may in fact be gone.
        if (!update && naming)
            // Names what failed, and stays until it is closed, as other results that failed do.
            StatusBarService::shared().showFailureList(naming->summary + QStringLiteral("\n\n") + naming->item
                                                           + QStringLiteral(": ") + failure,
                                                       unknown ? StatusBarType::warning : StatusBarType::error);
        else
            toast(update ? doneText : failure, update ? StatusBarType::success : StatusBarType::error);
        // Perhaps made: the lists show whether it was, under the toast.
        if (unknown && self && self->isStillSelected(target))
            self->rereadProject();
        // Runs last, when isMutating is off and the lists are edited, and also when the view model
        // is gone, so the caller is not left waiting.
        finish(completion, update.has_value());
    });
}

PagesViewModel::ReadBackFor PagesViewModel::domainsHold(std::function<bool(const QList<PagesDomain> &)> held)
{
    // The target comes in when runChange calls this, so the domains are read from the project the
    // change went to, not from one selected since.
    return [held = std::move(held)](const Target &t) {
        return AccountListTasks::readBack(
            [t] { return t.client->listPagesDomains(t.accountId, t.projectName); }, held);
    };
}

void PagesViewModel::rereadProject()
{
    // Both lists are read, because runChange does not know which of them a change touched.
    loadDeployments();
    loadDomains();
}

void PagesViewModel::retryDeployment(const PagesDeployment &deployment, Completion completion)
{
    runChange(QStringLiteral("Deployment retried"), [id = deployment.id](Target t) -> QCoro::Task<ListUpdate> {
        const PagesDeployment created = co_await t.client->retryPagesDeployment(t.accountId, t.projectName, id);
        // A retry gives a new deployment, which goes on top; the one that was retried keeps its
        // entry. The edit works on the list as it is when the answer arrives, so a reload in
        // between is not undone.
        co_return [created](PagesViewModel &vm) {
            QList<PagesDeployment> list = vm.m_deployments;
            list.prepend(created);
            vm.setDeployments(std::move(list));
        };
    }, completion);
}

void PagesViewModel::rollbackDeployment(const PagesDeployment &deployment, Completion completion)
{
    runChange(QStringLiteral("Rolled back to this deployment"), [id = deployment.id](Target t) -> QCoro::Task<ListUpdate> {
        co_await t.client->rollbackPagesDeployment(t.accountId, t.projectName, id);
        // The list shows the project's state after the rollback.
        co_return [](PagesViewModel &vm) { vm.loadDeployments(); };
    }, completion);
}

void PagesViewModel::deleteDeployment(const PagesDeployment &deployment, Completion completion)
{
    runChange(QStringLiteral("Deployment deleted"), [id = deployment.id](Target t) -> QCoro::Task<ListUpdate> {
        co_await t.client->deletePagesDeployment(t.accountId, t.projectName, id);
        co_return [id](PagesViewModel &vm) {
            QList<PagesDeployment> list = vm.m_deployments;
            // Matched by id, so nothing happens if a reload has already dropped the entry.
            list.removeIf([&](const PagesDeployment &d) { return d.id == id; });
            vm.setDeployments(std::move(list));
        };
    }, completion, [id = deployment.id](const Target &t) {
        return AccountListTasks::readBack([t] { return t.client->listPagesDeployments(t.accountId, t.projectName); },
                                          [id](const QList<PagesDeployment> &list) {
                                              // True for an empty list too: when the last
                                              // deployment was deleted, an empty listing confirms
                                              // it.
                                              return std::none_of(list.cbegin(), list.cend(),
                                                                  [&](const PagesDeployment &d) { return d.id == id; });
                                          });
    }, FailureNaming{QStringLiteral("Failed to delete deployment"), deploymentItem(deployment)});
}

void PagesViewModel::addDomain(const QString &name, Completion completion)
{
    runChange(QStringLiteral("Domain \"%1\" added").arg(shownName(name)), [name](Target t) -> QCoro::Task<ListUpdate> {
        const PagesDomain added = co_await t.client->addPagesDomain(t.accountId, t.projectName, name);
        co_return [added](PagesViewModel &vm) {
            QList<PagesDomain> list = vm.m_domains;
            list.append(added);
            vm.setDomains(std::move(list));
        };
    }, completion, domainsHold([name](const QList<PagesDomain> &list) {
        // The reverse of the test in deleteDomain: an addition is confirmed by finding the name, a
        // removal by not finding it.
        return std::any_of(list.cbegin(), list.cend(), [&](const PagesDomain &d) { return d.name == name; });
    }));
}

void PagesViewModel::deleteDomain(const PagesDomain &domain, Completion completion)
{
    // Only the name is captured, since it identifies the domain in the request, in the local edit
    // and in the read-back; the caller's reference need not outlast this call.
    runChange(QStringLiteral("Domain removed"), [name = domain.name](Target t) -> QCoro::Task<ListUpdate> {
        co_await t.client->deletePagesDomain(t.accountId, t.projectName, name);
        co_return [name](PagesViewModel &vm) {
            QList<PagesDomain> list = vm.m_domains;
            list.removeIf([&](const PagesDomain &d) { return d.name == name; });
            vm.setDomains(std::move(list));
        };
    }, completion, domainsHold([name = domain.name](const QList<PagesDomain> &list) {
        return std::none_of(list.cbegin(), list.cend(), [&](const PagesDomain &d) { return d.name == name; });
    }), FailureNaming{QStringLiteral("Failed to remove domain"), shownName(domain.name)});
}

void PagesViewModel::saveEnvVar(const QString &name, const QString &value, bool isSecret, const QString &environment,
                                Completion completion)
{
    const QList<PagesEnvVar> vars{PagesEnvVar{name, value, isSecret}};
    runChange(QStringLiteral("Environment variable saved"), [vars, environment](Target t) -> QCoro::Task<ListUpdate> {
        co_await t.client->setPagesEnvVars(t.accountId, t.projectName, environment, vars, {});
        // No list here shows variables, so there is nothing to edit. The empty function still
        // counts as an answer, so runChange reports success.
        co_return ListUpdate{};
    }, completion);
}

// ---- Setters ----------------------------------------------------------------------------------------

void PagesViewModel::setProjects(QList<PagesProject> v)
{
    // Stored first, then announced, so a slot that reads the projects gets the new ones. Lists are
    // announced each time, without a comparison.
    m_projects = std::move(v);
    emit projectsChanged();
}

void PagesViewModel::setIsLoadingProjects(bool v)
{
    // Silent when nothing changes, so an indicator switched off twice for one load signals once.
    if (m_isLoadingProjects == v)
        return;
    m_isLoadingProjects = v;
    emit isLoadingProjectsChanged();
}

void PagesViewModel::setProjectsErrorMessage(std::optional<QString> v)
{
    if (m_projectsErrorMessage == v)
        return;
    m_projectsErrorMessage = std::move(v);
    emit projectsErrorMessageChanged();
}

void PagesViewModel::setDeployments(QList<PagesDeployment> v)
{
    // Runs for local edits as well as loads, which is why the changes above copy the list and hand
    // it back here instead of editing the member in place.
    m_deployments = std::move(v);
    emit deploymentsChanged();
}

void PagesViewModel::setIsLoadingDeployments(bool v)
{
    if (m_isLoadingDeployments == v)
        return;
    m_isLoadingDeployments = v;
    emit isLoadingDeploymentsChanged();
}

void PagesViewModel::setDomains(QList<PagesDomain> v)
{
    m_domains = std::move(v);
    emit domainsChanged();
}

void PagesViewModel::setIsLoadingDomains(bool v)
{
    if (m_isLoadingDomains == v)
        return;
    m_isLoadingDomains = v;
    emit isLoadingDomainsChanged();
}

void PagesViewModel::setDeploymentsError(std::optional<QString> v)
{
    // A second failure with the same text emits nothing here; the toast in loadDeployments is what
    // tells the user of it.
    if (m_deploymentsError == v)
        return;
    m_deploymentsError = std::move(v);
    emit deploymentsErrorChanged();
}

void PagesViewModel::setDomainsError(std::optional<QString> v)
{
    if (m_domainsError == v)
        return;
    m_domainsError = std::move(v);
    emit domainsErrorChanged();
}

void PagesViewModel::setIsMutating(bool v)
{
    // Turned on by runChange after it has a target and off once the outcome is settled, read-back
    // included.
    if (m_isMutating == v)
        return;
    m_isMutating = v;
    emit isMutatingChanged();
}
