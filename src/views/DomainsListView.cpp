/*
 * Holds the signed-in main window together: a sidebar with an account footer on the left and, on
 * the right, one detail page that is built anew for each chosen section. The API token comes from
 * the keychain cache each time it is needed, and the zones, accounts and selection live in shared
 * view models that the pages and sheets read. Control starts at the first show event, which
 * unlocks the keychain cache, checks the sign-in and starts the loads. After that, sidebar
 * choices, posted shortcuts, the account menu and closing sheets mostly lead back to reloadZones.
 */
#include "views/DomainsListView.h"

#include "views/AddZoneView.h"
#include "views/BulkDNSDeleteView.h"
#include "views/BulkDNSUpdateRecordsView.h"
#include "views/BulkDNSUpdateView.h"
#include "views/ExportZonesView.h"
#include "views/ImportZonesView.h"

#include "config/DesignSystem.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/NotificationCenter.h"
#include "platform/Symbols.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "services/ZonesCacheService.h"
#include "viewmodels/AccountViewModel.h"
#include "viewmodels/AuthViewModel.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "viewmodels/ZonesViewModel.h"
#include "views/BulkDeleteConfirmationView.h"
#include "views/DashboardView.h"
#include "views/HistoryView.h"
#include "views/SettingsView.h"
#include "views/SidebarNavList.h"
#include "views/SitesView.h"
#include "views/components/BrandIconView.h"
#include "views/components/KitLabel.h"
#include "views/components/StatusBarView.h"
#include "views/components/VisualEffectSidebar.h"
#include "views/placeholders/AutomationView.h"
#include "views/placeholders/KVView.h"
#include "views/placeholders/PagesView.h"
#include "views/placeholders/R2View.h"
#include "views/subdomains/SubDomainsView.h"
#include "views/placeholders/TunnelsView.h"
#include "views/placeholders/WorkersView.h"
#include "views/zone/ManageDomainView.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// These names must match the posted ones exactly, because onNotification compares whole strings.
// The last is the odd one out: this view sends it, after bringing the Sites list to the front, and
// does not handle it.
const QString shortcutNavDashboard = QStringLiteral("com.larkspan.shortcut.nav.dashboard");
const QString shortcutNavSites = QStringLiteral("com.larkspan.shortcut.nav.sites");
const QString shortcutNavSubdomain = QStringLiteral("com.larkspan.shortcut.nav.subdomain");
const QString shortcutNavHistory = QStringLiteral("com.larkspan.shortcut.nav.history");
const QString shortcutRefresh = QStringLiteral("com.larkspan.shortcut.refresh");
const QString shortcutSearch = QStringLiteral("com.larkspan.shortcut.search");
const QString shortcutCopyZoneID = QStringLiteral("com.larkspan.shortcut.copyZoneID");
const QString focusSearchField = QStringLiteral("com.larkspan.focusSearch");

