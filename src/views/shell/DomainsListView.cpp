// Over 600 lines on purpose: the main screen's start-up, sidebar, menu and detail pages switch on one state.
#include "views/shell/DomainsListView.h"

#include "networking/CloudflareAPIClient.h"
#include "platform/NotificationCenter.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "services/ZonesCacheService.h"
#include "viewmodels/AccountViewModel.h"
#include "viewmodels/AuthViewModel.h"
#include "viewmodels/RateLimitWait.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "viewmodels/ZonesViewModel.h"
#include "views/automation/AutomationView.h"
#include "views/bulk/BulkDeleteConfirmationView.h"
#include "views/components/EntryFocus.h"
#include "views/components/OutcomeBox.h"
#include "views/components/OutcomeListView.h"
#include "views/components/StatusBarView.h"
#include "views/components/VisualEffectSidebar.h"
#include "views/components/WaitCountdown.h"
#include "views/dashboard/DashboardView.h"
#include "views/history/HistoryView.h"
#include "views/kv/KVView.h"
#include "views/pages/PagesView.h"
#include "views/r2/R2View.h"
#include "views/shell/MainScreenSheets.h"
#include "views/shell/SectionDetailView.h"
#include "views/shell/SidebarAccountFooter.h"
#include "views/shell/SidebarNavList.h"
#include "views/sites/SitesView.h"
#include "views/subdomains/SubDomainsView.h"
#include "views/tunnels/TunnelsView.h"
#include "views/workers/WorkersView.h"
#include "views/zone/ManageDomainView.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The View menu's entry for each sidebar page.
const QList<QPair<QString, SidebarItem>> &shortcutNavPages()
{
    // Built on the first call and shared afterwards. onNotification() searches it by name, so the
    // order does not matter, but a page without an entry here cannot be opened by a shortcut.
    static const QList<QPair<QString, SidebarItem>> pages = {
        {QStringLiteral("com.larkspan.shortcut.nav.dashboard"), SidebarItem::dashboard},
        {QStringLiteral("com.larkspan.shortcut.nav.sites"), SidebarItem::sites},
        {QStringLiteral("com.larkspan.shortcut.nav.subdomain"), SidebarItem::subDomains},
        {QStringLiteral("com.larkspan.shortcut.nav.history"), SidebarItem::history},
        {QStringLiteral("com.larkspan.shortcut.nav.automation"), SidebarItem::automation},
        {QStringLiteral("com.larkspan.shortcut.nav.kv"), SidebarItem::kv},
        {QStringLiteral("com.larkspan.shortcut.nav.r2"), SidebarItem::r2},
        {QStringLiteral("com.larkspan.shortcut.nav.tunnels"), SidebarItem::tunnels},
        {QStringLiteral("com.larkspan.shortcut.nav.workers"), SidebarItem::workers},
        {QStringLiteral("com.larkspan.shortcut.nav.pages"), SidebarItem::pages},
    };
    return pages;
}
const QString shortcutRefresh = QStringLiteral("com.larkspan.shortcut.refresh");
const QString shortcutSearch = QStringLiteral("com.larkspan.shortcut.search");
const QString shortcutCopyZoneID = QStringLiteral("com.larkspan.shortcut.copyZoneID");
// Unlike the three names above, this one is posted by the screen, not acted on by it.
const QString focusSearchField = QStringLiteral("com.larkspan.focusSearch");

} // namespace

