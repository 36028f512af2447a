#pragma once

#include "models/PagesProject.h"
#include "networking/ChangeOutcome.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CloudflareAPIClient;
namespace QCoro {
template <typename T>
class Task;
}

// The state of the Pages screens of one account: its projects, the selected project with its deployments
// and custom domains, and the changes (retry, rollback, delete deployment, add and remove domain, write
// an environment variable). Loads report through the published state; changes through a 4 s toast and
// their completion, which runs exactly once on the main thread.
//
// Latest result wins: a projects load is dropped when a newer one started; a deployments or domains load
// is dropped when another project was selected or a newer load of the same list started. A change edits
// the lists only while its account and project are still the selected ones.
//
// Owned by std::shared_ptr: a running request keeps the model alive until it has applied its answer.
class PagesViewModel : public QObject, public std::enable_shared_from_this<PagesViewModel>
{
    Q_OBJECT
    Q_PROPERTY(bool isLoadingProjects READ isLoadingProjects NOTIFY isLoadingProjectsChanged)
    Q_PROPERTY(bool isLoadingDeployments READ isLoadingDeployments NOTIFY isLoadingDeploymentsChanged)
    Q_PROPERTY(bool isLoadingDomains READ isLoadingDomains NOTIFY isLoadingDomainsChanged)
    Q_PROPERTY(bool isMutating READ isMutating NOTIFY isMutatingChanged)

public:
    using Completion = std::function<void(bool success)>;

    explicit PagesViewModel(QObject *parent = nullptr);
    ~PagesViewModel() override;

    const QList<PagesProject> &projects() const { return m_projects; }
    bool isLoadingProjects() const { return m_isLoadingProjects; }
    const std::optional<QString> &projectsErrorMessage() const { return m_projectsErrorMessage; }
    const std::optional<PagesProject> &selectedProject() const { return m_selectedProject; }
    const QList<PagesDeployment> &deployments() const { return m_deployments; }
    bool isLoadingDeployments() const { return m_isLoadingDeployments; }
    const QList<PagesDomain> &domains() const { return m_domains; }
    bool isLoadingDomains() const { return m_isLoadingDomains; }
    // Why the last read of the deployments or domains failed; absent once one was read.
    const std::optional<QString> &deploymentsError() const { return m_deploymentsError; }
    const std::optional<QString> &domainsError() const { return m_domainsError; }
    bool isMutating() const { return m_isMutating; }
    const std::optional<QString> &accountId() const { return m_accountId; }
    bool hasClient() const { return m_apiClient != nullptr; }

    // A new client for the token, then every project of the account, sorted by name.
    void loadProjects(const QString &token, const QString &accountId);
    // Another account: forgets the projects, the selection and its lists, then loads the new account's.
    void switchAccount(const QString &token, const QString &accountId);

    // The one way to select a project: another project (by name) empties the deployments and domains at
    // once, so a failed load never leaves another project's lists on screen.
    void setSelectedProject(const std::optional<PagesProject> &project);
    void loadDeployments();
    void loadDomains();

    void retryDeployment(const PagesDeployment &deployment, Completion completion);
    void rollbackDeployment(const PagesDeployment &deployment, Completion completion);
    void deleteDeployment(const PagesDeployment &deployment, Completion completion);
    void addDomain(const QString &name, Completion completion);
    void deleteDomain(const PagesDomain &domain, Completion completion);
    void saveEnvVar(const QString &name, const QString &value, bool isSecret, const QString &environment,
                    Completion completion);

    // Projects by name, ignoring case in the user's locale; equal names keep their order.
    static void sortProjects(QList<PagesProject> &projects);
    // The project list's search: blank (spaces and tabs) keeps all; otherwise the lower-cased name must
    // contain the text as typed, lower-cased.
    static QList<PagesProject> filterProjects(const QList<PagesProject> &projects, const QString &searchText);

signals:
    void projectsChanged();
    void isLoadingProjectsChanged();
    void projectsErrorMessageChanged();
    void selectedProjectChanged();
    void deploymentsChanged();
    void isLoadingDeploymentsChanged();
    void domainsChanged();
    void isLoadingDomainsChanged();
    void deploymentsErrorChanged();
    void domainsErrorChanged();
    void isMutatingChanged();

private:
    // The selected project's deployments and domains again.
    void rereadProject();
    // What a change needs: the client, the account and the selected project's name at the call.
    struct Target
    {
        std::shared_ptr<const CloudflareAPIClient> client;
        QString accountId;
        QString projectName;
    };
    std::optional<Target> changeTarget() const;
    bool isStillSelected(const Target &target) const;
    // One change of the open project: `send` makes the request and answers what its success does to the lists
    // (or nothing), applied only while that project is still open; the toast reads `doneText` or the failure.
    using ListUpdate = std::function<void(PagesViewModel &)>;
    using ChangeRequest = std::function<QCoro::Task<ListUpdate>(Target)>;
    // What the server holds of the change, read back when its answer never came; none where a read cannot tell.
    using ReadBackFor = std::function<ChangeOutcome::ReadBack(const Target &)>;
    // A failure of a change of one named item: the summary, then "<item>: <cause>" under it, until it is closed.
    struct FailureNaming
    {
        QString summary;
        QString item;
    };
    void runChange(const QString &doneText, ChangeRequest send, const Completion &completion, ReadBackFor holds = {},
                   std::optional<FailureNaming> naming = std::nullopt);
    // Reads the open project's domains back and judges them with `held`.
    static ReadBackFor domainsHold(std::function<bool(const QList<PagesDomain> &)> held);

    void setProjects(QList<PagesProject> v);
    void setIsLoadingProjects(bool v);
    void setProjectsErrorMessage(std::optional<QString> v);
    void setDeployments(QList<PagesDeployment> v);
    void setIsLoadingDeployments(bool v);
    void setDomains(QList<PagesDomain> v);
    void setIsLoadingDomains(bool v);
    void setDeploymentsError(std::optional<QString> v);
    void setDomainsError(std::optional<QString> v);
    void setIsMutating(bool v);

    QList<PagesProject> m_projects;
    bool m_isLoadingProjects = false;
    std::optional<QString> m_projectsErrorMessage;
    std::optional<PagesProject> m_selectedProject;
    QList<PagesDeployment> m_deployments;
    bool m_isLoadingDeployments = false;
    QList<PagesDomain> m_domains;
    bool m_isLoadingDomains = false;
    std::optional<QString> m_deploymentsError;
    std::optional<QString> m_domainsError;
    bool m_isMutating = false;
    std::shared_ptr<const CloudflareAPIClient> m_apiClient;
    std::optional<QString> m_accountId;

    quint64 m_projectsGeneration = 0;
    quint64 m_deploymentsGeneration = 0;
    quint64 m_domainsGeneration = 0;
};
