/*
 * Builds the updates page of the settings around one UpdateManager. The header stays for the life
 * of the page, while everything under it is one body widget that is thrown away and built again
 * from the manager's current state whenever the manager signals a change. The page keeps no copy
 * of the update settings: the button and the switches are connected straight to the manager, and
 * what they alter is seen again at the next rebuild. Keyboard focus is carried from the old body
 * to the new one by object name, so a control that should keep focus needs a name that stays the
 * same.
 */
#include "views/settings/UpdateSettingsView.h"

#include "config/AppConfig.h"
#include "config/BuildInfo.h"
#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "updates/UpdateManager.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/KitLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SettingsPageHeader.h"
#include "views/components/SymbolView.h"
#include "views/settings/SettingsKit.h"
#include "views/zone/RecordSwitch.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

using C = DesignSystem::Color;

// The manager is held by reference, so one passed to the other constructor has to outlive the
// page.
UpdateSettingsView::UpdateSettingsView(QWidget *parent) : UpdateSettingsView(UpdateManager::shared(), parent) {}

UpdateSettingsView::UpdateSettingsView(UpdateManager &manager, QWidget *parent) : QWidget(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("updateSettings"));
    m_column = SettingsKit::scrollColumn(this);
    // The column's parent is the widget inside the scroll area, and page parts are parented to it
    // rather than to the page itself.
    QWidget *content = m_column->parentWidget();
    m_column->addWidget(settingsPageHeader(QStringLiteral("arrow.down.circle.fill"), C::blue, QStringLiteral("Updates"),
                                           QStringLiteral("Larkspan ") + AppConfig::appVersion(), content));
    m_column->addWidget(new SettingsKit::Divider(content));
    // The column now holds the header at 0, the divider at 1 and this stretch at 2; rebuild()
    // relies on those positions.
    m_column->addStretch(1);
    connect(&m_manager, &UpdateManager::changed, this, &UpdateSettingsView::rebuild);
    // The signal only tells of later changes, so the first body is built by hand.
    rebuild();
}

// Date and time are both written in the short format of the default locale. Both go into one arg()
// call, which fills the two places in a single pass.
QString UpdateSettingsView::lastCheckLine(const std::optional<QDateTime> &date)
{
    if (!date)
        return QStringLiteral("Not checked yet.");
    const QLocale locale;
    return QStringLiteral("Last checked %1 %2.")
        .arg(locale.toString(date->date(), QLocale::ShortFormat), locale.toString(date->time(), QLocale::ShortFormat));
}

