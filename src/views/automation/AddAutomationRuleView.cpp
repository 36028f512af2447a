/*
 * Builds the modal sheet that creates or edits an automation rule. All input is kept in m_draft:
 * the handlers write to it, and those whose value affects other widgets then call refresh(), which
 * derives visibility, texts and the state of the save button from it. The constructor builds the
 * sections in screen order, then the action rows, and calls refresh() last because that touches
 * widgets from all sections. Action rows are replaced by rebuildActionRows() when the list changes
 * its order or length. save() hands the finished rule to the owner's callback, and cancel()
 * reports the end of the sheet once.
 */
#include "views/automation/AddAutomationRuleView.h"

#include "config/AppConfig.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/automation/AutomationActionRowEditor.h"
#include "views/automation/AutomationStyle.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/ErrorPanel.h"
#include "views/components/GestureGuard.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFieldBackground.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/ModalSection.h"
#include "views/components/ServerText.h"
#include "views/sites/ZoneMultiSelectView.h"
#include "views/zone/SSLRows.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimeEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

using DS = DesignSystem;
using T = AutomationTriggerType;

QString ntfyHost()
{
    // QUrl finds a host only behind a scheme, so the constant must keep its scheme or the labels
    // built from this lose their server name.
    return QUrl(QString::fromLatin1(AppConfig::publicNtfyServerURL)).host();
}

QColor primary()
{
    return UserPreferencesService::shared().getPrimaryColor();
}

QString rgba(const QColor &c)
{
    // Style sheets take the colour as text; opaque red becomes rgba(255, 0, 0, 1).
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Returns the field without a parent; the layout it is added to takes it over. The initial text is
// set in the constructor, before a caller can connect to the field's signals.
QLineEdit *textField(const QString &placeholder, const QString &text, const char *objectName)
{
    auto *edit = new QLineEdit(text);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setPlaceholderText(placeholder);
    edit->setFont(UserPreferencesService::shared().getFont(13));
    modalFieldBackground(edit, primary());
    return edit;
}

// A switch with its label at the left.
QWidget *switchRow(const QString &label, SwitchCheckBox **out, const char *objectName)
{
    // The switch is handed back through out, so the caller can set its state and connect it only
    // after this call. The row itself has no parent until it is put into a layout.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *text = new KitLabel(label);
    text->setPreferenceFont(13);
    layout->addWidget(text, 1);
    *out = new SwitchCheckBox;
    (*out)->setObjectName(QString::fromLatin1(objectName));
    (*out)->setAccessibleName(label);
    // The visible label is a separate widget, which is why the switch also carries the text as its
    // accessible name.
    layout->addWidget(*out);
    return row;
}

// A chip or segment: white on the primary colour when on, primary on a light tint otherwise.
void styleChip(QToolButton *chip, bool on)
{
    // The callback looks up the primary colour when it runs, but the on state is fixed at the time
    // of this call. A changed state therefore needs a new call, which refresh() makes for the
    // segments and day chips.
    followAppearance(chip, "chip", [chip, on] {
        const QColor p = primary();
        chip->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 6px;"
                                           " padding: 4px 8px; font-weight: 600; }")
                                .arg(on ? QStringLiteral("white") : rgba(p), on ? rgba(p) : rgba(DS::withOpacity(p, 0.1))));
    });
}

// Monday first on screen; stored with the Sunday-first numbers.
const QList<AutomationWeekday> chipOrder = {AutomationWeekday::monday,   AutomationWeekday::tuesday,
                                            AutomationWeekday::wednesday, AutomationWeekday::thursday,
                                            AutomationWeekday::friday,   AutomationWeekday::saturday,
                                            AutomationWeekday::sunday};

} // namespace

QString AddAutomationRuleView::triggerLabel(AutomationTriggerType type)
{
    // Without a default branch the compiler can warn when a new trigger type is not handled. The
    // empty string after the switch covers a value outside the enumeration.
    switch (type) {
    case T::publicIPChange: return QStringLiteral("Public IP Changed");
    case T::ntfy: return ntfyHost() + QStringLiteral(" Message");
    case T::schedule: return QStringLiteral("Schedule");
    }
    return {};
}