DomainsListView::DomainsListView(QWidget *parent)
    : QWidget(parent),
      m_zonesViewModel(std::make_shared<ZonesViewModel>()),
      m_authViewModel(std::make_shared<AuthViewModel>()),
      m_selection(std::make_shared<ZoneSelectionModel>()),
      m_accountViewModel(std::make_shared<AccountViewModel>())
{
    setObjectName(QStringLiteral("domainsList"));
    // The sheets share these very models, so what a sheet changes in them is seen by the screen
    // and its pages.
    m_sheets = new MainScreenSheets(this, m_zonesViewModel, m_selection, m_authViewModel, m_accountViewModel);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    outer->addWidget(m_splitter);

    auto *sidebar = new VisualEffectSidebar;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setMinimumWidth(200);
    sidebar->setMaximumWidth(260);
    auto *sidebarColumn = new QVBoxLayout(sidebar);
    sidebarColumn->setContentsMargins(0, 0, 0, 0);
    sidebarColumn->setSpacing(0);
    m_navList = new SidebarNavList;
    sidebarColumn->addWidget(m_navList, 1);
    m_footer = new SidebarAccountFooter;
    sidebarColumn->addWidget(m_footer);
    m_splitter->addWidget(sidebar);

    m_detail = new SectionDetailView;
    m_splitter->addWidget(m_detail);
    // Extra window width goes to the detail side; the sidebar keeps its own, between its 200 and
    // 260 limits.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({220, 780});

    // Along the content only: the sidebar's foot (Settings, Logout) stays in view and in reach of Tab.
    StatusBarView::overlay(StatusBarService::shared(), this, m_detail);

    // Selected before the signal is connected, so the starting page is built once, by showDetail()
    // at the end of the constructor.
    m_navList->setSelectedItem(m_selectedSidebarItem);
    connect(m_navList, &SidebarNavList::selectionChanged, this,
            [this](std::optional<SidebarItem> item) { setSelectedSidebarItem(item); });
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, &DomainsListView::onNotification);
    connect(m_zonesViewModel.get(), &ZonesViewModel::errorMessageChanged, this, &DomainsListView::onZonesError);
    // The selection is told of each new list of zones, whichever load brought it.
    connect(m_zonesViewModel.get(), &ZonesViewModel::zonesChanged, this,
            [this] { m_selection->noteShownZones(m_zonesViewModel->zones()); });
    // Only signing in starts anything here; the change to signed out is ignored.
    connect(m_authViewModel.get(), &AuthViewModel::isAuthenticatedChanged, this, [this](bool authenticated) {
        if (authenticated)
            bootstrapSessionFromKeychain(false);
    });
    // The move is only noted here. onAccountsLoaded() acts on it once the load has finished, and
    // selectAccount() clears it because it does that work itself.
    connect(m_accountViewModel.get(), &AccountViewModel::selectedAccountChanged, this,
            [this] { m_selectionMovedByLoad = true; });
    connect(m_accountViewModel.get(), &AccountViewModel::loadFinished, this, &DomainsListView::onAccountsLoaded);
    connect(m_footer, &SidebarAccountFooter::accountChosen, this, &DomainsListView::selectAccount);
    connect(m_footer, &SidebarAccountFooter::settingsRequested, this, &DomainsListView::openSettings);
    connect(m_footer, &SidebarAccountFooter::logoutRequested, this, &DomainsListView::logout);
    // The token may have been replaced while the settings were open, so the zones are read again
    // whatever page is shown.
    connect(m_sheets, &MainScreenSheets::settingsClosed, this, [this] {
        bootstrapSessionFromKeychain(true);
        emit settingsClosed();
    });
    connect(m_sheets, &MainScreenSheets::zoneAdded, this, &DomainsListView::zoneAdded);
    connect(m_sheets, &MainScreenSheets::zonesImported, this, &DomainsListView::zonesImported);
    connect(m_sheets, &MainScreenSheets::zonesExported, this, &DomainsListView::zonesExported);
    connect(m_sheets, &MainScreenSheets::bulkDeleteConfirmed, this, &DomainsListView::bulkDeleteZones);
    // A bulk deletion's wait for the request budget is told in a toast whose countdown moves every second.
    m_bulkDeleteWaitTick = new WaitCountdown(this, [this] { refreshBulkDeleteWait(); });
    connect(m_selection.get(), &ZoneSelectionModel::bulkDeleteWaitChanged, this, &DomainsListView::refreshBulkDeleteWait);
    refreshFooter();
    showDetail();
}

DomainsListView::~DomainsListView()
{
    // A bulk deletion sends nothing more once the main screen is gone; it still reports what it did.
    m_selection->disconnect(this);
    // The disconnect above comes first: stopping may signal a change of the wait, which would
    // otherwise call into a screen being destroyed.
    m_selection->stopBulkDelete();
}

