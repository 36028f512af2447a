/*
 * Puts together the automation screen and connects it to one view model, which it shares with the
 * rule list. Signals of that model update the address and the monitor switch, while the user's
 * clicks go the other way, into the model or its monitor. Showing the screen reloads the rules,
 * the monitoring state and the stored interval, and starts the clock for relative times; hiding it
 * stops the clock. The address lookup and the zone listing are started on the first show only. New
 * rules come from a sheet opened here, edits from one opened by the rule list.
 */
#include "views/automation/AutomationView.h"

#include "config/AppConfig.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "platform/Symbols.h"
#include "services/AutomationMonitor.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/AutomationViewModel.h"
#include "views/automation/AddAutomationRuleView.h"
#include "views/automation/AutomationRulesView.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/KitLabel.h"
#include "views/components/PlainText.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SeparatorLine.h"
#include "views/zone/SSLRows.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

using DS = DesignSystem;

// Returned without a parent; the header layout takes ownership when the card is added to it.
RoundedPanel *smallCard()
{
    auto *card = new RoundedPanel;
    card->setRadius(6);
    card->setFill(DS::Color::windowBackground);
    card->setBorder(DS::Color::separator, 1.0, 1);
    return card;
}

// Listeners match on this exact string, so it cannot be changed here alone.
const QString historyNotification = QStringLiteral("com.larkspan.shortcut.nav.history");

} // namespace

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. The menu lists the presets in this order.
const QList<AutomationView::PollIntervalPreset> &AutomationView::pollIntervalPresets()
{
    static const QList<PollIntervalPreset> presets = {
        {QStringLiteral("1 minute"), 60},      {QStringLiteral("5 minutes"), 300},   {QStringLiteral("15 minutes"), 900},
        {QStringLiteral("30 minutes"), 1800},  {QStringLiteral("1 hour"), 3600},     {QStringLiteral("3 hours"), 10800},
        {QStringLiteral("6 hours"), 21600},    {QStringLiteral("12 hours"), 43200},  {QStringLiteral("24 hours"), 86400},
    };
    return presets;
}

// The comparison with == is exact, which works because the presets are whole numbers that a double
// holds exactly. Other values are cut down to whole minutes: 300 gives "5 minutes" from the list,
// while 450 is 7.5 minutes and gives "7 minutes".
QString AutomationView::pollIntervalLabel(double seconds)
{
    for (const PollIntervalPreset &preset : pollIntervalPresets())
        if (preset.seconds == seconds)
            return preset.label;
    return QString::number(qint64(std::trunc(seconds / 60))) + QStringLiteral(" minutes");
}

double AutomationView::storedPollInterval(double stored)
{
    // Written as a negated test so that NaN also falls back to 300; "stored <= 0" would let it
    // through. Above zero the value is clamped: 30 becomes 60, and 100000 becomes 86400.
    if (!(stored > 0))
        return 300;
    return std::clamp(stored, 60.0, 86400.0);
}

// Makes a view model of its own; the other constructor takes one that is shared with the caller.
AutomationView::AutomationView(QWidget *parent) : AutomationView(std::make_shared<AutomationViewModel>(), parent) {}