QString AddAutomationRuleView::triggerDescription(AutomationTriggerType type)
{
    switch (type) {
    case T::publicIPChange: return QStringLiteral("Poll your public IP every 5 minutes and update DNS when it changes.");
    case T::ntfy: return QStringLiteral("Update DNS the moment a message arrives on an ") + ntfyHost() + QStringLiteral(" topic.");
    case T::schedule: return QStringLiteral("Update DNS at specific days and times you choose.");
    }
    return {};
}

QString AddAutomationRuleView::triggerIPCaption(AutomationTriggerType type)
{
    // For ntfy this describes a fallback, because an address in the message takes precedence over
    // the one chosen in the sheet.
    switch (type) {
    case T::publicIPChange: return QStringLiteral("Automatically use your current public IP address");
    case T::ntfy: return QStringLiteral("Falls back to your current public IP if the message isn't one");
    case T::schedule: return QStringLiteral("Your current public IP at the moment this rule runs on schedule");
    }
    return {};
}

QString AddAutomationRuleView::runningWarning(bool hasTray)
{
    // The tray wording is used only where a tray exists, since elsewhere the advice about running
    // without a window would not apply.
    if (hasTray)
        return QStringLiteral("Larkspan must be running for this to trigger. It's fine if it's just in the system tray "
                              "with no window open, but if the app is fully quit, nothing here will run until you reopen it.");
    return QStringLiteral("Larkspan must be running for this to trigger. If the app is quit, nothing here will run until "
                          "you reopen it.");
}

QString AddAutomationRuleView::ntfyHelpLine(const QString &server, const QString &topic)
{
    // Builds text for the user to copy; nothing is run here. An empty server is replaced by the
    // public one and an empty topic by "your-topic", so the example reads as a complete command
    // before anything is typed.
    return QStringLiteral("Publish your router's IP (or anything, to just trigger a re-check) to this topic, e.g. curl -d ")
         + QStringLiteral("\"$(curl -s api.ipify.org)\" ")
         + (server.isEmpty() ? QString::fromLatin1(AppConfig::publicNtfyServerURL) : server) + QStringLiteral("/")
         + (topic.isEmpty() ? QStringLiteral("your-topic") : topic);
}

