#pragma once

#include "models/PagesProject.h"
#include "views/components/AccountListSection.h"

#include <memory>

class PagesProjectDetailView;
class PagesProjectsModel;
class PagesViewModel;

// The Pages screen of the main window: the account's projects with search, client paging and list or
// grid; opening a project (click, or Return on the current row) pushes its detail screen, which shares
// this screen's view model.
class PagesView : public AccountListSection
{
    Q_OBJECT
public:
    PagesView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent = nullptr);
    ~PagesView() override;

    std::shared_ptr<PagesViewModel> viewModel() const { return m_viewModel; }
    QList<PagesProject> filteredProjects() const;

    // Parts a user sees, for tests.
    enum class ContentState { loading, error, empty, noMatch, projects };
    ContentState contentState() const;
    // The empty page's text whether or not an account is chosen.
    QString messageText() const;
    QListView *projectsView() const { return listView(); }
    PagesProjectDetailView *detailView() const;

    void openProject(const PagesProject &project);
    void popToProjects() { popToList(); }

private:
    void load(const QString &token, const QString &accountId) override;
    void switchAccount(const QString &token, const QString &accountId) override;
    void refresh() override;
    void openRow(int row) override;
    void reloadDetail() override;

    std::shared_ptr<PagesViewModel> m_viewModel;
    PagesProjectsModel *m_model;
};