AutomationView::AutomationView(std::shared_ptr<AutomationViewModel> viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("automationView"));
    setAutoFillBackground(true);
    // A missing key reads as 0, which storedPollInterval() turns into 300.
    m_pollIntervalSeconds = storedPollInterval(Defaults::shared().value(AutomationMonitor::pollIntervalKey, 0.0).toDouble());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Creates the address label, the switch and the interval menu, so it has to come before the
    // connections and the two refresh calls below that use them.
    column->addWidget(buildHeader());
    column->addWidget(separatorLine());

    auto *link = new QPushButton(QStringLiteral("View automation activity in History"));
    link->setObjectName(QStringLiteral("historyLink"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(DS::systemFont(12, QFont::Medium));
    // The colour is read inside the callback, so each run picks up the primary colour that is set
    // at that time.
    followAppearance(link, [link] {
        link->setIcon(Symbols::tinted(QStringLiteral("clock.arrow.circlepath"), UserPreferencesService::shared().getPrimaryColor()));
        link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; text-align: left; padding: 10px 16px; }")
                                .arg(UserPreferencesService::shared().getPrimaryColor().name()));
    });
    connect(link, &QPushButton::clicked, this, [] { NotificationCenter::shared().post(historyNotification); });
    auto *linkRow = new QHBoxLayout;
    linkRow->setContentsMargins(0, 0, 0, 0);
    linkRow->addWidget(link);
    linkRow->addStretch();
    column->addLayout(linkRow);
    column->addWidget(separatorLine());

    m_rules = new AutomationRulesView(m_viewModel);
    connect(m_rules, &AutomationRulesView::addRuleRequested, this, &AutomationView::openAddRuleSheet);
    column->addWidget(m_rules, 1);

    connect(m_viewModel.get(), &AutomationViewModel::publicIPChanged, this, &AutomationView::refreshIP);
    // The switch follows the model, whoever started or stopped the monitoring. The blocker keeps
    // this update from being announced as a change made at the switch.
    connect(m_viewModel.get(), &AutomationViewModel::isMonitoringChanged, this, [this] {
        const QSignalBlocker block(m_monitor);
        m_monitor->setChecked(m_viewModel->isMonitoring());
    });
    // One timer keeps every relative time current while the screen is shown.
    m_clock = new QTimer(this);
    // The interval is in milliseconds, so 30 seconds. The timer is only prepared here; showEvent()
    // starts it.
    m_clock->setInterval(30000);
    connect(m_clock, &QTimer::timeout, m_rules, &AutomationRulesView::refreshTimes);
    refreshIP();
    refreshInterval();
}

AutomationView::~AutomationView() = default;

// Null when no sheet is open. The conversion from QPointer needs the complete type, so it cannot
// sit in the header.
AddAutomationRuleView *AutomationView::addSheet() const
{
    return m_addSheet;
}