// The draft is made from the member m_ruleToEdit, because the parameter of almost the same name
// has been moved from by then. Members are initialised in the order of their declaration, so
// m_ruleToEdit has to stay declared before m_draft. Without a rule to edit, the draft is made from
// an empty optional.
AddAutomationRuleView::AddAutomationRuleView(const QList<Zone> &zones, bool isLoadingZones, const QString &currentIP,
                                             std::optional<AutomationRule> ruleToEdit,
                                             std::function<void(const AutomationRule &)> onSave,
                                             std::function<void()> onCancel, QWidget *parent)
    : ModalSheet(parent), m_zones(zones), m_isLoadingZones(isLoadingZones), m_currentIP(currentIP),
      m_ruleToEdit(std::move(ruleToEdit)), m_onSave(std::move(onSave)), m_onCancel(std::move(onCancel)),
      m_draft(AutomationRuleDraft::make(m_ruleToEdit))
{
    setObjectName(QStringLiteral("automationRuleSheet"));
    const bool editing = m_ruleToEdit.has_value();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    auto *info = new KitLabel(QStringLiteral("Runs an ordered list of actions (update DNS, toggle proxy, purge cache, "
                                             "notify, and more) whenever this rule's trigger fires."));
    info->setRole(DS::Color::secondaryLabel);
    info->setWrapping(true);
    column->addWidget(AutomationStyle::tintedBox(info, primary(), 0.1));

    auto *name = new QWidget;
    auto *nameLayout = new QVBoxLayout(name);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    auto *nameField = textField(QStringLiteral("e.g. Home IP updater"), m_draft.ruleName, "ruleNameField");
    nameLayout->addWidget(nameField);
    nameLayout->addWidget(AutomationStyle::hintLabel(QStringLiteral("Optional. Helps tell rules apart in the list and in webhook payloads.")));
    // Stored without a refresh, since none of the texts or visibilities set there read the name.
    connect(nameField, &QLineEdit::textEdited, this, [this](const QString &t) { m_draft.ruleName = t; });
    column->addWidget(new ModalSection(QStringLiteral("Name"), name));
    column->addWidget(new ModalSection(QStringLiteral("Trigger"), buildTriggerSection()));
    column->addWidget(new ModalSection(QStringLiteral("Actions"), buildActionsSection()));
    column->addWidget(new ModalSection(QStringLiteral("Zones"), buildZonesSection()));
    // Kept as a member because refresh() hides the whole section when the draft needs no address,
    // and changes its title for ntfy.
    m_ipSection = new ModalSection(QStringLiteral("IP Address"), buildIPSection());
    column->addWidget(m_ipSection);
    // The panel exists from the start but stays hidden until showSaveFailure() fills it.
    // makeErrorPanel() also hands back the text label inside it.
    m_saveError = makeErrorPanel(&m_saveErrorText);
    m_saveError->setObjectName(QStringLiteral("ruleSaveError"));
    m_saveError->hide();
    column->addWidget(m_saveError);

    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), editing ? QStringLiteral("Save Changes") : QStringLiteral("Add Rule"),
                                      QString(), false, true, false, primary(), [this] { cancel(); }, [this] { save(); });
    setContainer(new ModalContainer(editing ? QStringLiteral("Edit Automation Rule") : QStringLiteral("Add Automation Rule"),
                                    [this] { cancel(); }, content, m_footer));
    // In a QDialog, push buttons are auto-default, so Enter in a text field would press one of
    // them and could save or cancel the sheet. The loop follows setContainer() because
    // findChildren() sees only widgets that already belong to the sheet.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Covers closing by Escape, which reaches neither button. A cancel that was already reported
    // is filtered out by m_ended.
    connect(this, &QDialog::rejected, this, [this] { cancel(); });
    // The rows come before refresh(), and both come after the sections, whose layouts and widgets
    // they use without null checks.
    rebuildActionRows();
    refresh();
    nameField->setFocus();
}

