/*
 * Shows one rule as a card. Static functions derive the texts from the rule, and the constructor
 * lays them out once from the rule it is given. Later calls to refreshTimes() and refreshDot()
 * update the relative time and the connection dot; the other texts stay as built, so an edited
 * rule needs a new card. The switch and the buttons only emit signals, and the owner of the card
 * acts on them.
 */
#include "views/automation/AutomationRuleRow.h"

#include "config/AppConfig.h"
#include "models/HiddenCharacters.h"
#include "platform/Symbols.h"
#include "services/AutomationMonitor.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DisplayFormat.h"
#include "views/automation/AutomationStyle.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/KitLabel.h"
#include "views/components/RoundedPanel.h"
#include "views/components/ElidedName.h"
#include "views/zone/SSLRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

using DS = DesignSystem;

// Returns a label without a parent; the layout it is added to makes the card its owner. The same
// goes for symbolLabel().
KitLabel *smallSecondary(const QString &text)
{
    auto *label = new KitLabel(text);
    label->setRole(DS::Color::secondaryLabel);
    label->setPreferenceFont(11);
    return label;
}

QLabel *symbolLabel(const QString &symbol, int size, const QColor &tint)
{
    auto *label = new QLabel;
    setFollowingSymbol(label, symbol, size, tint);
    return label;
}

} // namespace

// Falls back to the gear of the public IP trigger for a value that matches no enumerator.
QString AutomationRuleRow::triggerSymbol(AutomationTriggerType type)
{
    switch (type) {
    case AutomationTriggerType::publicIPChange: return QStringLiteral("gearshape.fill");
    case AutomationTriggerType::ntfy: return QStringLiteral("bell.badge.fill");
    case AutomationTriggerType::schedule: return QStringLiteral("calendar.badge.clock");
    }
    return QStringLiteral("gearshape.fill");
}

// Knows only the trigger type, so the host in the ntfy badge comes from the app's configuration
// and not from the rule.
QString AutomationRuleRow::triggerBadge(AutomationTriggerType type)
{
    switch (type) {
    case AutomationTriggerType::publicIPChange: return QStringLiteral("Public IP Changed");
    case AutomationTriggerType::ntfy:
        return QUrl(QString::fromLatin1(AppConfig::publicNtfyServerURL)).host() + QStringLiteral(" Message");
    case AutomationTriggerType::schedule: return QStringLiteral("Schedule");
    }
    return {};
}

// For an ntfy rule the first entry must remain the topic or its substitute, since the constructor
// takes first() from this list. An ntfy rule with an empty topic and rollback gives "no topic",
// "Rollback on failure"; a public IP rule without rollback gives an empty list.
QStringList AutomationRuleRow::badgeTexts(const AutomationRule &rule)
{
    QStringList texts;
    if (rule.triggerType == AutomationTriggerType::ntfy)
        texts << (rule.ntfyTopic.isEmpty() ? QStringLiteral("no topic") : rule.ntfyTopic);
    if (rule.triggerType == AutomationTriggerType::schedule)
        texts << rule.scheduleSummary();
    if (rule.rollbackOnFailure)
        texts << QStringLiteral("Rollback on failure");
    return texts;
}

// The all-zones flag wins over the names, which then only supply the count. Otherwise at most
// three names appear: a, b, c and d give "a, b, c", and moreZonesLine() accounts for the rest.
QString AutomationRuleRow::zonesLine(const AutomationRule &rule)
{
    if (rule.updateAllZones)
        return QStringLiteral("All Zones (%1)").arg(rule.zoneNames.size());
    if (rule.zoneNames.isEmpty())
        return QStringLiteral("No zones");
    QStringList shown;
    for (const QString &name : rule.zoneNames.mid(0, 3))
        shown << shownName(name);
    return shown.join(QStringLiteral(", "));
}

// The limit of 3 has to match the number of names zonesLine() shows. Four names give "+ 1 more
// zone", six give "+ 3 more zones"; with three or fewer, or with all zones, there is no line at
// all.
std::optional<QString> AutomationRuleRow::moreZonesLine(const AutomationRule &rule)
{
    if (rule.updateAllZones || rule.zoneNames.size() <= 3)
        return std::nullopt;
    return (rule.zoneNames.size() == 4 ? QStringLiteral("+ %1 more zone") : QStringLiteral("+ %1 more zones")).arg(rule.zoneNames.size() - 3);
}