// Builds the titles, the address card and the monitor card, and stores the widgets that later
// refreshes change. Address and interval get their text from refreshIP() and refreshInterval(),
// not here.
QWidget *AutomationView::buildHeader()
{
    const QColor primary = UserPreferencesService::shared().getPrimaryColor();
    auto *header = new RoundedPanel;
    header->setRadius(0);
    header->setFill(DS::Color::controlBackground);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new KitLabel(QStringLiteral("Automation"));
    title->setPreferenceFont(20, QFont::DemiBold);
    titles->addWidget(title);
    // Only the host part of the configured server URL goes into the sentence, without scheme or
    // path.
    auto *subtitle = new KitLabel(QStringLiteral("Automatically update DNS A records when your IP changes or an ")
                                  + QUrl(QString::fromLatin1(AppConfig::publicNtfyServerURL)).host()
                                  + QStringLiteral(" message arrives"));
    subtitle->setRole(DS::Color::secondaryLabel);
    subtitle->setPreferenceFont(11);
    subtitle->setWrapping(true);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);
    row->addSpacing(12);

    auto *ipCard = smallCard();
    auto *ip = new QHBoxLayout(ipCard);
    ip->setContentsMargins(12, 6, 12, 6);
    ip->setSpacing(8);
    // Spinner and icon share one place in the row: refreshIP() shows one and hides the other.
    m_ipSpinner = new ActivityIndicator(14);
    ip->addWidget(m_ipSpinner);
    m_ipIcon = new QLabel;
    setFollowingSymbol(m_ipIcon, QStringLiteral("network"), 14, primary);
    ip->addWidget(m_ipIcon);
    m_ipLabel = new KitLabel;
    m_ipLabel->setObjectName(QStringLiteral("publicIPLabel"));
    QFont mono = DS::monospacedSystemFont(13);
    mono.setWeight(QFont::DemiBold);
    m_ipLabel->setFont(mono);
    ip->addWidget(m_ipLabel);
    auto *refresh = new QToolButton;
    setFollowingIcon(refresh, QStringLiteral("arrow.clockwise"), DS::color(DS::Color::secondaryLabel));
    refresh->setToolTip(QStringLiteral("Refresh IP"));
    refresh->setAccessibleName(QStringLiteral("Refresh IP"));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    connect(refresh, &QToolButton::clicked, this, [this] { m_viewModel->checkCurrentIP(); });
    ip->addWidget(refresh);
    row->addWidget(ipCard, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    auto *monitorCard = smallCard();
    auto *monitor = new QVBoxLayout(monitorCard);
    monitor->setContentsMargins(12, 6, 12, 6);
    monitor->setSpacing(4);
    auto *switchRow = new QHBoxLayout;
    auto *label = new KitLabel(QStringLiteral("Auto Monitor"));
    label->setPreferenceFont(12);
    switchRow->addWidget(label);
    m_monitor = new SwitchCheckBox;
    m_monitor->setObjectName(QStringLiteral("autoMonitorSwitch"));
    m_monitor->setAccessibleName(QStringLiteral("Auto Monitor"));
    // Connected to clicked and not to toggled: setChecked() from code does not emit clicked, so
    // putting the switch back cannot call setMonitoring() again.
    connect(m_monitor, &QCheckBox::clicked, this, &AutomationView::setMonitoring);
    switchRow->addWidget(m_monitor);
    monitor->addLayout(switchRow);
    m_intervalMenu = new QToolButton;
    m_intervalMenu->setObjectName(QStringLiteral("pollIntervalMenu"));
    // A click opens the menu at once, as the button has no action of its own. The built-in
    // indicator is hidden in the style sheet because the button's text already ends with an arrow.
    m_intervalMenu->setPopupMode(QToolButton::InstantPopup);
    m_intervalMenu->setAutoRaise(true);
    m_intervalMenu->setFont(DS::systemFont(10));
    followAppearance(m_intervalMenu, [menu = m_intervalMenu] {
        const QColor secondary = DS::color(DS::Color::secondaryLabel);
        menu->setStyleSheet(QStringLiteral("QToolButton { color: rgba(%1, %2, %3, %4); border: none; }"
                                           "QToolButton::menu-indicator { image: none; width: 0; }")
                                .arg(secondary.red()).arg(secondary.green()).arg(secondary.blue())
                                .arg(secondary.alphaF()));
    });
    auto *menu = new QMenu(m_intervalMenu);
    for (const PollIntervalPreset &preset : pollIntervalPresets()) {
        // The action keeps the number of seconds by value, independent of the loop variable.
        const double seconds = preset.seconds;
        menu->addAction(preset.label, this, [this, seconds] { choosePollInterval(seconds); });
    }
    m_intervalMenu->setMenu(menu);
    monitor->addWidget(m_intervalMenu, 0, Qt::AlignRight);
    row->addWidget(monitorCard, 0, Qt::AlignVCenter);
    return header;
}

QString AutomationView::refusedAddressText(const QString &address)
{
    return QStringLiteral("The public IP lookup answered %1, which is not a public address, so automation runs "
                          "will not use it.")
        .arg(address);
}

QString AutomationView::intervalMenuText() const
{
    return m_intervalMenu->text();
}

// A usable address takes precedence, then a refused one, then "Unknown"; text and colour follow
// the same order. A running check only swaps the icon for the spinner, so the last known answer
// stays readable meanwhile.
void AutomationView::refreshIP()
{
    const bool checking = m_viewModel->isCheckingIP();
    m_ipSpinner->setVisible(checking);
    m_ipIcon->setVisible(!checking);
    const auto &address = m_viewModel->currentPublicIP();
    const auto &refused = m_viewModel->refusedPublicIP();
    // An answer the runs would refuse is said as such, never shown as the address.
    m_ipLabel->setText(address ? *address : refused ? QStringLiteral("Not a public address") : QStringLiteral("Unknown"));
    // Without a refused address the text is empty, which also clears the tooltip and the
    // description left by an earlier answer. The tooltip goes through plainToolTip(), since Qt
    // would otherwise show text that looks like markup as rich text.
    const QString why = refused ? refusedAddressText(*refused) : QString();
    m_ipLabel->setToolTip(why.isEmpty() ? QString() : plainToolTip(why));
    m_ipLabel->setAccessibleDescription(why);
    if (address)
        m_ipLabel->setRole(DS::Color::primaryLabel);
    else if (refused)
        m_ipLabel->setRole(DS::Color::orange);
    else
        m_ipLabel->setRole(DS::Color::secondaryLabel);
}