// Builds the schedule and ntfy blocks whatever the current trigger is. refresh() shows the one
// that fits, so what was entered for one type is still there after switching to another and back.
QWidget *AddAutomationRuleView::buildTriggerSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(4);
    // Segments are appended in the order of allAutomationTriggerTypes(), and refresh() matches
    // them to the types by index. Both places must use the same list.
    for (AutomationTriggerType type : allAutomationTriggerTypes()) {
        auto *segment = new QToolButton;
        segment->setText(triggerLabel(type));
        segment->setCursor(Qt::PointingHandCursor);
        segment->setFocusPolicy(Qt::StrongFocus);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(segment, &QToolButton::clicked, this, [this, type] {
            m_draft.triggerType = type;
            refresh();
        });
        m_triggerSegments << segment;
        segments->addWidget(segment);
    }
    column->addLayout(segments);
    m_triggerHint = AutomationStyle::hintLabel(QString());
    column->addWidget(m_triggerHint);

    auto *warning = new QWidget;
    auto *warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    auto *warningIcon = new QLabel;
    // The icon is a coloured pixmap, so it has to be made again when the appearance changes; a
    // label does not recolour it by itself.
    followAppearance(warningIcon, [warningIcon] {
        warningIcon->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 14, DS::color(DS::Color::orange),
                                               warningIcon->devicePixelRatioF()));
    });
    warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
    // The tray is checked once, when the sheet is built, and the wording stays the same while the
    // sheet is open.
    auto *warningText = new KitLabel(runningWarning(QSystemTrayIcon::isSystemTrayAvailable()));
    warningText->setPreferenceFont(11);
    warningText->setWrapping(true);
    warningRow->addWidget(warningText, 1);
    column->addWidget(AutomationStyle::tintedBox(warning, DS::color(DS::Color::orange), 0.12));

    // Schedule.
    m_scheduleBlock = new QWidget;
    auto *schedule = new QVBoxLayout(m_scheduleBlock);
    schedule->setContentsMargins(0, 0, 0, 0);
    schedule->setSpacing(8);
    schedule->addWidget(AutomationStyle::hintLabel(QStringLiteral("Days")));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    // m_dayChips gets the same order as chipOrder, which refresh() relies on when it looks up the
    // day for a chip by index.
    for (AutomationWeekday day : chipOrder) {
        auto *chip = new QToolButton;
        chip->setObjectName(QStringLiteral("dayChip") + shortName(day));
        chip->setText(shortName(day));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::StrongFocus);
        connect(chip, &QToolButton::clicked, this, [this, day] {
            // A click flips membership in the set: the first click on an unset Monday adds it, the
            // next one removes it. The last remaining day can be removed too.
            if (m_draft.scheduleWeekdays.count(day))
                m_draft.scheduleWeekdays.erase(day);
            else
                m_draft.scheduleWeekdays.insert(day);
            refresh();
        });
        m_dayChips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch();
    schedule->addLayout(chips);
    auto *timeRow = new QHBoxLayout;
    auto *timeLabel = new KitLabel(QStringLiteral("Time"));
    timeLabel->setPreferenceFont(13);
    timeRow->addWidget(timeLabel);
    m_time = new QTimeEdit(m_draft.scheduleTimeOfDay);
    m_time->setObjectName(QStringLiteral("scheduleTimeEdit"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_time->setAccessibleName(QStringLiteral("Time"));
    // Keeps whole minutes only, so 07:30:45 is stored as 07:30:00. The start value was passed to
    // the constructor before this connection, so it does not come back as a change.
    connect(m_time, &QTimeEdit::timeChanged, this, [this](QTime t) { m_draft.scheduleTimeOfDay = QTime(t.hour(), t.minute()); });
    timeRow->addWidget(m_time);
    timeRow->addStretch();
    schedule->addLayout(timeRow);
    schedule->addWidget(AutomationStyle::hintLabel(QStringLiteral("Uses this computer's local time zone.")));
    column->addWidget(m_scheduleBlock);

    // ntfy.
    m_ntfyBlock = new QWidget;
    auto *ntfy = new QVBoxLayout(m_ntfyBlock);
    ntfy->setContentsMargins(0, 0, 0, 0);
    ntfy->setSpacing(6);
    ntfy->addWidget(AutomationStyle::hintLabel(QStringLiteral("Server")));
    // The public server appears only as a placeholder. A field left empty stays empty in the
    // draft, and ntfyHelpLine() fills in the default for display.
    m_ntfyServer = textField(QString::fromLatin1(AppConfig::publicNtfyServerURL), m_draft.ntfyServerURL, "ntfyServerField");
    ntfy->addWidget(m_ntfyServer);
    ntfy->addWidget(AutomationStyle::hintLabel(QStringLiteral("Topic")));
    m_ntfyTopic = textField(QStringLiteral("my-router-ip"), m_draft.ntfyTopic, "ntfyTopicField");
    ntfy->addWidget(m_ntfyTopic);
    m_ntfyHelp = new KitLabel;
    m_ntfyHelp->setFont(DS::monospacedSystemFont(10));
    m_ntfyHelp->setRole(DS::Color::secondaryLabel);
    m_ntfyHelp->setWrapping(true);
    // Lets the user mark and copy the example command.
    m_ntfyHelp->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ntfy->addWidget(m_ntfyHelp);
    // textEdited reports typing but not setText(), so filling a field from code would leave the
    // draft unchanged. The refresh updates the help line with each keystroke.
    connect(m_ntfyServer, &QLineEdit::textEdited, this, [this](const QString &t) { m_draft.ntfyServerURL = t; refresh(); });
    connect(m_ntfyTopic, &QLineEdit::textEdited, this, [this](const QString &t) { m_draft.ntfyTopic = t; refresh(); });
    column->addWidget(m_ntfyBlock);
    return section;
}

// Builds the frame around the action list: menu, empty notice, an empty layout for the rows and
// the rollback switch. The rows are left to rebuildActionRows(), which needs m_rowsLayout from
// here.
QWidget *AddAutomationRuleView::buildActionsSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(AutomationStyle::hintLabel(QStringLiteral("Runs in this order, top to bottom, every time the trigger fires.")), 1);
    auto *add = new QToolButton;
    add->setObjectName(QStringLiteral("addActionMenu"));
    add->setText(QStringLiteral("Add Action"));
    followAppearance(add, [add] { add->setIcon(Symbols::tinted(QStringLiteral("plus.circle.fill"), primary())); });
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setPopupMode(QToolButton::InstantPopup);
    add->setAutoRaise(true);
    // setMenu() does not take ownership, so the button is made the menu's parent and deletes it.
    auto *menu = new QMenu(add);
    for (AutomationActionType type : allAutomationActionTypes())
        menu->addAction(displayName(type), this, [this, type] {
            // New actions go to the end of the list and therefore run last until moved. The
            // rebuild can happen directly here, as the signal comes from the menu and not from a
            // row about to be replaced.
            m_draft.actions << AutomationAction::make(type);
            GestureGuard::endGesture();
            rebuildActionRows();
            refresh();
        });
    add->setMenu(menu);
    header->addWidget(add);
    column->addLayout(header);

    m_noActions = new KitLabel(QStringLiteral("No actions yet. Add at least one, or this rule won't do anything when it fires."));
    m_noActions->setRole(DS::Color::orange);
    m_noActions->setPreferenceFont(11);
    m_noActions->setWrapping(true);
    column->addWidget(m_noActions);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    column->addLayout(m_rowsLayout);

    // Grouped in one widget so that refresh() can hide line, switch and explanation together while
    // the rule has fewer than two actions.
    m_rollbackBlock = new QWidget;
    auto *rollback = new QVBoxLayout(m_rollbackBlock);
    rollback->setContentsMargins(0, 0, 0, 0);
    rollback->setSpacing(4);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    rollback->addWidget(line);
    rollback->addWidget(switchRow(QStringLiteral("Roll back if a DNS change in this rule fails"), &m_rollback, "rollbackSwitch"));
    rollback->addWidget(AutomationStyle::hintLabel(QStringLiteral(
        "If Update DNS Record or Toggle Proxy Status fails anywhere in this list, reverses any DNS record changes this same "
        "run already made, using the same rollback the History screen uses. A failed notification, cache purge, security "
        "level, or HTTPS toggle is still logged as a failure, but won't trigger a rollback on its own.")));
    // The member is set by switchRow() above, so this cannot move ahead of it. Hiding the block
    // later does not reset the stored choice.
    m_rollback->setChecked(m_draft.rollbackOnFailure);
    connect(m_rollback, &QCheckBox::toggled, this, [this](bool on) { m_draft.rollbackOnFailure = on; });
    column->addWidget(m_rollbackBlock);
    return section;
}

