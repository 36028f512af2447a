/*
 * Builds the dashboard's widgets once and afterwards only changes their text, visibility and
 * current page to match the view model. Showing the screen, the refresh button or a changed
 * account starts runLoad, which waits for the token and hands it to the view model with the
 * account to read. The view model's signals come back to refresh() and refreshCountProgress(),
 * which redraw from its current state and so do not depend on the order the signals arrive in. The
 * account context held here decides the title, the account loaded and whether a new context needs
 * another load.
 */
#include "views/dashboard/DashboardView.h"

#include "config/DesignSystem.h"
#include "models/AnalyticsDisplay.h"
#include "models/BoundedText.h"
#include "networking/RequestBudget.h"
#include "platform/Clock.h"
#include "services/KeychainService.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DashboardViewModel.h"
#include "viewmodels/DisplayFormat.h"
#include "viewmodels/RateLimitWait.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/ErrorPanel.h"
#include "views/components/KitLabel.h"
#include "views/components/NativeIconButton.h"
#include "views/components/ServerText.h"
#include "views/components/SymbolView.h"
#include "views/dashboard/StatCard.h"
#include "views/dashboard/StatCardGrid.h"

#include <QShowEvent>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A card colour of the appearance shown.
StatCard::ColorOf named(DesignSystem::Color role)
{
    // The role is captured and looked up at each call, so a card that asks again gets the colour
    // of the appearance then shown; a QColor stored here would stay as it was.
    return [role] { return DesignSystem::color(role); };
}

QColor primaryColor()
{
    return UserPreferencesService::shared().getPrimaryColor();
}

KitLabel *label(const QString &text, qreal size, QFont::Weight weight, DesignSystem::Color role)
{
    // Created without a parent: the layout it is added to gives it one, and with it an owner.
    auto *l = new KitLabel(text);
    l->setPreferenceFont(size, weight);
    l->setRole(role);
    return l;
}

// The analytics take the height of the page shown at their width, not the tallest page's: the footnote under
// the cards takes a second line in a narrower window. The height comes from the layout asking for it at the
// width it gives, never from a size set in a resize, which inside the scroll area could feed back through
// the scroll bar.
class CurrentPageStack : public QStackedWidget
{
public:
    CurrentPageStack()
    {
        // Not a fixed height: that would cap it at the size hint's, one row of cards, when the width gives two.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // A new current page can have another height, so the surrounding layout must be told to
        // ask again; without this the old page's height would stay.
        connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
    }

    QSize sizeHint() const override
    {
        // A page without a layout reports an invalid hint of -1 by -1, which expandedTo turns into
        // 0 by 0.
        return currentWidget() ? currentWidget()->sizeHint().expandedTo({0, 0}) : QSize(0, 0);
    }
    QSize minimumSizeHint() const override
    {
        // The width may shrink to the current page's own minimum, but the height stays at its size
        // hint.
        return {currentWidget() ? std::max(0, currentWidget()->minimumSizeHint().width()) : 0, sizeHint().height()};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QWidget *page = currentWidget();
        if (!page)
            return 0;
        const int forWidth = page->hasHeightForWidth() ? page->heightForWidth(width) : -1;
        // A page that gives no height for the width falls back to its size hint, and the result is
        // kept from going below 0. For m_nothing, a plain widget without a layout, forWidth is -1
        // and the hint's height is -1, so the stack takes 0.
        return std::max(0, forWidth > 0 ? forWidth : page->sizeHint().height());
    }
};

} // namespace