// "N/A" stands in only when no custom address is set; one that is set but empty is shown as empty.
// The constructor builds the same wording from separate labels, so a change of text belongs in
// both places.
QString AutomationRuleRow::ipLine(const AutomationRule &rule)
{
    QString line = rule.useCustomIP ? QStringLiteral("Custom IP: ") + rule.customIP.value_or(QStringLiteral("N/A"))
                                    : QStringLiteral("Auto: Current Public IP");
    if (rule.lastIP)
        line += QStringLiteral(" • ") + *rule.lastIP;
    return line;
}

// The link names the rule by its id and not by its name, so renaming the rule leaves the link as
// it was.
QString AutomationRuleRow::triggerURL(const AutomationRule &rule)
{
    return QStringLiteral("larkspan://automate?rule=") + rule.id;
}

// Keeps its own copy of the rule, so later changes to the caller's object do not reach the card.
// The monitor is held by plain pointer and used for ntfy rules only: once here and then whenever
// it signals.
AutomationRuleRow::AutomationRuleRow(const AutomationRule &rule, AutomationMonitor &monitor, QWidget *parent)
    : QWidget(parent), m_rule(rule), m_monitor(&monitor)
{
    setObjectName(QStringLiteral("ruleCard"));
    const QColor primary = UserPreferencesService::shared().getPrimaryColor();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);

    auto *tile = new RoundedPanel;
    tile->setRadius(8);
    // The callback reads the primary colour again each time it runs, whereas the local variable
    // primary keeps the colour from construction.
    followAppearance(tile, [tile] {
        tile->setFillColor(DS::withOpacity(UserPreferencesService::shared().getPrimaryColor(), 0.12));
    });
    tile->setFixedSize(36, 36);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    auto *icon = symbolLabel(triggerSymbol(rule.triggerType), 18, primary);
    icon->setAlignment(Qt::AlignCenter);
    tileLayout->addWidget(icon);
    row->addWidget(tile, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *name = new NameLabel(rule.displayName());
    name->setObjectName(QStringLiteral("ruleName"));
    name->setPreferenceFont(14, QFont::DemiBold);
    column->addWidget(name);

    auto *badges = new QHBoxLayout;
    badges->setSpacing(6);
    badges->addWidget(AutomationStyle::badge(triggerBadge(rule.triggerType), primary));
    // m_dot exists only for ntfy rules; for other triggers it stays null, which refreshDot()
    // tests.
    if (rule.triggerType == AutomationTriggerType::ntfy) {
        m_dot = new QLabel;
        m_dot->setFixedSize(6, 6);
        badges->addWidget(m_dot);
        badges->addWidget(smallSecondary(badgeTexts(rule).first()));
        // Sets the first state directly instead of waiting for the monitor's next signal.
        refreshDot();
        // refreshDot() takes no argument and asks for this rule's state by id, so it gives the
        // right result whichever rule's connection changed. Qt drops the connection when the card
        // or the monitor is destroyed.
        connect(m_monitor, &AutomationMonitor::ntfyConnectionStatusChanged, this, &AutomationRuleRow::refreshDot);
    }
    if (rule.triggerType == AutomationTriggerType::schedule)
        badges->addWidget(smallSecondary(rule.scheduleSummary()));
    if (rule.rollbackOnFailure)
        badges->addWidget(AutomationStyle::badge(QStringLiteral("Rollback on failure"), DS::color(DS::Color::orange)));
    badges->addStretch();
    column->addLayout(badges);

    auto *zones = new QHBoxLayout;
    zones->setSpacing(4);
    if (rule.updateAllZones)
        zones->addWidget(symbolLabel(QStringLiteral("globe"), 12, DS::color(DS::Color::secondaryLabel)));
    auto *zonesText = new KitLabel(zonesLine(rule));
    zonesText->setPreferenceFont(12);
    zonesText->setElided(true, Qt::ElideMiddle);
    offerWholeName(zonesText, QStringLiteral("Copy"));
    zones->addWidget(zonesText, 1);
    column->addLayout(zones);
    if (const auto more = moreZonesLine(rule))
        column->addWidget(smallSecondary(*more));

    auto *actions = smallSecondary(rule.actionsSummary());
    actions->setWrapping(true);
    // Limits the summary to two lines: a line spacing of 14 pixels gives a maximum height of 30.
    // The metrics are read after smallSecondary() has chosen the font.
    actions->setMaximumHeight(actions->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(actions);

    auto *ip = new QHBoxLayout;
    ip->setSpacing(4);
    ip->addWidget(symbolLabel(rule.useCustomIP ? QStringLiteral("ipad.and.iphone") : QStringLiteral("network"), 12,
                              DS::color(DS::Color::secondaryLabel)));
    ip->addWidget(smallSecondary(rule.useCustomIP ? QStringLiteral("Custom IP: ") + rule.customIP.value_or(QStringLiteral("N/A"))
                                                  : QStringLiteral("Auto: Current Public IP")));
    // The last address gets a label of its own, and not the text from ipLine(), so that it can
    // have a monospaced font and the primary colour.
    if (rule.lastIP) {
        ip->addWidget(smallSecondary(QStringLiteral("•")));
        auto *last = new KitLabel(*rule.lastIP);
        last->setObjectName(QStringLiteral("ruleLastIP"));
        last->setFont(DS::monospacedSystemFont(11));
        last->setColor(primary);
        ip->addWidget(last);
    }
    ip->addStretch();
    column->addLayout(ip);
    // A rule without an update time gets no label. refreshTimes() writes the text, which keeps the
    // wording in one place.
    if (rule.lastUpdated) {
        m_lastUpdated = smallSecondary(QString());
        column->addWidget(m_lastUpdated);
        refreshTimes();
    }
    row->addLayout(column, 1);

    m_enabled = new SwitchCheckBox;
    m_enabled->setObjectName(QStringLiteral("ruleEnabledSwitch"));
    m_enabled->setAccessibleName(QStringLiteral("Enabled"));
    m_enabled->setChecked(rule.isEnabled);
    // clicked fires for the user's clicks and not for setChecked(), so an owner can put the switch
    // back through enableSwitch() without causing another request. The switch has already flipped
    // when the signal goes out, while m_rule keeps the old value.
    connect(m_enabled, &QCheckBox::clicked, this, &AutomationRuleRow::enabledToggled);
    row->addWidget(m_enabled, 0, Qt::AlignVCenter);

    // Ties each button to the signal it emits through a member pointer. The pointer type admits
    // only signals without arguments; the checked flag of clicked is dropped on connecting.
    struct Button
    {
        const char *symbol;
        bool red;
        const char *help;
        void (AutomationRuleRow::*signal)();
    };
    const Button buttons[] = {
        {"link", false, "Copy Trigger URL, for xdg-open, app launchers, or any URL-scheme launcher",
         &AutomationRuleRow::copyTriggerURLRequested},
        {"doc.on.doc", false, "Duplicate rule", &AutomationRuleRow::duplicateRequested},
        {"pencil", false, "Edit rule", &AutomationRuleRow::editRequested},
        {"trash", true, "Delete rule", &AutomationRuleRow::deleteRequested},
    };
    for (const Button &b : buttons) {
        auto *button = AutomationStyle::tintedIconButton(QString::fromLatin1(b.symbol),
                                                         b.red ? DS::color(DS::Color::red) : primary,
                                                         QString::fromLatin1(b.help));
        connect(button, &QToolButton::clicked, this, b.signal);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
}

// Relative text goes stale as time passes, so it has to be called again to stay correct. Does
// nothing for a card built without an update time.
void AutomationRuleRow::refreshTimes()
{
    if (m_lastUpdated && m_rule.lastUpdated)
        m_lastUpdated->setText(QStringLiteral("Last updated: ") + DisplayFormat::relativeTime(*m_rule.lastUpdated));
}

// Stores the state in m_dotGreen, which isNtfyDotGreen() reports, and then sets up the painting of
// the dot.
void AutomationRuleRow::refreshDot()
{
    if (!m_dot)
        return;
    m_dotGreen = m_monitor->isNtfyConnected(m_rule.id);
    // The state is captured by value, so a repaint after an appearance change uses the state of
    // this call. That is why each status change registers a callback again, under the same "dot"
    // key.
    followAppearance(m_dot, "dot", [dot = m_dot, green = m_dotGreen] {
        const QColor color = green ? DS::color(DS::Color::green) : DS::color(DS::Color::secondaryLabel, 0.4);
        // The radius of 3 pixels is half the dot's fixed size of 6, which makes it a circle;
        // change the two together.
        dot->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4); border-radius: 3px;")
                               .arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF()));
    });
}
