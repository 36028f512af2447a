#pragma once

#include "models/Account.h"
#include "models/ListGridMode.h"
#include "models/User.h"
#include "models/Zone.h"
#include "views/shell/SidebarItem.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class AccountViewModel;
class AuthViewModel;
class BulkDeleteConfirmationView;
class DashboardView;
class MainScreenSheets;
class QMessageBox;
class QSplitter;
class WaitCountdown;
class SidebarAccountFooter;
class SectionDetailView;
class SidebarNavList;
class SitesView;
class ZoneSelectionModel;
class ZonesViewModel;

// The main screen once signed in: the sidebar (sections above, account footer below) and the screen
// of the selected section. It owns the zones list, the zone selection and the Sites screen's view
// state, runs the start-up loads, answers the menu shortcuts and presents the sheets of the Sites
// screen. A section's screen is made when it is selected and thrown away when another is.
class DomainsListView : public QWidget
{
    Q_OBJECT
public:
    explicit DomainsListView(QWidget *parent = nullptr);
    ~DomainsListView() override;

    // --- State ---------------------------------------------------------------------------------
    std::optional<SidebarItem> selectedSidebarItem() const { return m_selectedSidebarItem; }
    void setSelectedSidebarItem(std::optional<SidebarItem> item);
    std::shared_ptr<ZonesViewModel> zonesViewModel() const { return m_zonesViewModel; }
    std::shared_ptr<ZoneSelectionModel> selectionModel() const { return m_selection; }
    std::shared_ptr<AuthViewModel> authViewModel() const { return m_authViewModel; }
    ListGridMode viewMode() const { return m_viewMode; }
    QString searchText() const { return m_searchText; }
    QString deleteConfirmationText() const;
    // While a bulk zone deletion waits for the request budget: the text of the toast that says so.
    QString bulkDeleteWaitingText() const { return m_bulkDeleteWaitText; }

    // The user, the accounts and the selected account live in this screen's own AccountViewModel.
    std::shared_ptr<AccountViewModel> accountViewModel() const { return m_accountViewModel; }
    std::optional<User> user() const;
    QList<Account> accounts() const;
    std::optional<Account> selectedAccount() const;
    // The footer's account menu: absent = all accounts. Reloads page 1 of the zones.
    void selectAccount(const std::optional<Account> &account);

    // The screen in the detail column (the Sites screen, or the zone screen pushed over it).
    QWidget *detailWidget() const;
    SitesView *sitesView() const;
    DashboardView *dashboardView() const;
    BulkDeleteConfirmationView *bulkDeleteSheet() const;
    QMessageBox *errorAlert() const;

    // --- Actions ---------------------------------------------------------------------------------
    void reloadZones(int page, bool forceRefresh);
    void passAccountToSection();
    // Ctrl+R: the account screen on show loads what it shows again.
    void reloadShownSection();
    void openZone(const Zone &zone);
    void popZone();
    void showBulkDeleteConfirmation();
    // A page opened by its shortcut or View menu entry, with the keyboard in it.
    void openByKeys(SidebarItem item);
    void copyZoneId();
    void openSettings();
    void logout();

    // --- Sheets (MainScreenSheets presents them) ---------------------------------------------------
    void openAddZone();
    void openImportZones();
    void openExportZones();
    void openBulkDNSUpdate();
    void openBulkDNSUpdateRecords();
    void openBulkDNSDelete();
    // What a finished sheet calls back (zone added / imported / exported).
    void zoneAdded();
    void zonesImported();
    void zonesExported();

signals:
    void selectedSidebarItemChanged();
    void accountsChanged();
    void settingsClosed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshFooter();
    void showDetail();
    QWidget *makeDetail(SidebarItem item);
    // An account screen's "Choose Account…" opens the sidebar's account menu.
    template <typename Screen>
    QWidget *offerAccountPicker(Screen *screen);
    void onNotification(const QString &name);
    void onZonesError();
    void bulkDeleteZones();
    QCoro::Task<> runBulkDelete(QString token);
    void refreshBulkDeleteWait();
    QCoro::Task<> bootstrapSessionFromKeychain(bool reloadZonesAfter);
    void loadUserAndAccounts(const QString &token);
    void onAccountsLoaded();
    std::optional<QString> cachedToken() const;
    std::optional<QString> selectedAccountId() const;

    std::shared_ptr<ZonesViewModel> m_zonesViewModel;
    std::shared_ptr<AuthViewModel> m_authViewModel;
    std::shared_ptr<ZoneSelectionModel> m_selection;

    std::shared_ptr<AccountViewModel> m_accountViewModel;
    // Set when the selection moves other than through selectAccount (e.g. by a load's selection rule).
    bool m_selectionMovedByLoad = false;

    std::optional<SidebarItem> m_selectedSidebarItem = SidebarItem::dashboard;
    ListGridMode m_viewMode = ListGridMode::list;
    QString m_searchText;
    // The search text as a load's query: nothing when it is empty.
    std::optional<QString> shownSearch() const;
    bool m_started = false;

    QSplitter *m_splitter = nullptr;
    SidebarNavList *m_navList = nullptr;
    SectionDetailView *m_detail = nullptr;
    QPointer<QMessageBox> m_errorAlert;
    SidebarAccountFooter *m_footer = nullptr;
    MainScreenSheets *m_sheets = nullptr;
    WaitCountdown *m_bulkDeleteWaitTick = nullptr;
    QString m_bulkDeleteWaitText;
};