QString DashboardView::greeting(int hour)
{
    if (hour < 12)
        return QStringLiteral("Good morning");
    if (hour < 17)
        return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

QString DashboardView::displayName(const std::optional<User> &user, const std::optional<Account> &selectedAccount)
{
    // A name in a sentence: bounded and written out, both its ends kept.
    const auto shown = [](const QString &name) { return BoundedText::shown(name, BoundedText::valueChars); };
    if (user) {
        // The first match wins: first name (with the last name if there is one), then username,
        // then email, then the selected account's name, then "there". A last name alone is not
        // used, so a user with only a last name and a username is greeted by the username. First
        // and last name are bounded separately, so a long first name cannot push the last name
        // out.
        if (user->firstName)
            return user->lastName ? shown(*user->firstName) + QLatin1Char(' ') + shown(*user->lastName) : shown(*user->firstName);
        if (user->username)
            return shown(*user->username);
        return shown(user->email);
    }
    if (selectedAccount)
        return shown(selectedAccount->name);
    return QStringLiteral("there");
}

// Nothing is loaded here; the first load comes from showEvent. The two refresh calls stand at the
// end because they write to widgets created throughout the constructor, down to the error panel.
// The view model has no QObject parent: it is held by shared_ptr, which viewModel() also hands
// out, so it can outlive the view.
DashboardView::DashboardView(QWidget *parent) : QWidget(parent), m_viewModel(std::make_shared<DashboardViewModel>())
{
    setObjectName(QStringLiteral("dashboard"));
    using C = DesignSystem::Color;
    auto &preferences = UserPreferencesService::shared();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    // The page follows the viewport's width, which is what makes its wrapping labels and card
    // grids work out their heights anew when the window is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // a panel: Tab goes to its controls
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("dashboardPage"));
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(24);

    // Header.
    m_title = label(QString(), 24, QFont::Bold, C::primaryLabel);
    m_title->setObjectName(QStringLiteral("dashboardTitle"));
    m_title->setWrapping(true); // a long name at a large font size takes a second line
    // Names the account the figures are for: the one chosen, else the first the token reaches.
    m_accountLine = label(accountText(std::nullopt, {}), 14, QFont::Normal, C::secondaryLabel);
    m_accountLine->setObjectName(QStringLiteral("dashboardAccount"));
    m_accountLine->setWrapping(true);
    auto *subtitle = m_accountLine;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(m_title);
    titles->addWidget(subtitle);
    auto *refreshButton = new NativeIconButton(QStringLiteral("arrow.clockwise"), primaryColor());
    // The button is given a plain colour rather than a function as the cards are, so it has to be
    // set again when the appearance changes.
    followAppearance(refreshButton, [refreshButton] { refreshButton->setColor(primaryColor()); });
    refreshButton->setToolTip(QStringLiteral("Refresh dashboard"));
    refreshButton->setObjectName(QStringLiteral("refreshDashboard"));
    m_refresh = refreshButton;
    auto *header = new QHBoxLayout;
    header->addLayout(titles, 1);
    header->addWidget(refreshButton, 0, Qt::AlignTop);
    column->addLayout(header);

    // Totals.
    m_stats = {new StatCard(QStringLiteral("Total Sites"), QStringLiteral("0"), QStringLiteral("globe"), primaryColor),
               new StatCard(QStringLiteral("Accounts"), QStringLiteral("0"), QStringLiteral("person.2.fill"), named(C::green)),
               new StatCard(QStringLiteral("Active Sites"), QStringLiteral("0"), QStringLiteral("checkmark.circle.fill"), named(C::orange)),
               new StatCard(QStringLiteral("Subdomains"), QStringLiteral("0"), QStringLiteral("link"), named(C::purple))};
    auto *totals = new StatCardGrid(m_stats, 16);
    totals->setObjectName(QStringLiteral("dashboardTotals"));
    column->addWidget(totals);
    m_countProgress = label(QString(), 12, QFont::Normal, C::secondaryLabel);
    m_countProgress->setObjectName(QStringLiteral("subdomainCountProgress"));
    m_countProgress->setWrapping(true); // it names the zones it could not count
    m_countProgress->hide();
    column->addWidget(m_countProgress);
    // The request budget's countdown moves on every second while the count waits.
    m_countTick = new QTimer(this);
    m_countTick->setInterval(1000);
    connect(m_countTick, &QTimer::timeout, this, &DashboardView::refreshCountProgress);

    // Analytics.
    auto *analyticsHeader = new QHBoxLayout;
    auto *analyticsTitle = label(QStringLiteral("Account Analytics"), 18, QFont::Bold, C::primaryLabel);
    analyticsHeader->addWidget(analyticsTitle);
    analyticsHeader->addStretch(1);
    auto *picker = new QWidget;
    picker->setAccessibleName(QStringLiteral("Time range"));
    picker->setMaximumWidth(260);
    auto *pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    m_ranges = new QButtonGroup(this);
    const QList<AnalyticsTimeRange> ranges = allAnalyticsTimeRanges();
    for (int i = 0; i < ranges.size(); ++i) {
        auto *button = new QPushButton(shortLabel(ranges[i]));
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("range%1").arg(i));
        // The button's id is its index in allAnalyticsTimeRanges(). The click handler, refresh()
        // and rangeButton() rely on that to go from button to range and back. The group is
        // exclusive by default, so checking one button unchecks the others.
        m_ranges->addButton(button, i);
        pickerLayout->addWidget(button);
    }
    analyticsHeader->addWidget(picker);
    column->addLayout(analyticsHeader);
    m_partial = label(QString(), 12, QFont::Normal, C::secondaryLabel);
    m_partial->setObjectName(QStringLiteral("analyticsPartial"));
    m_partial->setWrapping(true);
    column->addWidget(m_partial);

    m_analytics = new CurrentPageStack;
    QList<StatCard *> placeholders;
    for (int i = 0; i < 4; ++i) {
        // These cards have no titles, values or colours, and they are kept out of m_stats and
        // m_analyticsCards, so statValue() does not find them.
        auto *card = new StatCard(QString(), QString(), QString(), {});
        card->setPlaceholder(true);
        placeholders << card;
    }
    // A grid like the figures', so that the stack's narrowest width is one card's, not a row of four.
    m_loadingRow = new StatCardGrid(placeholders, 16);
    m_analyticsMessage = label(QString(), 14, QFont::Normal, C::secondaryLabel);
    m_analyticsMessage->setObjectName(QStringLiteral("analyticsMessage"));
    m_analyticsMessage->setAlignment(Qt::AlignCenter);
    m_analyticsMessage->setWrapping(true);
    m_analyticsMessage->setContentsMargins(0, 20, 0, 20);
    m_figures = new QWidget;
    auto *figures = new QVBoxLayout(m_figures);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(4);
    // Filled by index in refresh(), like the totals: requests, bandwidth, page views, unique
    // visitors. The titles must differ from those of the totals too, as statValue() searches both
    // lists by title.
    m_analyticsCards = {new StatCard(QStringLiteral("Requests"), QString(), QStringLiteral("arrow.down.circle.fill"), primaryColor),
                        new StatCard(QStringLiteral("Bandwidth"), QString(), QStringLiteral("arrow.down.doc.fill"), named(C::indigo)),
                        new StatCard(QStringLiteral("Page Views"), QString(), QStringLiteral("doc.text.fill"), named(C::teal)),
                        new StatCard(QStringLiteral("Unique Visitors"), QString(), QStringLiteral("person.2.fill"), named(C::green))};
    auto *analyticsGrid = new StatCardGrid(m_analyticsCards, 16);
    StatCard::shareSizes(m_stats + m_analyticsCards);
    analyticsGrid->setObjectName(QStringLiteral("dashboardAnalytics"));
    figures->addWidget(analyticsGrid);
    auto *footnote = new QHBoxLayout;
    footnote->setSpacing(4);
    footnote->addWidget(new SymbolView(QStringLiteral("info.circle"), 12, C::secondaryLabel));
    auto *footnoteText = label(QStringLiteral("Analytics are aggregated from zone-level data. Some ranges may reflect up to 24 hours depending on your Cloudflare plan."),
                               10, QFont::Normal, C::secondaryLabel);
    footnoteText->setWrapping(true);
    footnote->addWidget(footnoteText, 1);
    figures->addLayout(footnote);
    m_nothing = new QWidget;
    // A page of no height lets the stack show nothing without being hidden itself, so
    // analyticsState() can go by the current page alone.
    m_nothing->setFixedHeight(0);
    m_analytics->addWidget(m_loadingRow);
    m_analytics->addWidget(m_analyticsMessage);
    m_analytics->addWidget(m_figures);
    m_analytics->addWidget(m_nothing);
    column->addWidget(m_analytics);

    // Loading or empty state.
    m_spinnerBox = new QWidget;
    m_spinnerBox->setMinimumHeight(180);
    auto *spinnerLayout = new QVBoxLayout(m_spinnerBox);
    spinnerLayout->addWidget(new ActivityIndicator(32), 0, Qt::AlignCenter);
    column->addWidget(m_spinnerBox);
    m_empty = new QWidget;
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(32, 32, 32, 32);
    empty->setSpacing(20);
    empty->addWidget(new SymbolView(QStringLiteral("globe.americas"), 40, C::secondaryLabel), 0, Qt::AlignHCenter);
    auto *emptyTitle = label(QStringLiteral("No Zones Found"), 20, QFont::Bold, C::primaryLabel);
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto *emptyText = label(QStringLiteral("Add your first DNS zone to get started managing your domains."), 14, QFont::Normal, C::secondaryLabel);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWrapping(true);
    empty->addWidget(emptyTitle);
    empty->addWidget(emptyText);
    column->addWidget(m_empty);
    // A failed load must not read as an account without zones: its error stands in the empty state's place.
    m_error = makeErrorPanel(&m_errorText);
    m_error->setObjectName(QStringLiteral("dashboardError"));
    m_errorText->setObjectName(QStringLiteral("dashboardErrorText"));
    column->addWidget(m_error);
    column->addStretch(1);

    connect(refreshButton, &QAbstractButton::clicked, this, [this] { loadDashboardDataAsync(true); });
    // idClicked comes from clicks, not from setChecked, so when refresh() checks the button of the
    // current range it does not set the range again. The default passed to value() would apply
    // only to an id outside the list.
    connect(m_ranges, &QButtonGroup::idClicked, this, [this](int id) {
        m_viewModel->setAnalyticsTimeRange(allAnalyticsTimeRanges().value(id, AnalyticsTimeRange::last7d));
    });
    auto *vm = m_viewModel.get();
    // The list works because these signals share one type, a member function without arguments; a
    // signal with a parameter would need its own connect. Several of them in a row simply repeat
    // the redraw.
    for (auto signal : {&DashboardViewModel::totalSitesChanged, &DashboardViewModel::totalAccountsChanged,
                        &DashboardViewModel::activeSitesChanged, &DashboardViewModel::totalSubdomainsChanged,
                        &DashboardViewModel::aggregatedAnalyticsChanged, &DashboardViewModel::analyticsTimeRangeChanged,
                        &DashboardViewModel::isLoadingChanged, &DashboardViewModel::isLoadingAnalyticsChanged,
                        &DashboardViewModel::analyticsErrorMessageChanged, &DashboardViewModel::errorMessageChanged})
        connect(vm, signal, this, &DashboardView::refresh);
    // Kept apart from refresh() so that progress, which can change often during a count, redraws
    // one label and not the whole screen.
    connect(vm, &DashboardViewModel::countProgressChanged, this, &DashboardView::refreshCountProgress);
    // A new font size changes the cards' height (and how many share a row) once they have taken it.
    connect(&preferences, &UserPreferencesService::changed, this, [this] {
        // Queued, so it runs from the event loop after the slots called directly by this signal,
        // whatever order they were connected in.
        QMetaObject::invokeMethod(m_analytics, &QWidget::updateGeometry, Qt::QueuedConnection);
    });
    refreshTitle();
    refresh();
}

