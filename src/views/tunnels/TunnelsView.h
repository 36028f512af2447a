#pragma once

#include "models/CloudflareTunnel.h"
#include "models/ListGridMode.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AccountScreenHeader;
class ClientPaginationBar;
class ListGridModeToggle;
class ListScaffold;
class ModalSheet;
class QAbstractButton;
class QLineEdit;
class QListView;
class QMessageBox;
class QStackedWidget;
class ResourceSearchBar;
class TunnelConfigView;
class TunnelsListModel;
class TunnelsViewModel;
class KitLabel;

// The account's remotely managed tunnels: search, list or grid, client paging, create by name, delete
// after a confirmation, and a tunnel's configuration pushed on the screen's own stack.
class TunnelsView : public QWidget
{
    Q_OBJECT
public:
    TunnelsView(std::optional<QString> token, std::optional<QString> accountId, QWidget *parent = nullptr);
    ~TunnelsView() override;

    // Another token or account: back to the list, cleared, loaded for the new account.
    void setContext(std::optional<QString> token, std::optional<QString> accountId);
    // Loads again what is shown: the tunnels, or the open tunnel's configuration (Ctrl+R).
    void reload();

    const std::shared_ptr<TunnelsViewModel> &viewModel() const { return m_viewModel; }
    // What the list shows after the search (all pages).
    QList<CloudflareTunnel> filteredTunnels() const;

    void openTunnel(const CloudflareTunnel &tunnel);
    void showList();
    void showCreateSheet();
    void confirmDelete(const CloudflareTunnel &tunnel);

    // Parts a user sees, for tests.
    ListScaffold *scaffold() const { return m_scaffold; }
    QListView *tunnelsList() const;
    QAbstractButton *createButton() const { return m_create; }
    QLineEdit *searchField() const;
    ClientPaginationBar *pagination() const;
    TunnelConfigView *configView() const;
    ModalSheet *createSheet() const;
    QMessageBox *deleteConfirmation() const;
    QString noMatchText() const;
    static QString statusText(const CloudflareTunnel &tunnel);

signals:
    // "All Accounts" is selected and the user asks for the account picker.
    void accountPickerRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    AccountScreenHeader *buildHeader();
    void buildContent();
    void refresh();
    void load();
    void deleteTunnel(const CloudflareTunnel &tunnel);

    std::optional<QString> m_token;
    std::optional<QString> m_accountId;
    std::shared_ptr<TunnelsViewModel> m_viewModel;
    QString m_newTunnelName;
    std::optional<CloudflareTunnel> m_tunnelToDelete;
    ListGridMode m_mode = ListGridMode::list;

    QStackedWidget *m_stack = nullptr;
    ListScaffold *m_scaffold = nullptr;
    ListGridModeToggle *m_toggle = nullptr;
    QAbstractButton *m_create = nullptr;
    ResourceSearchBar *m_search = nullptr;
    QWidget *m_searchStrip = nullptr; // the search bar and its rule
    TunnelsListModel *m_model = nullptr;
    KitLabel *m_errorText = nullptr;
    QWidget *m_emptyPage = nullptr;
    QWidget *m_noAccountPage = nullptr;
    KitLabel *m_noMatch = nullptr;
    QPointer<TunnelConfigView> m_configView;
    QPointer<ModalSheet> m_createSheet;
    QPointer<QMessageBox> m_deleteConfirmation;
};