// The footer's round avatar with the initials.
class InitialsAvatar : public QWidget
{
public:
    explicit InitialsAvatar(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(30, 30); }
    void setInitials(const QString &initials)
    {
        // Setting the text alone would leave the old picture on screen; update() schedules the
        // repaint that shows it.
        m_initials = initials;
        update();
    }
    QString initials() const { return m_initials; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = DesignSystem::Brand::accent();
        p.setPen(Qt::NoPen);
        p.setBrush(DesignSystem::withOpacity(accent, 0.25));
        // The half-pixel inset on each side keeps the antialiased edge of the circle inside the
        // widget, where it is not clipped.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(accent);
        p.setFont(DesignSystem::systemFont(12, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, m_initials.isEmpty() ? QStringLiteral("?") : m_initials);
    }

private:
    QString m_initials;
};

// A whole-row command of the footer: tinted icon tile, label, empty space.
QPushButton *commandRow(const QString &objectName, const QString &symbol, const QString &label, const QColor &tint,
                        qreal fillOpacity)
{
    // The button has no text or icon of its own. A layout inside it carries the tile and label, so
    // the whole row is one click target.
    auto *button = new QPushButton;
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    auto *tile = new QLabel;
    tile->setFixedSize(22, 22);
    // 44 device pixels at a ratio of 2 give a 22 by 22 tile, and all painting below uses those
    // logical units. The 12-wide symbol starts at 5, which leaves 5 on each side: 5 + 12 + 5 = 22.
    QPixmap tilePixmap(44, 44);
    tilePixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined content, so it must be cleared or the rounded corners would show
    // leftovers.
    tilePixmap.fill(Qt::transparent);
    {
        // The painter lives in its own block so that painting has ended before the pixmap is
        // handed to the label.
        QPainter p(&tilePixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignSystem::withOpacity(tint, fillOpacity));
        p.drawRoundedRect(QRectF(0, 0, 22, 22), 5, 5);
        p.drawPixmap(QRect(5, 5, 12, 12), Symbols::pixmap(symbol, 12, tint, 2));
    }
    tile->setPixmap(tilePixmap);
    row->addWidget(tile);
    auto *text = new KitLabel(label);
    text->setSystemFont(13);
    text->setRole(DesignSystem::Color::primaryLabel);
    row->addWidget(text);
    row->addStretch(1);
    // QPushButton works out its size hint from its own text and icon and ignores a layout placed
    // inside it. The height is therefore set by hand: a 22 tile plus margins of 7 above and below
    // makes 36.
    button->setMinimumHeight(36);
    return button;
}

// Upper-cases the first letter of each space-separated word and lower-cases the rest, so "pro
// PLAN" becomes "Pro Plan". Empty pieces are kept, so doubled spaces survive the split and join.
QString capitalizedWords(const QString &text)
{
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

} // namespace

// The order matters here. The footer must be built before refreshFooter fills its labels, and the
// detail stack must exist before showDetail adds a page to it. No load starts in the constructor;
// that waits for the first show event.
DomainsListView::DomainsListView(QWidget *parent)
    : QWidget(parent),
      m_zonesViewModel(std::make_shared<ZonesViewModel>()),
      m_authViewModel(std::make_shared<AuthViewModel>()),
      m_selection(std::make_shared<ZoneSelectionModel>()),
      m_accountViewModel(std::make_shared<AccountViewModel>())
{
    setObjectName(QStringLiteral("domainsList"));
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
    sidebarColumn->addWidget(buildSidebarFooter());
    m_splitter->addWidget(sidebar);

    m_detail = new QStackedWidget;
    m_detail->setObjectName(QStringLiteral("detail"));
    m_splitter->addWidget(m_detail);
    // With factors 0 and 1, extra window width goes to the detail side, while the sidebar keeps
    // its width within the limits of 200 to 260.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({220, 780});

    StatusBarView::overlay(StatusBarService::shared(), this);

    // The starting item is set before selectionChanged is connected, so this first assignment does
    // not come back as a user choice.
    m_navList->setSelectedItem(m_selectedSidebarItem);
    connect(m_navList, &SidebarNavList::selectionChanged, this,
            [this](std::optional<SidebarItem> item) { setSelectedSidebarItem(item); });
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, &DomainsListView::onNotification);
    connect(m_zonesViewModel.get(), &ZonesViewModel::errorMessageChanged, this, &DomainsListView::onZonesError);
    connect(m_zonesViewModel.get(), &ZonesViewModel::zonesChanged, this,
            [this] { m_selection->noteShownZones(m_zonesViewModel->zones()); });
    connect(m_authViewModel.get(), &AuthViewModel::isAuthenticatedChanged, this, [this](bool authenticated) {
        if (authenticated)
            bootstrapSessionFromKeychain(false);
    });
    // Only notes that the selected account moved. onAccountsLoaded reads the flag when the load
    // ends and then decides whether the zones must be read again; selectAccount clears it because
    // it reloads by itself.
    connect(m_accountViewModel.get(), &AccountViewModel::selectedAccountChanged, this,
            [this] { m_selectionMovedByLoad = true; });
    connect(m_accountViewModel.get(), &AccountViewModel::loadFinished, this, &DomainsListView::onAccountsLoaded);
    refreshFooter();
    showDetail();
}

DomainsListView::~DomainsListView() = default;

// Turns an empty cached token into no token, so callers need just one test before they start a
// request.
std::optional<QString> DomainsListView::cachedToken() const
{
    auto token = KeychainService::cachedToken();
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

// No value means that no single account is chosen, which is also what the "All Accounts" menu
// entry sets.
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

void DomainsListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, for example after being hidden. The flag limits this
    // start-up to the first time.
    if (m_started)
        return;
    m_started = true;
    bootstrapSessionFromKeychain(false);
}

// ---- Start-up and accounts --------------------------------------------------------------------