// An empty token counts as no token, so callers need to test only the optional.
std::optional<QString> DomainsListView::cachedToken() const
{
    auto token = KeychainService::cachedToken();
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

// Without a selected account this is empty, and the loads and pages are handed that as it is.
std::optional<QString> DomainsListView::selectedAccountId() const
{
    const auto &selected = m_accountViewModel->selectedAccount();
    return selected ? std::optional(selected->id) : std::nullopt;
}

std::optional<User> DomainsListView::user() const
{
    return m_accountViewModel->user();
}

QList<Account> DomainsListView::accounts() const
{
    return m_accountViewModel->accounts();
}

std::optional<Account> DomainsListView::selectedAccount() const
{
    return m_accountViewModel->selectedAccount();
}

// A widget gets a show event each time it appears again; the start-up work below runs only for the
// first.
void DomainsListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The keyboard starts in the page, so that the first Tab goes on in it.
    if (QWidget *focus = window()->focusWidget(); !focus || focus == window())
        focusEntry(m_detail->shownWidget());
    bootstrapSessionFromKeychain(false);
}

// ---- Start-up and accounts --------------------------------------------------------------------

QCoro::Task<> DomainsListView::bootstrapSessionFromKeychain(bool reloadZonesAfter)
{
    // The screen may be deleted while the coroutine is suspended, so it is watched through a
    // guarded pointer and no member is touched after the wait before that is tested.
    QPointer<DomainsListView> self(this);
    try {
        // A failure is not reported from here: the steps below go by the token that is cached
        // afterwards, and without one they stop.
        co_await KeychainService::bootstrapIfNeeded();
    } catch (...) {
    }
    if (!self || KeychainService::waitsEnded())
        co_return;
    // The signed-in state is brought in line with the keychain first, because the next test reads
    // it.
    m_authViewModel->reconcileAuthenticationFromKeychain();
    const auto token = cachedToken();
    if (!m_authViewModel->isAuthenticated() || !token)
        co_return;
    // A token saved in the settings may not be the one the cached zones were read with.
    ZonesCacheService::shared().clearIfNotOwnedBy(*token);
    // This load and the zones load below are both started without waiting for each other. The
    // zones are therefore asked for with the account selected at this moment; if the accounts then
    // move the selection, onAccountsLoaded() reloads them.
    loadUserAndAccounts(*token);
    // Zones are fetched only when a reload was asked for or the sites page is showing; choosing
    // that page later loads them anyway. The page number and search stay as they are. The last
    // argument is the request negated, in the same way as reloadZones() negates forceRefresh.
    if (reloadZonesAfter || m_selectedSidebarItem == SidebarItem::sites)
        m_zonesViewModel->loadZones(*token, selectedAccountId(), m_zonesViewModel->currentPage(), shownSearch(),
                                    !reloadZonesAfter);
}

void DomainsListView::loadUserAndAccounts(const QString &token)
{
    m_accountViewModel->loadUserAndAccounts(token);
}

// Runs at the end of a load of the user and accounts. The footer and dashboard are refreshed each
// time, but zones and account pages only if the load moved the selection, which spares them a
// second request when nothing changed.
void DomainsListView::onAccountsLoaded()
{
    // Reads the flag and resets it in one step, so one move leads to one reload.
    const bool selectionChanged = std::exchange(m_selectionMovedByLoad, false);
    refreshFooter();
    emit accountsChanged();
    if (auto *dashboard = dashboardView())
        dashboard->setAccountContext(user(), accounts(), selectedAccount());
    // On another page nothing is loaded now: setSelectedSidebarItem() loads the zones when the
    // sites page is chosen.
    if (selectionChanged && m_selectedSidebarItem == SidebarItem::sites && cachedToken())
        reloadZones(1, false);
    if (selectionChanged)
        passAccountToSection();
}

// Finds the shown page by its type and hands it the current token and account; a page of another
// type is left as it is. A new page that follows the account needs a branch here as well as its
// case in makeDetail().
void DomainsListView::passAccountToSection()
{
    // Account screens opened before the accounts arrived (or before a switch) follow the selection.
    QWidget *shown = m_detail->shownWidget();
    if (auto *kv = qobject_cast<KVView *>(shown))
        kv->setAccount(cachedToken(), selectedAccountId());
    else if (auto *tunnels = qobject_cast<TunnelsView *>(shown))
        tunnels->setContext(cachedToken(), selectedAccountId());
    else if (auto *r2 = qobject_cast<R2View *>(shown))
        r2->setAccount(cachedToken(), selectedAccountId());
    else if (auto *workers = qobject_cast<WorkersView *>(shown))
        workers->setAccountContext(cachedToken(), selectedAccountId());
    else if (auto *pages = qobject_cast<PagesView *>(shown))
        pages->setAccount(cachedToken(), selectedAccountId());
}

