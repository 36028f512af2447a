#pragma once

#include "models/ListGridMode.h"

#include <QWidget>

#include <memory>
#include <optional>

class KitLabel;
class ListGridModeToggle;
class ListScaffold;
class QStackedWidget;
class ResourceSearchBar;
class WorkerScriptDetailView;
class WorkerScriptsModel;
class WorkersViewModel;
struct WorkerScript;

// The Workers screen: the account's scripts with search, client paging, rows or cards, and deletion
// after a confirmation; a script opens its detail screen on the same stack (Escape or "Back" returns).
// It owns the view model and hands it to the detail screen; leaving the detail or the screen stops a
// live tail.
class WorkersView : public QWidget
{
    Q_OBJECT
public:
    WorkersView(const std::optional<QString> &token, const std::optional<QString> &accountId,
                QWidget *parent = nullptr);
    ~WorkersView() override;

    // Another token or account for the shown screen: stops the tail, returns to the list, forgets
    // everything and loads the new account.
    void setAccountContext(const std::optional<QString> &token, const std::optional<QString> &accountId);

    const std::shared_ptr<WorkersViewModel> &viewModel() const { return m_viewModel; }
    void openScript(const WorkerScript &script);
    void showList();
    // Asks to delete `script` (the confirmation decides).
    void confirmDelete(const WorkerScript &script);
    // Loads again what is shown: the scripts, or the open script's routes and secrets (Ctrl+R).
    void reload();

    // Parts a user sees, for tests.
    ListScaffold *scaffold() const { return m_scaffold; }
    ResourceSearchBar *searchBar() const { return m_search; }
    ListGridModeToggle *modeToggle() const { return m_toggle; }
    WorkerScriptDetailView *detailView() const { return m_detail; }
    QString countText() const;
    QString noMatchText() const;

signals:
    // "All Accounts" is selected and the user asks for the account picker.
    void accountPickerRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildList();
    void refresh();
    void load();

    std::optional<QString> m_token;
    std::optional<QString> m_accountId;
    std::shared_ptr<WorkersViewModel> m_viewModel;
    QStackedWidget *m_stack = nullptr;
    ListScaffold *m_scaffold = nullptr;
    WorkerScriptsModel *m_model = nullptr;
    ListGridModeToggle *m_toggle = nullptr;
    ResourceSearchBar *m_search = nullptr;
    QWidget *m_searchBox = nullptr;
    KitLabel *m_count = nullptr;
    KitLabel *m_error = nullptr;
    KitLabel *m_noMatch = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_noAccount = nullptr;
    WorkerScriptDetailView *m_detail = nullptr;
    bool m_loadedOnShow = false;
};