QWidget *AddAutomationRuleView::buildZonesSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(switchRow(QStringLiteral("Update all zones"), &m_allZones, "updateAllZonesSwitch"));
    // The state is set before the signal is connected. The other way round, a draft with all zones
    // on would run refresh() here, while m_zonesStack, the IP section and the footer do not exist
    // yet.
    m_allZones->setChecked(m_draft.updateAllZones);
    connect(m_allZones, &QCheckBox::toggled, this, [this](bool on) {
        m_draft.updateAllZones = on;
        refresh();
    });
    // refresh() selects pages by number, so the order of adding counts: 0 is the loading text, 1
    // the note about all zones, 2 the selector.
    m_zonesStack = new QStackedWidget;
    m_loadingZones = new KitLabel(QStringLiteral("Loading zones..."));
    m_loadingZones->setRole(DS::Color::secondaryLabel);
    m_zonesStack->addWidget(m_loadingZones);
    m_allZonesText = new KitLabel;
    m_allZonesText->setRole(DS::Color::secondaryLabel);
    m_zonesStack->addWidget(AutomationStyle::tintedBox(m_allZonesText, primary(), 0.1));
    m_zoneSelect = ZoneMultiSelectView::byId(m_zones, m_draft.selectedZoneIds);
    m_zoneSelect->setObjectName(QStringLiteral("ruleZoneSelector"));
    // The same 250 is used in refresh() for the height of the stack when this page is shown;
    // change both together.
    m_zoneSelect->setFixedHeight(250);
    // The signal carries the full list of ids, which replaces the one in the draft. The list is
    // kept while "Update all zones" is on, so switching that off brings the selection back.
    connect(m_zoneSelect, &ZoneMultiSelectView::selectionChanged, this, [this](const QStringList &ids) {
        m_draft.selectedZoneIds = ids;
        refresh();
    });
    m_zonesStack->addWidget(m_zoneSelect);
    column->addWidget(m_zonesStack);
    return section;
}