// Has the same branches as passAccountToSection(), but asks the page to read its data again under
// the account it already has.
void DomainsListView::reloadShownSection()
{
    QWidget *shown = m_detail->shownWidget();
    if (auto *kv = qobject_cast<KVView *>(shown))
        kv->reload();
    else if (auto *tunnels = qobject_cast<TunnelsView *>(shown))
        tunnels->reload();
    else if (auto *r2 = qobject_cast<R2View *>(shown))
        r2->reload();
    else if (auto *workers = qobject_cast<WorkersView *>(shown))
        workers->reload();
    else if (auto *pages = qobject_cast<PagesView *>(shown))
        pages->reload();
}

// The user's own choice in the footer, as opposed to a selection moved by a load.
void DomainsListView::selectAccount(const std::optional<Account> &account)
{
    m_accountViewModel->setSelectedAccount(account);
    // Setting the account may have raised the flag through selectedAccountChanged. The reload is
    // done below, so a flag left standing would make the next finished load repeat it.
    m_selectionMovedByLoad = false;
    refreshFooter();
    emit accountsChanged();
    if (auto *dashboard = dashboardView())
        dashboard->setAccountContext(user(), accounts(), selectedAccount());
    // One reload for the new account, whatever section is shown; an older answer is dropped.
    reloadZones(1, false);
    passAccountToSection();
}

// Does nothing while there is no token. The current search goes along, so a reload does not widen
// a filtered list.
void DomainsListView::reloadZones(int page, bool forceRefresh)
{
    const auto token = cachedToken();
    if (!token)
        return;
    m_zonesViewModel->loadZones(*token, selectedAccountId(), page, shownSearch(), !forceRefresh);
}

std::optional<QString> DomainsListView::shownSearch() const
{
    // The search field keeps its text across reloads; the list under it stays filtered by it.
    return m_searchText.isEmpty() ? std::nullopt : std::optional<QString>(m_searchText);
}

// ---- Sidebar and detail -----------------------------------------------------------------------

void DomainsListView::setSelectedSidebarItem(std::optional<SidebarItem> item)
{
    // Also ends the echo: the member is set before the sidebar list is updated, so a
    // selectionChanged sent back by that update finds the same item and stops here.
    if (item == m_selectedSidebarItem)
        return;
    m_selectedSidebarItem = item;
    m_navList->setSelectedItem(item);
    showDetail();
    emit selectedSidebarItemChanged();
    // Comes after showDetail(), so the sites page already exists when the load starts.
    if (item == SidebarItem::sites && cachedToken())
        reloadZones(1, false);
}

// Works for each page type that has an accountPickerRequested signal, and opens the footer's
// account menu for it. Returning the page lets makeDetail() create, connect and return it in one
// expression.
template <typename Screen>
QWidget *DomainsListView::offerAccountPicker(Screen *screen)
{
    connect(screen, &Screen::accountPickerRequested, m_footer, &SidebarAccountFooter::showAccountMenu);
    return screen;
}