DashboardView::~DashboardView()
{
    // Disconnected before cancelling, so that a signal sent by the cancelled loads cannot reach
    // refresh() in a view being destroyed. QObject's own destructor would cut the connections too
    // late, after this class's members are gone.
    m_viewModel->disconnect(this);
    m_viewModel->cancelLoads();
}

QString DashboardView::accountText(const std::optional<Account> &selectedAccount, const QList<Account> &accounts)
{
    // The name is bounded first and given its break points after, so the bound applies to the name
    // itself. It goes in through a single arg() call, which does not scan inserted text, so a "%1"
    // inside an account name stays as written.
    if (selectedAccount)
        return QStringLiteral("Here's what's happening in %1.").arg(wrappableText(BoundedText::shown(selectedAccount->name, BoundedText::valueChars)));
    if (!accounts.isEmpty())
        return QStringLiteral("Here's what's happening in %1, the first account. Choose another in the sidebar.")
            .arg(wrappableText(BoundedText::shown(accounts.first().name, BoundedText::valueChars)));
    return QStringLiteral("Here's what's happening with your Cloudflare zones.");
}

// Called by the constructor and by setAccountContext, so the greeting is for the hour of the
// latest such call.
void DashboardView::refreshTitle()
{
    // A long unbroken name wraps rather than widening the page: at the title's size, a break every 20
    // characters, as written-out codes are wide.
    m_title->setText(greeting(QTime::currentTime().hour()) + QStringLiteral(", ")
                     + wrappableText(displayName(m_user, m_selectedAccount), 20));
    m_accountLine->setText(accountText(m_selectedAccount, m_accounts));
}