QCoro::Task<> DomainsListView::bootstrapSessionFromKeychain(bool reloadZonesAfter)
{
    // The view may be destroyed while the keychain call is pending, so after the wait this guarded
    // pointer is tested before any member is touched.
    QPointer<DomainsListView> self(this);
    try {
        // A failed bootstrap is not fatal. The steps below go on with whatever the cache holds and
        // stop if that gives no sign-in or no token.
        co_await KeychainService::bootstrapIfNeeded();
    } catch (...) {
    }
    if (!self)
        co_return;
    // This must follow the wait above, since the sign-in state is derived from the keychain that
    // has just been read.
    m_authViewModel->reconcileAuthenticationFromKeychain();
    const auto token = cachedToken();
    if (!m_authViewModel->isAuthenticated() || !token)
        co_return;
    // A token saved in the settings may not be the one the cached zones were read with.
    ZonesCacheService::shared().clearIfNotOwnedBy(*token);
    // The account load and the zone load are both started here without waiting for either. The
    // zones are asked for with the account selected now; if the account load then moves the
    // selection, onAccountsLoaded reads them again.
    loadUserAndAccounts(*token);
    // With reloadZonesAfter set, the zones are loaded in any section and the last argument is
    // false, the same value that reloadZones passes for a forced refresh. Without it, they are
    // loaded only while Sites is showing. Either way the current page number is kept.
    if (reloadZonesAfter || m_selectedSidebarItem == SidebarItem::sites)
        m_zonesViewModel->loadZones(*token, selectedAccountId(), m_zonesViewModel->currentPage(), std::nullopt,
                                    !reloadZonesAfter);
}

void DomainsListView::loadUserAndAccounts(const QString &token)
{
    m_accountViewModel->loadUserAndAccounts(token);
}

void DomainsListView::onAccountsLoaded()
{
    // Reads the flag and resets it in one step, so one change of account causes at most one reload
    // here.
    const bool selectionChanged = std::exchange(m_selectionMovedByLoad, false);
    refreshFooter();
    emit accountsChanged();
    // The dashboard keeps the account details it was last given, so one that is on screen has to
    // be handed the new ones. If another section is showing, there is nothing to update, and
    // makeDetail passes them in when the dashboard is next built.
    if (auto *dashboard = dashboardView())
        dashboard->setAccountContext(user(), accounts(), selectedAccount());
    // Other sections need no reload now, because entering Sites later starts its own.
    if (selectionChanged && m_selectedSidebarItem == SidebarItem::sites && cachedToken())
        reloadZones(1, false);
}

void DomainsListView::selectAccount(const std::optional<Account> &account)
{
    m_accountViewModel->setSelectedAccount(account);
    // Setting the account can raise selectedAccountChanged, which sets this flag. It is cleared
    // straight away, otherwise the next finished account load would take the user's own choice for
    // a moved selection and reload the zones a second time.
    m_selectionMovedByLoad = false;
    refreshFooter();
    emit accountsChanged();
    if (auto *dashboard = dashboardView())
        dashboard->setAccountContext(user(), accounts(), selectedAccount());
    // One reload for the new account, whatever section is shown; an older answer is dropped.
    reloadZones(1, false);
}

// The common way to read a page of zones. Without a token it does nothing and leaves the list as
// it is. The flag is inverted on the way: forceRefresh true reaches loadZones as false in its last
// argument.
void DomainsListView::reloadZones(int page, bool forceRefresh)
{
    const auto token = cachedToken();
    if (!token)
        return;
    m_zonesViewModel->loadZones(*token, selectedAccountId(), page, std::nullopt, !forceRefresh);
}

// ---- Sidebar and detail -----------------------------------------------------------------------

void DomainsListView::setSelectedSidebarItem(std::optional<SidebarItem> item)
{
    // Besides skipping needless work, this stops an echo. The member is updated before the sidebar
    // list is told, so if the list reports the same item back, the call ends here.
    if (item == m_selectedSidebarItem)
        return;
    m_selectedSidebarItem = item;
    m_navList->setSelectedItem(item);
    // The new page is in place before the signal goes out and before any reload starts, so
    // listeners and the incoming zones meet the section that was chosen.
    showDetail();
    emit selectedSidebarItemChanged();
    if (item == SidebarItem::sites && cachedToken())
        reloadZones(1, false);
}