// Creates a new page on each call, so what should outlast a change of page has to be kept in this
// class. The sites case differs from the others: it installs its page itself and returns null.
QWidget *DomainsListView::makeDetail(SidebarItem item)
{
    // These are the values at creation. Pages that follow a later change of account get it through
    // passAccountToSection().
    const auto token = cachedToken();
    const auto accountId = selectedAccountId();
    switch (item) {
    case SidebarItem::dashboard: {
        auto *dashboard = new DashboardView;
        dashboard->setAccountContext(user(), accounts(), selectedAccount());
        connect(dashboard, &DashboardView::userAndAccountsNeeded, this,
                [this](const QString &token) { loadUserAndAccounts(token); });
        return dashboard;
    }
    case SidebarItem::sites: {
        // The sites page gets functions for the token and account, so it reads the current values
        // whenever it needs them. The view mode and search text are passed in from members and
        // written back by the two connections below, which is how they survive leaving the page
        // and returning.
        auto *sites = new SitesView(
            m_zonesViewModel, m_selection, [this] { return cachedToken(); }, [this] { return selectedAccountId(); },
            m_viewMode, m_searchText);
        connect(sites, &SitesView::viewModeChanged, this, [this](ListGridMode mode) { m_viewMode = mode; });
        connect(sites, &SitesView::searchTextChanged, this, [this](const QString &text) { m_searchText = text; });
        connect(sites, &SitesView::reloadRequested, this, &DomainsListView::reloadZones);
        connect(sites, &SitesView::refreshAccountsRequested, this, [this] {
            if (const auto token = cachedToken())
                loadUserAndAccounts(*token);
        });
        connect(sites, &SitesView::openZoneRequested, this, &DomainsListView::openZone);
        connect(sites, &SitesView::importZonesRequested, this, &DomainsListView::openImportZones);
        connect(sites, &SitesView::addZoneRequested, this, &DomainsListView::openAddZone);
        connect(sites, &SitesView::bulkDNSUpdateRequested, this, &DomainsListView::openBulkDNSUpdate);
        connect(sites, &SitesView::bulkDNSUpdateRecordsRequested, this, &DomainsListView::openBulkDNSUpdateRecords);
        connect(sites, &SitesView::bulkDNSDeleteRequested, this, &DomainsListView::openBulkDNSDelete);
        connect(sites, &SitesView::exportZonesRequested, this, &DomainsListView::openExportZones);
        connect(sites, &SitesView::deleteZonesRequested, this, &DomainsListView::showBulkDeleteConfirmation);
        m_detail->showSites(sites);
        // Null tells showDetail() that the page is already in place.
        return nullptr;
    }
    case SidebarItem::subDomains:
        return new SubDomainsView(token, accountId);
    case SidebarItem::automation:
        return new AutomationView;
    case SidebarItem::kv:
        return offerAccountPicker(new KVView(token, accountId));
    case SidebarItem::r2:
        return offerAccountPicker(new R2View(token, accountId));
    case SidebarItem::tunnels:
        return offerAccountPicker(new TunnelsView(token, accountId));
    case SidebarItem::workers:
        return offerAccountPicker(new WorkersView(token, accountId));
    case SidebarItem::pages:
        return offerAccountPicker(new PagesView(token, accountId));
    case SidebarItem::history:
        return new HistoryView;
    }
    // Reached only by a value outside the listed cases; it gives an empty page instead of running
    // off the end.
    return new QWidget;
}

// No selected item clears the detail side, a returned page is shown, and null from makeDetail()
// leaves what it has just installed.
void DomainsListView::showDetail()
{
    if (!m_selectedSidebarItem)
        m_detail->showScreen(nullptr);
    else if (QWidget *screen = makeDetail(*m_selectedSidebarItem))
        m_detail->showScreen(screen);
}

QWidget *DomainsListView::detailWidget() const
{
    return m_detail->shownWidget();
}

SitesView *DomainsListView::sitesView() const
{
    return m_detail->sitesView();
}

BulkDeleteConfirmationView *DomainsListView::bulkDeleteSheet() const
{
    return m_sheets->bulkDeleteSheet();
}

QString DomainsListView::deleteConfirmationText() const
{
    return m_sheets->deleteConfirmationText();
}

QMessageBox *DomainsListView::errorAlert() const
{
    return m_errorAlert.data();
}

// Null unless the dashboard is the current page, so callers test it before use.
DashboardView *DomainsListView::dashboardView() const
{
    return qobject_cast<DashboardView *>(m_detail->screen());
}

void DomainsListView::openZone(const Zone &zone)
{
    // A zone's screen is stacked on the sites page, so without that stack there is nothing to open
    // it on.
    if (!m_detail->hasSitesStack())
        return;
    auto *screen = new ManageDomainView(zone);
    // Dismissal pops only while this very screen is on top. A late or repeated request would
    // otherwise take down whatever is showing by then.
    QPointer<ManageDomainView> guard(screen);
    connect(screen, &ManageDomainView::dismissRequested, this, [this, guard] {
        if (guard && m_detail->hasSitesStack() && m_detail->shownWidget() == guard)
            popZone();
    });
    connect(screen, &ManageDomainView::zoneDeleted, this, [this](const QString &zoneId) {
        // The deleted zone must not stay in the list, where it could be opened again; the rest of the
        // selection stays.
        ZonesCacheService::shared().clearCache();
        m_selection->deselect(zoneId);
        reloadZones(1, false);
    });
    m_detail->push(screen);
}