// Redraws everything but the title from the view model's present state and keeps none of its own,
// so it can be called at any time and repeatedly. The totals, the analytics and the loading, error
// or empty state are decided separately: the totals can show while the analytics still load or
// have failed.
void DashboardView::refresh()
{
    const DashboardViewModel &vm = *m_viewModel;
    // A figure the load could not read is unknown, never 0: a failed read must not look like an empty account.
    const auto figure = [](bool known, int value) { return known ? QString::number(value) : unknownFigure; };
    m_stats[0]->setValue(figure(vm.totalSitesKnown(), vm.totalSites()));
    m_stats[1]->setValue(figure(vm.totalAccountsKnown(), vm.totalAccounts()));
    m_stats[2]->setValue(figure(vm.activeSitesKnown(), vm.activeSites()));
    m_stats[3]->setValue(figure(vm.totalSubdomainsKnown(), vm.totalSubdomains()));
    refreshCountProgress();

    const int rangeIndex = int(allAnalyticsTimeRanges().indexOf(vm.analyticsTimeRange()));
    // indexOf gives -1 for a range not in the list; no button has that id, so button() returns
    // null and the selection stays.
    if (auto *button = m_ranges->button(rangeIndex))
        button->setChecked(true);

    // The order is the precedence: loading hides an older error or older figures, and an error
    // hides figures the view model may still hold. With none of the three the empty page shows.
    if (vm.isLoadingAnalytics()) {
        m_analytics->setCurrentWidget(m_loadingRow);
    } else if (vm.analyticsErrorMessage()) {
        setServerText(m_analyticsMessage, *vm.analyticsErrorMessage());
        m_analytics->setCurrentWidget(m_analyticsMessage);
    } else if (const auto &a = vm.aggregatedAnalytics()) {
        m_analyticsCards[0]->setValue(AnalyticsDisplay::formatCompact(a->totalRequests));
        m_analyticsCards[1]->setValue(AnalyticsDisplay::formatOrUnreadable(a->totalBandwidth, &DisplayFormat::byteCount));
        m_analyticsCards[2]->setValue(AnalyticsDisplay::formatCompact(a->totalPageviews));
        m_analyticsCards[3]->setValue(AnalyticsDisplay::formatCompact(a->totalUniques));
        m_analytics->setCurrentWidget(m_figures);
    } else {
        m_analytics->setCurrentWidget(m_nothing);
    }
    // Needed even when the page stays the same: currentChanged is not emitted then, yet a longer
    // message can wrap to more lines and need more height.
    m_analytics->updateGeometry();
    const auto &partial = vm.partialAnalytics();
    const bool showPartial = partial && !vm.isLoadingAnalytics() && vm.aggregatedAnalytics();
    m_partial->setVisible(showPartial);
    // The wording follows the number of zones asked, not answered: 1 of 1 gives "1 of 1 zone
    // answered", 1 of 5 gives "1 of 5 zones answered".
    if (showPartial)
        m_partial->setText((partial->asked == 1 ? QStringLiteral("Partial: %1 of %2 zone answered") : QStringLiteral("Partial: %1 of %2 zones answered")).arg(partial->answered).arg(partial->asked));

    m_spinnerBox->setVisible(vm.isLoading());
    // Spinner, error and empty state exclude one another: both others require loading to be over,
    // and the empty state also requires no error. It further needs a known count of 0. If the
    // count is unknown and there is no error, none of the three shows and the card carries the
    // dash.
    const bool failed = !vm.isLoading() && vm.errorMessage().has_value();
    setServerText(m_errorText, vm.errorMessage().value_or(QString()));
    m_error->setVisible(failed);
    m_empty->setVisible(!vm.isLoading() && !failed && vm.totalSitesKnown() && vm.totalSites() == 0);
}