// For 300 seconds the button reads "Checks every 5 minutes" followed by the arrow.
void AutomationView::refreshInterval()
{
    m_intervalMenu->setText(QStringLiteral("Checks every ") + pollIntervalLabel(m_pollIntervalSeconds) + QStringLiteral(" ▾"));
}

// Updates the label first, then passes the interval to the monitor. The value is taken as given:
// the presets all lie within 60 to 86400, and clamping happens only when the stored value is read.
void AutomationView::choosePollInterval(double seconds)
{
    m_pollIntervalSeconds = seconds;
    refreshInterval();
    m_viewModel->monitor().setPollInterval(seconds);
}

// Turning off needs no token and takes effect directly. Turning on needs a cached one, because the
// monitor is started with it.
void AutomationView::setMonitoring(bool on)
{
    if (!on) {
        m_viewModel->stopMonitoring();
        return;
    }
    const auto token = KeychainService::cachedToken();
    if (!token) {
        // Nothing to poll with: the switch goes back to the stored state.
        const QSignalBlocker block(m_monitor);
        m_monitor->setChecked(m_viewModel->isMonitoring());
        return;
    }
    m_viewModel->startMonitoring(*token);
}

// Opens the same editor as AutomationRulesView::edit(), but with no rule to start from. An unknown
// public IP is passed as an empty string. A second call does nothing while the sheet exists.
void AutomationView::openAddRuleSheet()
{
    if (m_addSheet)
        return;
    auto vm = m_viewModel;
    // The sheet belongs to the window and may outlive this view, so its callbacks check this
    // pointer first.
    QPointer<AutomationView> self(this);
    auto *sheet = new AddAutomationRuleView(
        vm->allZones(), vm->isLoadingZones(), vm->currentPublicIP().value_or(QString()), std::nullopt,
        [self](const AutomationRule &rule) {
            if (!self)
                return;
            if (!self->m_viewModel->addRule(rule)) {
                // The sheet stays with what was typed, saying why.
                const QString failure = AutomationRulesView::saveFailedText(self->m_viewModel->lastSaveFailure());
                if (self->m_addSheet)
                    self->m_addSheet->showSaveFailure(failure);
                StatusBarService::shared().show(failure, StatusBarType::error, 4.0);
                return;
            }
            // The sheet closes before the toast.
            if (self->m_addSheet)
                self->m_addSheet->accept();
            StatusBarService::shared().show(QStringLiteral("Automation rule added successfully"), StatusBarType::success, 4.0);
        },
        [self] {
            if (self && self->m_addSheet)
                self->m_addSheet->accept();
        },
        window());
    // Destroying the sheet on close resets m_addSheet to null, which is what allows the next one
    // to open.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Passes zones on to an open sheet as they arrive; the connection ends with the sheet, its
    // context object.
    connect(vm.get(), &AutomationViewModel::zonesChanged, sheet,
            [sheet, vm] { sheet->setZones(vm->allZones(), vm->isLoadingZones()); });
    m_addSheet = sheet;
    sheet->open();
}

// Brings the screen up to date each time it appears. The interval is read again because the stored
// value may have changed since the last read, and the times are refreshed at once because the
// clock's first tick comes 30 seconds later.
void AutomationView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_viewModel->loadRules();
    m_viewModel->syncMonitoringState();
    m_pollIntervalSeconds = storedPollInterval(Defaults::shared().value(AutomationMonitor::pollIntervalKey, 0.0).toDouble());
    refreshInterval();
    m_rules->refreshTimes();
    m_clock->start();
    // The flag limits these lookups to the first show; after that, the refresh button repeats the
    // address check.
    if (!m_startedLoads) {
        m_startedLoads = true;
        // The zone listing does not wait for the address lookup: the editor needs the zones to save.
        m_viewModel->checkCurrentIP();
        if (const auto token = KeychainService::cachedToken())
            m_viewModel->loadZones(*token);
    }
}

// No ticks are spent on a hidden screen; showEvent() catches up on the times when it returns.
void AutomationView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_clock->stop();
}