void DomainsListView::popZone()
{
    m_detail->popToSites();
}

void DomainsListView::refreshFooter()
{
    m_footer->setAccounts(user(), selectedAccount(), accounts());
}

void DomainsListView::openSettings()
{
    m_sheets->openSettings();
}

void DomainsListView::logout()
{
    // The cached zones belong to the token being removed.
    ZonesCacheService::shared().clearCache();
    // Loads still under way were started with the old token, so they are cancelled before it is
    // deleted.
    m_zonesViewModel->cancelPendingLoads();
    m_authViewModel->deleteToken();
}

// ---- Shortcuts --------------------------------------------------------------------------------

void DomainsListView::onNotification(const QString &name)
{
    // Page shortcuts are looked up first, then the other names are compared one by one. A name
    // that matches none is ignored, which includes the focus request this method posts itself.
    if (const auto page = std::find_if(shortcutNavPages().cbegin(), shortcutNavPages().cend(),
                                              [&](const auto &p) { return p.first == name; });
               page != shortcutNavPages().cend()) {
        openByKeys(page->second);
    } else if (name == shortcutRefresh) {
        const auto token = cachedToken();
        if (!token)
            return;
        // Without this the reload could be answered from the zones already cached.
        ZonesCacheService::shared().clearCache();
        reloadZones(1, true);
        loadUserAndAccounts(*token);
        // The zones and accounts are covered above; this reaches the pages that load data of their
        // own.
        reloadShownSection();
    } else if (name == shortcutSearch) {
        // The order matters: choosing the sites page makes sure it exists, popping removes a zone
        // opened on top of it, and only then is the search field there to take the focus.
        setSelectedSidebarItem(SidebarItem::sites);
        popZone();
        NotificationCenter::shared().post(focusSearchField);
    } else if (name == shortcutCopyZoneID) {
        copyZoneId();
    }
}

// Choosing the page already shown builds nothing new, but the focus still moves into it.
void DomainsListView::openByKeys(SidebarItem item)
{
    setSelectedSidebarItem(item);
    // The page opened by its keys takes them, wherever they were (the sidebar, the menu bar): the next Tab
    // goes on in it.
    if (QWidget *page = m_detail->shownWidget(); page && page->isVisible())
        focusEntry(page);
}

// Copies a single ID. A selected zone goes before the list, and with several selected it is the
// first in the container's own order; with none selected it is the first zone loaded. With no
// zones at all the clipboard is left alone and no toast is shown.
void DomainsListView::copyZoneId()
{
    QString id;
    if (!m_selection->selectedZones().isEmpty())
        id = *m_selection->selectedZones().constBegin();
    else if (!m_zonesViewModel->zones().isEmpty())
        id = m_zonesViewModel->zones().first().id;
    if (id.isEmpty())
        return;
    QApplication::clipboard()->setText(id);
    StatusBarService::shared().show(QStringLiteral("Zone ID copied to clipboard"), StatusBarType::success, 4.0);
}

// ---- Errors -----------------------------------------------------------------------------------

void DomainsListView::onZonesError()
{
    const auto message = m_zonesViewModel->errorMessage();
    // No message means the error was cleared, so an alert still open for it is closed too.
    if (!message) {
        if (m_errorAlert)
            m_errorAlert->close();
        return;
    }
    // A deletion's error lists each zone that failed under its summary, one line each.
    if (m_errorAlert) {
        // The same error reported again keeps the open alert instead of making it close and
        // reappear.
        if (m_errorAlert->property("errorText").toString() == *message)
            return;
        // Replaced by the newer error: its closing clears nothing.
        m_errorAlert->disconnect(this);
        m_errorAlert->close();
    }
    const SplitOutcomes split = splitOutcomes(*message);
    QMessageBox *alert = outcomeBox(this, QMessageBox::Warning, QStringLiteral("Error"), split.summary, {}, split.lines);
    alert->setObjectName(QStringLiteral("errorAlert"));
    // The full text is kept on the box because the box itself shows it split into a summary and
    // lines, which could not be compared with a new message.
    alert->setProperty("errorText", *message);
    // Closing the alert clears the error in the model as well, so the two do not drift apart.
    connect(alert, &QMessageBox::finished, this, [this] { m_zonesViewModel->setErrorMessage(std::nullopt); });
    m_errorAlert = alert;
    // Opens without blocking, so this slot returns while the alert is still on screen.
    alert->open();
}