QWidget *DomainsListView::makeDetail(SidebarItem item)
{
    // Most pages that need the token and account get these values as they are now and keep them
    // for their lifetime. SitesView gets functions instead, so it reads the current values
    // whenever it asks.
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
        // Sites is a stack of its own: the list stays at index 0 and openZone places a zone's
        // screen above it. Going back therefore returns to the same list widget.
        auto *stack = new QStackedWidget;
        stack->setObjectName(QStringLiteral("sitesStack"));
        auto *sites = new SitesView(
            m_zonesViewModel, m_selection, [this] { return cachedToken(); }, [this] { return selectedAccountId(); },
            m_viewMode, m_searchText);
        // The list is destroyed when another section is chosen, so its view mode and search text
        // are copied here and given to the next SitesView.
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
        stack->addWidget(sites);
        m_sitesStack = stack;
        m_sitesView = sites;
        return stack;
    }
    case SidebarItem::subDomains:
        return new SubDomainsView(token, accountId);
    case SidebarItem::automation:
        return new AutomationView;
    case SidebarItem::kv:
        return new KVView(token, accountId);
    case SidebarItem::r2:
        return new R2View(token, accountId);
    case SidebarItem::tunnels:
        return new TunnelsView(token, accountId);
    case SidebarItem::workers:
        return new WorkersView(token, accountId);
    case SidebarItem::pages:
        return new PagesView(token, accountId);
    case SidebarItem::history:
        return new HistoryView;
    }
    // Reached only by a value outside the cases above. An empty page keeps the result non-null,
    // which showDetail relies on.
    return new QWidget;
}

void DomainsListView::showDetail()
{
    // removeWidget only takes the page out of the stack, so it must be deleted separately. The
    // deletion is deferred because the change of section may have been triggered from within that
    // page.
    if (m_current) {
        m_detail->removeWidget(m_current);
        m_current->deleteLater();
    }
    QWidget *next = nullptr;
    if (m_selectedSidebarItem) {
        next = makeDetail(*m_selectedSidebarItem);
    } else {
        // With nothing selected in the sidebar, a hint takes the place of a section page.
        next = new QWidget;
        next->setObjectName(QStringLiteral("noSelection"));
        auto *column = new QVBoxLayout(next);
        column->addStretch(1);
        column->setSpacing(16);
        column->addWidget(new BrandIconView(56, 14), 0, Qt::AlignHCenter);
        auto *text = new KitLabel(QStringLiteral("Select an item from the sidebar"));
        text->setPreferenceFont(14);
        text->setRole(DesignSystem::Color::secondaryLabel);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        column->addStretch(1);
    }
    m_current = next;
    m_detail->addWidget(next);
    m_detail->setCurrentWidget(next);
}

QWidget *DomainsListView::detailWidget() const
{
    // In Sites, this gives what the user actually sees, either the list or an open zone, and not
    // the stack around them.
    if (m_sitesStack && m_current == m_sitesStack)
        return m_sitesStack->currentWidget();
    return m_current;
}

SitesView *DomainsListView::sitesView() const
{
    return m_sitesView.data();
}

BulkDeleteConfirmationView *DomainsListView::bulkDeleteSheet() const
{
    return m_bulkDeleteSheet.data();
}

QMessageBox *DomainsListView::errorAlert() const
{
    return m_errorAlert.data();
}

// Gives null whenever the current page is something else, which is why the callers test the result
// before using it.
DashboardView *DomainsListView::dashboardView() const
{
    return qobject_cast<DashboardView *>(m_current.data());
}

void DomainsListView::openZone(const Zone &zone)
{
    if (!m_sitesStack)
        return;
    // Any zone already open is removed first, so the stack holds the list and at most one zone
    // screen.
    popZone();
    auto *screen = new ManageDomainView(zone);
    QPointer<ManageDomainView> guard(screen);
    connect(screen, &ManageDomainView::dismissRequested, this, [this, guard] {
        // A dismissal counts only while this screen is still the visible one. A late signal from a
        // screen that has been replaced must not close its successor.
        if (guard && m_sitesStack && m_sitesStack->currentWidget() == guard)
            popZone();
    });
    connect(screen, &ManageDomainView::zoneDeleted, this, [this] {
        // The deleted zone must not stay in the list, where it could be opened again.
        ZonesCacheService::shared().clearCache();
        // The selection may contain the deleted zone's id, and later bulk actions would then be
        // sent for a zone that is gone.
        m_selection->clear();
        reloadZones(1, false);
    });
    m_sitesStack->addWidget(screen);
    m_sitesStack->setCurrentWidget(screen);
}