// Builds both alternatives, the custom address field and the box with the current address.
// refresh() shows one of them depending on the switch, so a typed address survives switching back
// and forth.
QWidget *AddAutomationRuleView::buildIPSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_ntfyFallbackHint = new QWidget;
    auto *fallback = new QHBoxLayout(m_ntfyFallbackHint);
    fallback->setContentsMargins(0, 0, 0, 0);
    auto *branch = new QLabel;
    followAppearance(branch, [branch] {
        branch->setPixmap(Symbols::pixmap(QStringLiteral("arrow.triangle.branch"), 14, DS::color(DS::Color::secondaryLabel),
                                          branch->devicePixelRatioF()));
    });
    fallback->addWidget(branch, 0, Qt::AlignTop);
    fallback->addWidget(AutomationStyle::hintLabel(QStringLiteral(
        "Used only when the incoming ntfy message doesn't contain an IP address itself. If it does, that IP is used "
        "instead and this setting is skipped.")), 1);
    column->addWidget(m_ntfyFallbackHint);
    column->addWidget(switchRow(QStringLiteral("Use custom IP"), &m_useCustomIP, "useCustomIPSwitch"));
    // Set before connecting for the same reason as the zones switch: refresh() must not run until
    // the sheet is complete.
    m_useCustomIP->setChecked(m_draft.useCustomIP);
    connect(m_useCustomIP, &QCheckBox::toggled, this, [this](bool on) {
        m_draft.useCustomIP = on;
        refresh();
    });

    m_customBlock = new QWidget;
    auto *custom = new QVBoxLayout(m_customBlock);
    custom->setContentsMargins(0, 0, 0, 0);
    m_customIP = textField(QStringLiteral("192.168.1.1"), m_draft.customIP, "customIPField");
    connect(m_customIP, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_draft.customIP = t;
        refresh();
    });
    custom->addWidget(m_customIP);
    // Created empty, because refresh() chooses between the normal hint and the message for an
    // invalid address.
    m_customHint = AutomationStyle::hintLabel(QString());
    custom->addWidget(m_customHint);
    column->addWidget(m_customBlock);

    auto *current = new QWidget;
    auto *currentLayout = new QVBoxLayout(current);
    currentLayout->setContentsMargins(0, 0, 0, 0);
    // An empty address means that none is known. The label is filled here once and does not follow
    // later changes of the address.
    m_currentIPLabel = new KitLabel(m_currentIP.isEmpty() ? QStringLiteral("Unknown") : m_currentIP);
    m_currentIPLabel->setObjectName(QStringLiteral("currentIPLabel"));
    m_currentIPLabel->setColor(primary());
    QFont mono = DS::monospacedSystemFont(14);
    mono.setWeight(QFont::DemiBold);
    m_currentIPLabel->setFont(mono);
    currentLayout->addWidget(m_currentIPLabel);
    m_currentCaption = AutomationStyle::hintLabel(QString());
    currentLayout->addWidget(m_currentCaption);
    m_currentBlock = AutomationStyle::tintedBox(current, primary(), 0.1);
    column->addWidget(m_currentBlock);
    return section;
}

