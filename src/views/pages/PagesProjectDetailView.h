#pragma once

#include "models/PagesProject.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ClientPaginationBar;
class KitLabel;
class LinkButton;
class PagesAddDomainSheet;
class PagesEnvVarSheet;
class PagesViewModel;
class QMenu;
class QMessageBox;
class QStackedWidget;
class QVBoxLayout;

// One Pages project, pushed from the project list: a header (back, name, address) over three sections:
// deployments (retry at once; rollback and delete after a confirmation), custom domains (add with a
// sheet, remove after a confirmation) and environment variables (written with a sheet, never listed).
// Deployments and domains are listed a page at a time (the paging bar under each), so a project with
// thousands of them lays out a page of rows.
// Every request and its toast belong to the shared view model; this screen shows no request errors.
class PagesProjectDetailView : public QWidget
{
    Q_OBJECT
public:
    PagesProjectDetailView(std::shared_ptr<PagesViewModel> viewModel, PagesProject project, QWidget *parent = nullptr);
    ~PagesProjectDetailView() override;

    const PagesProject &project() const { return m_project; }

    // What each section shows, for tests.
    enum class SectionState { loading, rows, empty, failed };
    SectionState deploymentsState() const;
    SectionState domainsState() const;
    ClientPaginationBar *deploymentsPaging() const { return m_deploymentsPaging; }
    ClientPaginationBar *domainsPaging() const { return m_domainsPaging; }
    // The menu of a deployment's row (its actions in order), as the "..." button opens it.
    QMenu *deploymentMenu(const QString &deploymentId);
    PagesAddDomainSheet *addDomainSheet() const;
    PagesEnvVarSheet *envVarSheet() const;
    QMessageBox *confirmation() const;

    void retry(const PagesDeployment &deployment);
    void confirmRollback(const PagesDeployment &deployment);
    void confirmDeleteDeployment(const PagesDeployment &deployment);
    void confirmRemoveDomain(const PagesDomain &domain);
    void showAddDomainSheet();
    void showEnvVarSheet();

signals:
    void backRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildDeploymentsSection();
    QWidget *buildDomainsSection();
    QWidget *buildEnvVarsSection();
    QWidget *deploymentRow(const PagesDeployment &deployment);
    QWidget *domainRow(const PagesDomain &domain);
    void refreshDeployments();
    void refreshDomains();
    void askToConfirm(const QString &objectName, const QString &title, const QString &message, const QString &confirm,
                      std::function<void()> onConfirm, const QStringList &names = {});

    std::shared_ptr<PagesViewModel> m_viewModel;
    PagesProject m_project;

    QStackedWidget *m_deploymentsContent = nullptr;
    QVBoxLayout *m_deploymentRows = nullptr;
    ClientPaginationBar *m_deploymentsPaging = nullptr;
    QStackedWidget *m_domainsContent = nullptr;
    QVBoxLayout *m_domainRows = nullptr;
    ClientPaginationBar *m_domainsPaging = nullptr;
    QPointer<PagesAddDomainSheet> m_domainSheet;
    QPointer<PagesEnvVarSheet> m_envVarSheet;
    QPointer<QMessageBox> m_confirmation;
    // The pending items of the confirmations: kept until Cancel or the action's completion clears them.
    std::optional<PagesDeployment> m_deploymentToDelete;
    std::optional<PagesDeployment> m_deploymentToRollback;
    std::optional<PagesDomain> m_domainToDelete;
};