void DomainsListView::popZone()
{
    if (!m_sitesStack)
        return;
    // Takes screens off from the top until only the list at index 0 is left. Deletion is deferred
    // because the call may come from a signal of the screen being removed.
    while (m_sitesStack->count() > 1) {
        QWidget *top = m_sitesStack->widget(m_sitesStack->count() - 1);
        m_sitesStack->removeWidget(top);
        top->deleteLater();
    }
    m_sitesStack->setCurrentIndex(0);
}

// ---- Footer -----------------------------------------------------------------------------------

QString DomainsListView::sidebarDisplayName(const std::optional<User> &user, const std::optional<Account> &selected,
                                            const QList<Account> &accounts)
{
    // The user's details win over account names. A first name alone is enough, but a last name
    // alone is passed over in favour of the username, and the email address is the last choice for
    // a known user.
    if (user) {
        if (user->firstName && user->lastName)
            return *user->firstName + QLatin1Char(' ') + *user->lastName;
        if (user->firstName)
            return *user->firstName;
        if (user->username)
            return *user->username;
        return user->email;
    }
    // Until the user is known, the selected account's name stands in, then the first account's,
    // then a fixed word, so the footer always has a fallback.
    if (selected)
        return selected->name;
    if (!accounts.isEmpty())
        return accounts.first().name;
    return QStringLiteral("Account");
}

// The plan line is the account's type with its words capitalised. It falls back from the selected
// account to the first one, and then to a fixed word.
QString DomainsListView::sidebarPlan(const std::optional<Account> &selected, const QList<Account> &accounts)
{
    if (selected)
        return capitalizedWords(selected->type);
    if (!accounts.isEmpty())
        return capitalizedWords(accounts.first().type);
    return QStringLiteral("Standard");
}

QString DomainsListView::sidebarInitials(const QString &displayName)
{
    // Takes the first letters of the first two words, so "Main Test Account" gives "MT" and
    // "Account" gives "A". Empty pieces are skipped, so extra spaces do not count as words. A
    // blank name gives an empty string, which the avatar draws as a question mark.
    const QStringList pieces = displayName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    QString initials = pieces[0].left(1);
    if (pieces.size() >= 2)
        initials += pieces[1].left(1);
    return initials.toUpper();
}

QWidget *DomainsListView::buildSidebarFooter()
{
    // Creates the widgets once and leaves the name, plan, avatar and menu without content;
    // refreshFooter fills them whenever the account data changes.
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("sidebarFooter"));
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);

    auto *accountRow = new QHBoxLayout;
    accountRow->setContentsMargins(12, 10, 12, 10);
    accountRow->setSpacing(10);
    m_avatar = new InitialsAvatar;
    accountRow->addWidget(m_avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    m_displayName = new KitLabel;
    m_displayName->setObjectName(QStringLiteral("footerName"));
    m_displayName->setSystemFont(12, QFont::DemiBold);
    m_displayName->setRole(DesignSystem::Color::primaryLabel);
    // The sidebar can be as narrow as 200, so long names are elided.
    m_displayName->setElided(true);
    m_plan = new KitLabel;
    m_plan->setObjectName(QStringLiteral("footerPlan"));
    m_plan->setSystemFont(10);
    m_plan->setRole(DesignSystem::Color::secondaryLabel);
    m_plan->setElided(true);
    names->addWidget(m_displayName);
    names->addWidget(m_plan);
    accountRow->addLayout(names, 1);
    m_accountMenu = new QToolButton;
    m_accountMenu->setObjectName(QStringLiteral("accountMenu"));
    m_accountMenu->setAutoRaise(true);
    m_accountMenu->setPopupMode(QToolButton::InstantPopup);
    m_accountMenu->setIcon(Symbols::tinted(QStringLiteral("chevron.up.chevron.down"),
                                           DesignSystem::color(DesignSystem::Color::secondaryLabel), 10));
    // The chevron icon already marks this as a menu, so the style's own arrow is hidden.
    m_accountMenu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_accountMenu->setMenu(new QMenu(m_accountMenu));
    accountRow->addWidget(m_accountMenu);
    column->addLayout(accountRow);

    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain QFrame line is drawn in the palette's WindowText colour, so that is the entry to
    // change for the separator colour.
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::WindowText, DesignSystem::color(DesignSystem::Color::separator));
    line->setPalette(linePalette);
    column->addWidget(line);

    auto *settings = commandRow(QStringLiteral("settingsRow"), QStringLiteral("gearshape.fill"), QStringLiteral("Settings"),
                                DesignSystem::color(DesignSystem::Color::secondaryLabel), 0.25);
    connect(settings, &QPushButton::clicked, this, &DomainsListView::openSettings);
    column->addWidget(settings);
    auto *logoutRow = commandRow(QStringLiteral("logoutRow"), QStringLiteral("rectangle.portrait.and.arrow.right"),
                                 QStringLiteral("Logout"), DesignSystem::color(DesignSystem::Color::red), 0.15);
    connect(logoutRow, &QPushButton::clicked, this, &DomainsListView::logout);
    column->addWidget(logoutRow);
    return footer;
}