void DashboardView::setAccountContext(const std::optional<User> &user, const QList<Account> &accounts,
                                      const std::optional<Account> &selectedAccount)
{
    // Both ids are taken before the members are overwritten, as is the old count; afterwards the
    // old context could no longer be compared.
    const std::optional<QString> oldSelected = m_selectedAccount ? std::optional(m_selectedAccount->id) : std::nullopt;
    const std::optional<QString> newSelected = selectedAccount ? std::optional(selectedAccount->id) : std::nullopt;
    const qsizetype oldCount = m_accounts.size();
    m_user = user;
    m_accounts = accounts;
    m_selectedAccount = selectedAccount;
    refreshTitle();
    // Before the screen is shown its appearance loads; afterwards only a change of the account whose
    // figures are shown loads again.
    if (!isVisible() || !m_hasLoadedOnce)
        return;
    const bool countChanged = accounts.size() != oldCount && accounts.size() > 0;
    // A changed choice or count matters only if it leads to another account than the one last
    // loaded. With figures loaded for the first account A, selecting A explicitly, or going from 2
    // accounts to 3 with A still first, loads nothing; selecting B does. If the last load had no
    // account, the first list to arrive goes from 0 to some accounts, gives A instead of nullopt,
    // and loads.
    if ((countChanged || oldSelected != newSelected) && effectiveAccountId() != m_loadedAccountId)
        loadDashboardDataAsync(false);
}

