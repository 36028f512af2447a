#pragma once

#include "models/PagesProject.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ClientPaginationBar;
class KitLabel;
class ListGridModeToggle;
class ListScaffold;
class BadgeItemDelegate;
class PagesProjectDetailView;
class PagesProjectsModel;
class PagesViewModel;
class QLineEdit;
class QListView;
class QStackedWidget;
class ResourceSearchBar;

// The Pages screen of the main window: the account's projects with search, client paging and list or
// grid; opening a project (click, or Return on the current row) pushes its detail screen, which shares
// this screen's view model.
class PagesView : public QWidget
{
    Q_OBJECT
public:
    PagesView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent = nullptr);
    ~PagesView() override;

    // Another token or account for the screen while it is shown: back to the projects, which are
    // cleared and loaded for the new account.
    void setAccount(const std::optional<QString> &token, const std::optional<QString> &accountId);
    // Loads again what is shown: the projects, or the open project's deployments and domains (Ctrl+R).
    void reload();

    std::shared_ptr<PagesViewModel> viewModel() const { return m_viewModel; }
    QList<PagesProject> filteredProjects() const;

    // Parts a user sees, for tests.
    enum class ContentState { loading, error, empty, noMatch, projects };
    ContentState contentState() const;
    QString messageText() const;
    QString subtitleText() const;
    QLineEdit *searchField() const;
    bool isSearchBarShown() const;
    QListView *projectsView() const { return m_list; }
    ListGridModeToggle *modeToggle() const { return m_toggle; }
    ClientPaginationBar *paginationBar() const { return m_paging; }
    PagesProjectDetailView *detailView() const;

    void openProject(const PagesProject &project);
    void popToProjects();

signals:
    // "All Accounts" is selected and the user asks for the account picker.
    void accountPickerRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildPage();
    QWidget *buildHeader();
    void buildContent();
    void refresh();

    std::optional<QString> m_token;
    std::optional<QString> m_accountId;
    std::shared_ptr<PagesViewModel> m_viewModel;
    bool m_started = false;
    QString m_searchText;

    QStackedWidget *m_stack = nullptr;
    KitLabel *m_subtitle = nullptr;
    ListGridModeToggle *m_toggle = nullptr;
    QWidget *m_searchHost = nullptr;
    ResourceSearchBar *m_search = nullptr;
    ListScaffold *m_scaffold = nullptr;
    KitLabel *m_errorText = nullptr;
    QWidget *m_emptyPage = nullptr;
    QWidget *m_noAccountPage = nullptr;
    KitLabel *m_noMatchText = nullptr;
    QListView *m_list = nullptr;
    PagesProjectsModel *m_model = nullptr;
    BadgeItemDelegate *m_rowDelegate = nullptr;
    BadgeItemDelegate *m_cardDelegate = nullptr;
    ClientPaginationBar *m_paging = nullptr;
    QPointer<PagesProjectDetailView> m_detail;
};