void DomainsListView::refreshFooter()
{
    const QList<Account> &accounts = m_accountViewModel->accounts();
    const QString name = sidebarDisplayName(user(), selectedAccount(), accounts);
    m_displayName->setText(name);
    m_plan->setText(sidebarPlan(selectedAccount(), accounts));
    // The cast relies on buildSidebarFooter, which stores an InitialsAvatar in this member.
    static_cast<InitialsAvatar *>(m_avatar)->setInitials(sidebarInitials(name));
    m_accountMenu->setVisible(!accounts.isEmpty());
    QMenu *menu = m_accountMenu->menu();
    // The menu is rebuilt from the current accounts on each refresh, so entries of accounts that
    // are gone disappear. The first entry passes no account and so lifts the restriction to one.
    menu->clear();
    menu->addAction(QStringLiteral("All Accounts"), this, [this] { selectAccount(std::nullopt); });
    for (const Account &account : accounts)
        menu->addAction(account.name, this, [this, account] { selectAccount(account); });
}

void DomainsListView::openSettings()
{
    auto *sheet = new SettingsView(std::nullopt, m_authViewModel, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // Runs however the sheet is closed, since the token may have been changed there. The argument
    // true makes the zones reload in whichever section is showing.
    connect(sheet, &QDialog::finished, this, [this] {
        bootstrapSessionFromKeychain(true);
        emit settingsClosed();
    });
    // open() returns at once, so the work that must follow the sheet sits in the finished handler
    // and not after this line.
    sheet->open();
}

void DomainsListView::logout()
{
    // The cached zones belong to the token being removed.
    ZonesCacheService::shared().clearCache();
    // Loads still under way were started with the old token. They are cancelled before the token
    // goes, so that a late answer does not bring its zones back.
    m_zonesViewModel->cancelPendingLoads();
    m_authViewModel->deleteToken();
}

// ---- Shortcuts --------------------------------------------------------------------------------

void DomainsListView::onNotification(const QString &name)
{
    // Names that match no branch are ignored, including the search-focus name that this view posts
    // itself. The navigation branches use the same setter as the sidebar, so they behave like a
    // click there.
    if (name == shortcutNavDashboard) {
        setSelectedSidebarItem(SidebarItem::dashboard);
    } else if (name == shortcutNavSites) {
        setSelectedSidebarItem(SidebarItem::sites);
    } else if (name == shortcutNavSubdomain) {
        setSelectedSidebarItem(SidebarItem::subDomains);
    } else if (name == shortcutNavHistory) {
        setSelectedSidebarItem(SidebarItem::history);
    } else if (name == shortcutRefresh) {
        const auto token = cachedToken();
        if (!token)
            return;
        // A refresh drops the cached zones and also forces the reload, starting again at page 1.
        // The accounts are loaded as well, which may in turn move the selected account.
        ZonesCacheService::shared().clearCache();
        reloadZones(1, true);
        loadUserAndAccounts(*token);
    } else if (name == shortcutSearch) {
        // The order is essential: Sites must be the current section and its list must be on top
        // before the focus request is posted, because a search field that does not exist yet
        // cannot react to it.
        setSelectedSidebarItem(SidebarItem::sites);
        if (m_sitesStack)
            popZone();
        NotificationCenter::shared().post(focusSearchField);
    } else if (name == shortcutCopyZoneID) {
        copyZoneId();
    }
}

void DomainsListView::copyZoneId()
{
    QString id;
    // A selected zone takes priority over the list. With several selected, the id is the first one
    // the set yields, and a set has no defined order. With none selected, the first zone shown is
    // used; with no zones, the clipboard is left alone.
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
    // A cleared message also takes down an alert that is still open, so the box does not outlast
    // its error.
    if (!message) {
        if (m_errorAlert)
            m_errorAlert->close();
        return;
    }
    if (!m_errorAlert) {
        auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"), *message, QMessageBox::Ok, this);
        alert->setObjectName(QStringLiteral("errorAlert"));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        // Dismissing the alert clears the message in the view model, which keeps the two in step.
        connect(alert, &QMessageBox::finished, this, [this] { m_zonesViewModel->setErrorMessage(std::nullopt); });
        m_errorAlert = alert;
        alert->open();
    } else {
        // A second error reuses the open box with the new text, so alerts do not pile up.
        m_errorAlert->setText(*message);
    }
}

// ---- Bulk zone deletion -----------------------------------------------------------------------

void DomainsListView::showBulkDeleteConfirmation()
{
    // Only one confirmation may be open, and none while a deletion is still running.
    if (m_bulkDeleteSheet || m_selection->isBulkDeleting())
        return;
    m_deleteConfirmationText.clear();
    auto *sheet = new BulkDeleteConfirmationView(
        m_selection->count(), m_selection->requiredConfirmationText(),
        [this] {
            // This starts the deletion and returns at its first wait, so the sheet closes while
            // the zones are still being deleted. The outcome is reported later by runBulkDelete.
            bulkDeleteZones();
            m_deleteConfirmationText.clear();
            if (m_bulkDeleteSheet)
                m_bulkDeleteSheet->accept();
        },
        [this] { m_deleteConfirmationText.clear(); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &BulkDeleteConfirmationView::confirmationTextChanged, this,
            [this](const QString &text) { m_deleteConfirmationText = text; });
    m_bulkDeleteSheet = sheet;
    sheet->open();
}

void DomainsListView::bulkDeleteZones()
{
    const auto token = cachedToken();
    if (!token)
        return;
    runBulkDelete(*token);
}

// The token is taken by value because the coroutine goes on after its caller has returned, when a
// reference to the caller's local would no longer be valid.
QCoro::Task<> DomainsListView::runBulkDelete(QString token)
{
    QPointer<DomainsListView> self(this);
    // These copies keep both models alive across the wait, even if the view and its own pointers
    // are destroyed meanwhile.
    std::shared_ptr<ZoneSelectionModel> selection = m_selection;
    std::shared_ptr<ZonesViewModel> zones = m_zonesViewModel;
    ZoneSelectionModel::BulkDeleteResult result;
    try {
        result = co_await selection->bulkDeleteZones(token);
    } catch (...) {
    }
    // This comes before the test of self on purpose: the cache is shared by the application and
    // must lose the deleted zones even if this view is gone.
    ZonesCacheService::shared().clearCache();
    if (!self)
        co_return;
    reloadZones(1, false);
    const QString message = ZoneSelectionModel::resultMessage(result);
    // A single failure makes the whole run count as an error: with 9 zones deleted and 1 failed,
    // the message goes both to the status bar and, through the zones view model, to the alert.
    if (result.failed > 0) {
        StatusBarService::shared().show(message, StatusBarType::error, 4.0);
        zones->setErrorMessage(message);
    } else {
        StatusBarService::shared().show(message, StatusBarType::success, 4.0);
        zones->setErrorMessage(std::nullopt);
    }
}

// ---- Sheets of later features -----------------------------------------------------------------

namespace {

// Shows a sheet of the Sites screen; `onComplete` of the sheet closes it (once, if it still exists).
template <typename Sheet, typename Make>
void presentSheet(QWidget *presenter, Make make, std::function<void()> after = {})
{
    // The completion callback has to exist before the sheet that receives it, so it captures a
    // shared holder that is filled once make returns. The holder's QPointer becomes null when the
    // sheet is deleted, and a late completion then skips the close. The after step runs before the
    // sheet closes.
    auto holder = std::make_shared<QPointer<Sheet>>();
    Sheet *sheet = make([holder, after] {
        if (after)
            after();
        if (*holder)
            (*holder)->close();
    });
    *holder = sheet;
    // Plain setParent(presenter) would drop the window flag and embed the sheet as a child widget.
    // Passing its own flags back keeps it a dialog.
    sheet->setParent(presenter, sheet->windowFlags());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace

QList<Zone> DomainsListView::zonesForSheets() const
{
    // The page shown, then the selected zones of other pages: a selection spans pages.
    QList<Zone> zones = m_zonesViewModel->zones();
    // Page zones come first in their order, and a selected zone is added only if the page lacks
    // its id. With a page of A and B and a selection of B and C, the result is A, B, C.
    QSet<QString> listed;
    for (const Zone &zone : zones)
        listed.insert(zone.id);
    for (const Zone &zone : m_selection->selectedZoneValues())
        if (!listed.contains(zone.id))
            zones << zone;
    return zones;
}

void DomainsListView::openAddZone()
{
    // "Done" (an active zone) closes the sheet; a zone created and then left pending by closing the
    // sheet is in the account all the same, so either way the list is read again.
    QPointer<DomainsListView> self(this);
    // The flag is shared because both handlers below run long after this function has returned.
    auto created = std::make_shared<bool>(false);
    presentSheet<AddZoneView>(this, [this, created](std::function<void()> done) {
        // A zone belongs to one account: with "All Accounts" it goes to the first the token reaches.
        std::optional<QString> accountId = selectedAccountId();
        if (!accountId && !accounts().isEmpty())
            accountId = accounts().first().id;
        auto *sheet = new AddZoneView(accountId, std::move(done));
        connect(sheet->viewModel().get(), &AddZoneViewModel::createdZoneChanged, sheet, [created] { *created = true; });
        // The reload hangs on finished and not on the completion callback, so it covers both ways
        // of leaving the sheet and is skipped if no zone was created.
        connect(sheet, &QDialog::finished, this, [this, created] {
            if (*created)
                zoneAdded();
        });
        return sheet;
    });
}

void DomainsListView::openImportZones()
{
    QPointer<DomainsListView> self(this);
    // The reload is given as the after step, so it runs when the sheet reports completion; closing
    // the sheet earlier does not trigger it.
    presentSheet<ImportZonesView>(this, [this](std::function<void()> done) {
        return new ImportZonesView(selectedAccountId(), std::move(done));
    }, [self] { if (self) self->zonesImported(); });
}

void DomainsListView::openExportZones()
{
    QPointer<DomainsListView> self(this);
    // The sheet gets the ids of the whole selection together with zone values that cover them,
    // including zones selected on other pages.
    presentSheet<ExportZonesView>(this, [this](std::function<void()> done) {
        return new ExportZonesView(m_selection->selectedZones(), zonesForSheets(), selectedAccountId(), std::move(done));
    }, [self] { if (self) self->zonesExported(); });
}

void DomainsListView::openBulkDNSUpdate()
{
    // The ids are copied from the set into a list when the sheet opens, so later changes to the
    // selection do not alter its targets. No after step is given, so completing the run only
    // closes the sheet and leaves the selection as it was.
    presentSheet<BulkDNSUpdateView>(this, [this](std::function<void()> done) {
        const QSet<QString> &ids = m_selection->selectedZones();
        return new BulkDNSUpdateView(QStringList(ids.begin(), ids.end()), zonesForSheets(), std::move(done));
    });
}

void DomainsListView::openBulkDNSUpdateRecords()
{
    // Uses the same snapshot of ids and zones as openBulkDNSUpdate.
    presentSheet<BulkDNSUpdateRecordsView>(this, [this](std::function<void()> done) {
        const QSet<QString> &ids = m_selection->selectedZones();
        return new BulkDNSUpdateRecordsView(QStringList(ids.begin(), ids.end()), zonesForSheets(), std::move(done));
    });
}

void DomainsListView::openBulkDNSDelete()
{
    // Here too the targets are fixed at opening, and completion only closes the sheet.
    presentSheet<BulkDNSDeleteView>(this, [this](std::function<void()> done) {
        const QSet<QString> &ids = m_selection->selectedZones();
        return new BulkDNSDeleteView(QStringList(ids.begin(), ids.end()), zonesForSheets(), std::move(done));
    });
}

void DomainsListView::zoneAdded()
{
    // The cache is emptied first because the reload that follows is not a forced one.
    ZonesCacheService::shared().clearCache();
    reloadZones(1, false);
}

void DomainsListView::zonesImported()
{
    ZonesCacheService::shared().clearCache();
    reloadZones(1, false);
}

void DomainsListView::zonesExported()
{
    // A finished export ends the use of the selection, so it is emptied. The cache is kept, since
    // exporting does not change the zones.
    m_selection->clear();
    reloadZones(1, false);
}