// Replaces all row editors with new ones made from the draft, so that positions and move buttons
// match the list again. Edits inside a row do not come through here, as a rebuild would take the
// focus from the field being typed in.
void AddAutomationRuleView::rebuildActionRows()
{
    // Deletion waits for the event loop, because a row may still have events or signals in
    // progress. The list is cleared at once, so no code here reaches the old rows again.
    for (AutomationActionRowEditor *row : std::as_const(m_rows))
        row->deleteLater();
    m_rows.clear();
    const int count = int(m_draft.actions.size());
    for (int i = 0; i < count; ++i) {
        // The two flags are false at the ends of the list: with three actions, the first row gets
        // false and true, the middle one true and true, the last one true and false.
        auto *row = new AutomationActionRowEditor(m_draft.actions[i], i, i > 0, i < count - 1);
        const QString id = m_draft.actions[i].id;
        // Finds the action by id when a signal arrives, as the index from the loop can be out of
        // date: a move changes the list at once but the rows only later. If B moves up in A, B, C,
        // its old row finds it at 0, and a second click is then ignored. -1 means the action is
        // gone, which the handlers check for.
        auto position = [this, id] {
            for (int p = 0; p < m_draft.actions.size(); ++p)
                if (m_draft.actions[p].id == id)
                    return p;
            return -1;
        };
        connect(row, &AutomationActionRowEditor::actionChanged, this, [this, position](const AutomationAction &action) {
            // The edited action replaces the stored one, and must keep its id or this row no
            // longer finds it. The refresh then asks the draft again whether an address is needed
            // and whether saving is allowed.
            if (const int p = position(); p >= 0)
                m_draft.actions[p] = action;
            refresh();
        });
        // Deferred: the row that asked is replaced by the rebuild.
        connect(row, &AutomationActionRowEditor::moveUpRequested, this, [this, position] {
            const int p = position();
            // The first action has no neighbour above; this check also covers -1.
            if (p >= 1) {
                m_draft.actions.swapItemsAt(p, p - 1);
                GestureGuard::endGesture();
                QMetaObject::invokeMethod(this, [this] { rebuildActionRows(); refresh(); }, Qt::QueuedConnection);
            }
        });
        connect(row, &AutomationActionRowEditor::moveDownRequested, this, [this, position] {
            const int p = position();
            // The last action has nothing below it. The lower bound rejects -1, which would
            // otherwise pass the second test.
            if (p >= 0 && p < m_draft.actions.size() - 1) {
                m_draft.actions.swapItemsAt(p, p + 1);
                GestureGuard::endGesture();
                QMetaObject::invokeMethod(this, [this] { rebuildActionRows(); refresh(); }, Qt::QueuedConnection);
            }
        });
        connect(row, &AutomationActionRowEditor::deleteRequested, this, [this, position] {
            if (const int p = position(); p >= 0) {
                // Removed from the draft at once, while the row stays on screen until the queued
                // rebuild. A further signal from it finds no position and does nothing.
                m_draft.actions.removeAt(p);
                GestureGuard::endGesture();
                QMetaObject::invokeMethod(this, [this] { rebuildActionRows(); refresh(); }, Qt::QueuedConnection);
            }
        });
        m_rowsLayout->addWidget(row);
        m_rows << row;
    }
}

// Passes on a zone list that arrives or changes while the sheet is open. The members are stored
// first, because refresh() reads them for the page, the count and the save button. The ids
// selected in the draft are not touched directly here.
void AddAutomationRuleView::setZones(const QList<Zone> &zones, bool isLoadingZones)
{
    m_zones = zones;
    m_isLoadingZones = isLoadingZones;
    m_zoneSelect->setZones(zones);
    refresh();
}

bool AddAutomationRuleView::isSaveDisabled() const
{
    // The draft does not know whether zones are still loading, so the sheet supplies that.
    return m_draft.isSaveDisabled(m_isLoadingZones);
}