std::optional<QString> DashboardView::effectiveAccountId() const
{
    // The same rule as in accountText, the chosen account or else the first, so the line under the
    // greeting names the account that is loaded. Change both together. Without accounts the result
    // is nullopt, and the load is started without an id.
    if (m_selectedAccount)
        return m_selectedAccount->id;
    if (!m_accounts.isEmpty())
        return m_accounts.first().id;
    return std::nullopt;
}

void DashboardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window restored from the task bar is not a new appearance of the screen.
    if (!event->spontaneous())
        loadDashboardDataAsync(false);
}

void DashboardView::loadDashboardDataAsync(bool force)
{
    // The returned task is dropped and not awaited. A QCoro task starts at once and runs on
    // without its handle, so the caller goes on while the load waits, and runLoad has to guard
    // itself against the view's deletion.
    runLoad(force);
}

QCoro::Task<> DashboardView::runLoad(bool force)
{
    // Taken before the first suspension, as the view can be deleted while the coroutine waits.
    // After co_await, self must be tested before any member is touched.
    QPointer<DashboardView> self(this);
    try {
        // An exception here is swallowed and the cached token decides: without one the load ends
        // below, leaving the loaded account and m_hasLoadedOnce unchanged.
        co_await KeychainService::bootstrapIfNeeded();
    } catch (...) {
    }
    if (!self || KeychainService::waitsEnded())
        co_return;
    const auto token = KeychainService::cachedToken();
    if (!token || token->isEmpty())
        co_return;
    if (force)
        m_hasLoadedOnce = false;
    // Read after the wait, so a context set in the meantime is used. setAccountContext relies on
    // this when it returns early before the first load.
    const std::optional<QString> accountId = effectiveAccountId();
    m_loadedAccountId = accountId;
    // The account list the main screen holds is not read again, except by the refresh button.
    m_viewModel->loadDashboardData(*token, accountId,
                                   !force && !m_accounts.isEmpty() ? std::optional(m_accounts) : std::nullopt);
    if (m_accounts.isEmpty() || !m_user)
        emit userAndAccountsNeeded(*token);
    // Set after the signal: if its receiver calls setAccountContext straight away during a first
    // or forced load, the flag is still false and no second load starts from within this one.
    m_hasLoadedOnce = true;
}