void UpdateSettingsView::rebuild()
{
    QWidget *content = m_column->parentWidget();
    // The name is read before the old body goes, because the focused control goes with it.
    QWidget *focused = focusWidget();
    const QString focusedName = focused ? focused->objectName() : QString();
    if (m_body) {
        // Taken out of the layout at once so that the positions hold for the new body. The
        // deletion is deferred because a rebuild may run inside a signal sent by one of the old
        // body's own controls, which must survive until that signal returns.
        m_column->removeWidget(m_body);
        m_body->deleteLater();
    }
    const QColor primary = UserPreferencesService::shared().getPrimaryColor();
    m_body = new QWidget(content);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(24, 20, 24, 24);
    body->setSpacing(20);

    // Status card
    auto *card = new RoundedPanel(m_body);
    card->setObjectName(QStringLiteral("updateStatusCard"));
    card->setRadius(12);
    card->setFillColor(DesignSystem::withOpacity(primary, 0.06));
    card->setBorderColor(DesignSystem::withOpacity(primary, 0.2), 1.0);
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(16, 16, 16, 16);
    cardRow->setSpacing(12);
    auto *badge = new RoundedPanel(card);
    // Half of the 36 pixel side, which makes the badge a circle.
    badge->setRadius(18);
    badge->setFillColor(DesignSystem::withOpacity(primary, 0.15));
    badge->setFixedSize(36, 36);
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new SymbolView(QStringLiteral("checkmark.seal.fill"), 15, primary, badge), 0, Qt::AlignCenter);
    cardRow->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    // A build without a number reads "(build ?)" instead of leaving the brackets half empty.
    const QString build = BuildInfo::buildNumber().isEmpty() ? QStringLiteral("?") : BuildInfo::buildNumber();
    texts->addWidget(SettingsKit::label(QStringLiteral("Version %1 (build %2)").arg(AppConfig::appVersion(), build), 14,
                                        QFont::DemiBold, C::primaryLabel, card));
    // Without a feed nothing is ever checked: say where updates come from instead.
    auto *lastCheck = SettingsKit::label(m_manager.hasFeed() ? lastCheckLine(m_manager.lastUpdateCheckDate())
                                                             : QStringLiteral("Updates come from your system's package manager."),
                                         12, QFont::Normal, C::secondaryLabel, card);
    lastCheck->setObjectName(QStringLiteral("lastCheckLine"));
    texts->addWidget(lastCheck);
    // The line exists only while a version is pending; without one the card ends at the last
    // check.
    if (const auto pending = m_manager.pendingUpdateVersion()) {
        auto *available = new KitLabel(QStringLiteral("Larkspan %1 is available.").arg(*pending), card);
        available->setObjectName(QStringLiteral("pendingUpdateLine"));
        available->setSystemFont(12, QFont::Medium);
        available->setColor(primary);
        texts->addWidget(available);
    }
    cardRow->addLayout(texts, 1);
    body->addWidget(card);

    // Action row
    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    auto *check = new PrimaryButton(QStringLiteral("Check for Updates"), primary, m_body);
    check->setObjectName(QStringLiteral("checkForUpdates"));
    // With a feed, a manager that cannot check now gives a spinning, disabled button. Without a
    // feed the spinner stays off whatever this value is.
    const bool canCheck = m_manager.canCheckForUpdates();
    // The spinner stands for a running check; without a feed the button only waits, disabled.
    const bool checking = m_manager.hasFeed() && !canCheck;
    check->setSymbol(QStringLiteral("arrow.clockwise"));
    check->setLoading(checking);
    check->setEnabled(canCheck);
    connect(check, &QAbstractButton::clicked, &m_manager, &UpdateManager::checkForUpdates);
    actions->addWidget(check);
    actions->addStretch(1);
    body->addLayout(actions);

    if (m_manager.hasFeed()) {
        body->addWidget(new SettingsKit::Divider(m_body));
        auto *prefs = new QVBoxLayout;
        prefs->setSpacing(12);
        // One builder serves all the switches: the member pointer names the manager's setter that
        // the switch drives. It captures by reference and is used only within this call.
        auto addRow = [&](const QString &name, const QString &title, const QString &detail, bool value, bool enabled,
                          void (UpdateManager::*setter)(bool)) {
            auto *toggle = new RecordSwitch(primary);
            toggle->setObjectName(name);
            toggle->setCheckable(true);
            toggle->setFocusPolicy(Qt::StrongFocus);
            // Set before the connection below, so that showing the stored value does not write it
            // back to the manager and set off another rebuild.
            toggle->setChecked(value);
            auto *panel = SettingsKit::card(m_body);
            panel->layout()->addWidget(SettingsKit::row(title, detail, toggle, panel));
            // Disabling the card disables the switch inside it as well, while its stored value
            // stays visible.
            panel->setEnabled(enabled);
            connect(toggle, &QAbstractButton::toggled, &m_manager, setter);
            prefs->addWidget(panel);
        };
        addRow(QStringLiteral("automaticChecksToggle"), QStringLiteral("Automatically check for updates"),
               QStringLiteral("Larkspan checks once a day, and at launch. Only the version list is requested from %1. "
                              "No system profile or account information is sent.")
                   .arg(m_manager.feedHost()),
               m_manager.automaticallyChecksForUpdates(), true, &UpdateManager::setAutomaticallyChecksForUpdates);
        // Offered only where the manager allows it, and greyed out while automatic checks are off,
        // since its enabled state is that other setting.
        if (m_manager.allowsAutomaticUpdates())
            addRow(QStringLiteral("automaticDownloadsToggle"), QStringLiteral("Download and install updates automatically"),
                   QStringLiteral("Updates are downloaded in the background and installed when you quit Larkspan. You "
                                  "can still install them sooner from the update window."),
                   m_manager.automaticallyDownloadsUpdates(), m_manager.automaticallyChecksForUpdates(),
                   &UpdateManager::setAutomaticallyDownloadsUpdates);
        addRow(QStringLiteral("includeBetaToggle"), QStringLiteral("Include beta releases"),
               QStringLiteral("Get early builds before they reach everyone. Betas may be less stable. Turn this off to go "
                              "back to stable releases only."),
               m_manager.includeBetaReleases(), true, &UpdateManager::setIncludeBetaReleases);
        body->addLayout(prefs);
    }
    // Position 2 is just under the divider and pushes the stretch down to 3.
    m_column->insertWidget(2, m_body);
    // The search starts at the new body because the old one, with the same names, may still be
    // waiting for its deletion. If the control has no name or its row is gone, focus is left
    // alone.
    if (!focusedName.isEmpty())
        if (auto *again = m_body->findChild<QWidget *>(focusedName))
            again->setFocus();
}