// ---- Bulk zone deletion -----------------------------------------------------------------------

void DomainsListView::showBulkDeleteConfirmation()
{
    m_sheets->showBulkDeleteConfirmation();
}

void DomainsListView::bulkDeleteZones()
{
    // The token is read when the deletion is confirmed, not when the confirmation was opened.
    const auto token = cachedToken();
    if (!token)
        return;
    runBulkDelete(*token);
}

// The token is taken by value because the caller's copy is gone once this coroutine first
// suspends; a reference would then dangle.
QCoro::Task<> DomainsListView::runBulkDelete(QString token)
{
    QPointer<DomainsListView> self(this);
    // Held here so that both models outlive the screen if it is closed during the run.
    std::shared_ptr<ZoneSelectionModel> selection = m_selection;
    std::shared_ptr<ZonesViewModel> zones = m_zonesViewModel;
    ZoneSelectionModel::BulkDeleteResult result;
    try {
        result = co_await selection->bulkDeleteZones(token);
    } catch (...) {
    }
    // Done before the test for the screen, because deleted zones make the cache stale whether or
    // not anyone is still looking at it.
    ZonesCacheService::shared().clearCache();
    const QString message = ZoneSelectionModel::resultMessage(result);
    // Zones that were never sent count as well: with none failed and 2 not sent, the run is still
    // incomplete.
    const bool complete = result.failed == 0 && result.notSent == 0;
    if (complete)
        StatusBarService::shared().showResult(message, StatusBarType::success);
    else // it names each zone that failed, with its cause
        StatusBarService::shared().showFailureList(message);
    // The outcome has been told in the status bar by now; what follows needs the screen.
    if (!self)
        co_return;
    reloadZones(1, false);
    if (complete)
        zones->setErrorMessage(std::nullopt);
    else
        zones->setErrorMessage(message);
}

// Called both when the selection signals a change of the wait and on each tick of the countdown,
// so it must be harmless to repeat.
void DomainsListView::refreshBulkDeleteWait()
{
    const auto until = m_selection->bulkDeleteWaitUntil();
    if (!until || !m_selection->isBulkDeleting()) {
        // The toast leaves on its own a moment later, unless the run's result replaced it already.
        m_bulkDeleteWaitTick->follow(false);
        // Forgotten so that a later wait shows its toast even if it begins with the same text.
        m_bulkDeleteWaitText.clear();
        return;
    }
    const QString text = rateLimitWaitingText(secondsUntil(*until));
    // The toast is sent again only when its wording changes. It lasts 2 seconds against a tick of
    // one, so a text that changes with each tick is replaced before it runs out.
    if (text != m_bulkDeleteWaitText) {
        m_bulkDeleteWaitText = text;
        StatusBarService::shared().show(text, StatusBarType::info, 2.0);
    }
    m_bulkDeleteWaitTick->follow(true);
}

// ---- Sheets -----------------------------------------------------------------------------------

void DomainsListView::openAddZone() { m_sheets->openAddZone(); }
// These openers receive the requests of the sites page and pass them to the sheets. What a sheet
// achieved comes back through its signals to zoneAdded(), zonesImported() and zonesExported()
// below.
void DomainsListView::openImportZones() { m_sheets->openImportZones(); }
void DomainsListView::openExportZones() { m_sheets->openExportZones(); }
void DomainsListView::openBulkDNSUpdate() { m_sheets->openBulkDNSUpdate(); }
void DomainsListView::openBulkDNSUpdateRecords() { m_sheets->openBulkDNSUpdateRecords(); }
void DomainsListView::openBulkDNSDelete() { m_sheets->openBulkDNSDelete(); }

void DomainsListView::zoneAdded()
{
    // The reload below is not a forced one, so the old list has to leave the cache first or the
    // new zone could be missing from the answer.
    ZonesCacheService::shared().clearCache();
    reloadZones(1, false);
}

void DomainsListView::zonesImported()
{
    // As after adding a zone, the cached list no longer matches the account.
    ZonesCacheService::shared().clearCache();
    reloadZones(1, false);
}

void DomainsListView::zonesExported()
{
    // An export leaves the zones as they were, so the cache is kept and only the selection is
    // dropped.
    m_selection->clear();
    reloadZones(1, false);
}