QString DashboardView::titleText() const
{
    return m_title->text();
}

QString DashboardView::statValue(const QString &title) const
{
    // Goes by title whichever page is shown, so a caller asking for an analytics figure should
    // check analyticsState() as well. An unknown title gives an empty string.
    for (StatCard *card : m_stats + m_analyticsCards)
        if (card->title() == title)
            return card->value();
    return {};
}

DashboardView::AnalyticsState DashboardView::analyticsState() const
{
    // Derived from the page shown instead of a separate flag, so the two cannot disagree; a new
    // page needs its own case here or it reads as nothing.
    QWidget *current = m_analytics->currentWidget();
    if (current == m_loadingRow)
        return AnalyticsState::loading;
    if (current == m_analyticsMessage)
        return AnalyticsState::message;
    if (current == m_figures)
        return AnalyticsState::figures;
    return AnalyticsState::nothing;
}

QString DashboardView::analyticsMessage() const
{
    return shownServerText(m_analyticsMessage);
}

// Runs on the view model's progress signal, on each tick of m_countTick and at the end of the
// totals in refresh(). The last is needed because the failure text also depends on isLoading.
// While a count runs without waiting, the label is hidden.
void DashboardView::refreshCountProgress()
{
    const DashboardViewModel &vm = *m_viewModel;
    const auto until = vm.countWaitUntil();
    const bool waiting = until && vm.countZonesTotal() > 0;
    if (waiting) {
        m_countProgress->setText(fanOutWaitingText(vm.countZonesRead(), vm.countZonesTotal(), secondsUntil(*until)));
        // start() on a running timer begins its second anew, so progress signals arriving faster
        // than that would keep putting the tick off.
        if (!m_countTick->isActive())
            m_countTick->start();
    } else {
        m_countTick->stop();
    }
    // A count some zones did not answer is not drawn: this says why.
    const int failed = vm.isLoading() || vm.countZonesTotal() > 0 ? 0 : vm.subdomainCountFailures();
    if (!waiting && failed > 0)
        m_countProgress->setText(QStringLiteral("Subdomains could not be counted for %1.")
                                     .arg(DisplayFormat::count(failed, QStringLiteral("zone"), QStringLiteral("zones"))));
    m_countProgress->setVisible(waiting || failed > 0);
}

QString DashboardView::countProgressText() const
{
    // isHidden() tells whether the label itself was hidden; isVisible() would also be false
    // whenever the window is not shown. The text is not cleared on hiding, hence the check.
    return m_countProgress->isHidden() ? QString() : m_countProgress->text();
}

QString DashboardView::analyticsSubtitle() const
{
    return m_partial->isHidden() ? QString() : m_partial->text();
}

bool DashboardView::isSpinnerShown() const
{
    return !m_spinnerBox->isHidden();
}

bool DashboardView::isEmptyStateShown() const
{
    return !m_empty->isHidden();
}

QString DashboardView::errorText() const
{
    // refresh() also writes the text when there is no failure, so the panel's state decides
    // whether it counts as shown.
    return m_error->isHidden() ? QString() : shownServerText(m_errorText);
}

QAbstractButton *DashboardView::rangeButton(int index) const
{
    // Null when the index has no button.
    return m_ranges->button(index);
}