// Brings the widgets in line with the draft and can be called as often as needed. It writes to no
// input field, so cursor and focus stay put while typing. It does not rebuild action rows; a
// change to their order or number needs rebuildActionRows() first.
void AddAutomationRuleView::refresh()
{
    const T trigger = m_draft.triggerType;
    const auto types = allAutomationTriggerTypes();
    for (int i = 0; i < m_triggerSegments.size(); ++i)
        styleChip(m_triggerSegments[i], types[i] == trigger);
    m_triggerHint->setText(triggerDescription(trigger));
    m_scheduleBlock->setVisible(trigger == T::schedule);
    for (int i = 0; i < m_dayChips.size(); ++i)
        styleChip(m_dayChips[i], m_draft.scheduleWeekdays.count(chipOrder[i]) > 0);
    m_ntfyBlock->setVisible(trigger == T::ntfy);
    m_ntfyHelp->setText(ntfyHelpLine(m_draft.ntfyServerURL, m_draft.ntfyTopic));

    m_noActions->setVisible(m_draft.actions.isEmpty());
    // With a single action there is no earlier step in the list to undo, so the choice appears
    // from two actions on.
    m_rollbackBlock->setVisible(m_draft.actions.size() >= 2);

    // One zone gives "1 zone will be updated", three give "All 3 zones will be updated". An empty
    // list uses the plural form as well.
    m_allZonesText->setText((m_zones.size() == 1 ? QStringLiteral("%1 zone will be updated") : QStringLiteral("All %1 zones will be updated")).arg(m_zones.size()));
    // Loading takes precedence over both choices, as neither the count nor the selector is
    // meaningful until the list is there.
    if (m_isLoadingZones)
        m_zonesStack->setCurrentIndex(0);
    else
        m_zonesStack->setCurrentIndex(m_draft.updateAllZones ? 1 : 2);
    // A stacked widget sizes itself for its largest page, so the one-line texts would be followed
    // by the empty space of the 250 pixel selector. The height is therefore fixed anew after each
    // page change.
    m_zonesStack->setFixedHeight(m_zonesStack->currentIndex() == 2 ? 250 : m_zonesStack->currentWidget()->sizeHint().height());

    const bool needsIP = m_draft.needsIPAddress();
    // Hiding the section leaves the address settings in the draft, so they reappear if an action
    // that needs them is added again.
    m_ipSection->setVisible(needsIP);
    m_ipSection->titleLabel()->setText(trigger == T::ntfy ? QStringLiteral("IP Address (fallback)") : QStringLiteral("IP Address"));
    m_ntfyFallbackHint->setVisible(trigger == T::ntfy);
    m_customBlock->setVisible(m_draft.useCustomIP);
    m_currentBlock->setVisible(!m_draft.useCustomIP);
    m_currentCaption->setText(triggerIPCaption(trigger));
    const bool invalid = m_draft.isCustomIPInvalid();
    m_customHint->setText(invalid ? AutomationRuleDraft::invalidCustomIPHint
                                  : QStringLiteral("Set a custom IP address to use for all selected zones"));
    // An empty field that counts as invalid shows the message in the quiet colour; red waits until
    // something has been typed.
    m_customHint->setRole(invalid && !m_draft.customIP.isEmpty() ? DS::Color::red : DS::Color::secondaryLabel);

    m_footer->setPrimaryDisabled(isSaveDisabled());
}

// Hands the rule to the owner and leaves the sheet open, since m_ended is not set here. After a
// failure the owner can call showSaveFailure() and the user can try again. The disabled state is
// checked once more, so that a call by another way than the button cannot save an unfinished
// draft.
void AddAutomationRuleView::save()
{
    if (m_ended || isSaveDisabled())
        return;
    // The original rule is passed along with the draft, or an empty optional for a new one. The
    // time is in UTC and so independent of the local zone.
    const AutomationRule rule = m_draft.rule(m_zones, m_ruleToEdit, QDateTime::currentDateTimeUtc());
    // An old error is cleared before the callback. If the owner reports a failure from within the
    // callback, hiding afterwards would remove the new message.
    m_saveError->hide();
    // Calling an empty std::function throws, so a missing callback is skipped.
    if (m_onSave)
        m_onSave(rule);
}

void AddAutomationRuleView::showSaveFailure(const QString &text)
{
    setServerText(m_saveErrorText, text);
    m_saveError->show();
    // Comes after show(), because a hidden panel takes no place in the layout that could be
    // scrolled to.
    bringIntoView(m_saveError);
}

QString AddAutomationRuleView::saveErrorLine() const
{
    // isHidden() tests whether the panel itself was hidden. isVisible() would also be false while
    // the sheet is not on screen, and an existing error would be reported as none.
    return m_saveError->isHidden() ? QString() : shownServerText(m_saveErrorText);
}

// The footer button, the container's callback and the dialog's rejected signal all lead here, and
// one closing can trigger more than one of them.
void AddAutomationRuleView::cancel()
{
    if (m_ended)
        return;
    // Set before the callback, which may close the sheet and so enter this function again. It also
    // makes any later save() do nothing.
    m_ended = true;
    if (m_onCancel)
        m_onCancel();
}
