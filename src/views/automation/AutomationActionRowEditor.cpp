/*
 * Builds the widget for one action of a rule. The constructor creates the inputs of all action
 * types at once, filled from the action it is given, and showFieldsOfType() then shows those that
 * the current type uses. An edit by the user goes into m_action first and is then reported through
 * changed(), which emits the whole action and not just the altered field. Moving and removing are
 * only requests: the row emits a signal and leaves the list of actions to its owner.
 */
#include "views/automation/AutomationActionRowEditor.h"

#include "config/AppConfig.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/automation/AutomationStyle.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalFieldBackground.h"
#include "views/components/RoundedPanel.h"
#include "views/zone/SSLRows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

using DS = DesignSystem;

QString ntfyHost()
{
    return QUrl(QString::fromLatin1(AppConfig::publicNtfyServerURL)).host();
}

// Returns an edit without a parent; the layout it is added to gives it one, and with that an
// owner. The text is set before a caller can connect anything, so filling in the initial value
// reports no edit.
QLineEdit *field(const QString &placeholder, const QString &text, const char *objectName)
{
    auto *edit = new QLineEdit(text);
    edit->setPlaceholderText(placeholder);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setFont(UserPreferencesService::shared().getFont(13));
    modalFieldBackground(edit, UserPreferencesService::shared().getPrimaryColor());
    return edit;
}

// Adding the field to the layout makes the column its parent, so the column deletes it, while the
// caller's pointer stays usable for as long as the column lives.
QWidget *labelledColumn(const QString &label, QWidget *field)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(AutomationStyle::hintLabel(label));
    layout->addWidget(field);
    return column;
}

// Hands back the row to be laid out and, through out, the switch inside it, which the row owns.
// out is written without a check and must not be null. The switch gets its state here, before the
// caller connects toggled, so the initial value is not reported as a change. The visible text is a
// separate label, which is why the switch needs the accessible name.
QWidget *switchRow(const QString &label, SwitchCheckBox **out, bool checked)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *text = new KitLabel(label);
    text->setPreferenceFont(13);
    layout->addWidget(text);
    layout->addStretch();
    *out = new SwitchCheckBox;
    (*out)->setChecked(checked);
    (*out)->setAccessibleName(label);
    layout->addWidget(*out);
    return row;
}

} // namespace

// The switch has no default, so a compiler that checks enum switches can point out a new type
// without a symbol. The return after it serves values that match no enumerator, which a cast from
// an integer can produce.
QString AutomationActionRowEditor::symbolName(AutomationActionType type)
{
    switch (type) {
    case AutomationActionType::updateDNSRecord: return QStringLiteral("globe");
    case AutomationActionType::toggleProxy: return QStringLiteral("cloud.fill");
    case AutomationActionType::setSecurityLevel: return QStringLiteral("shield.fill");
    case AutomationActionType::purgeCache: return QStringLiteral("trash.circle");
    case AutomationActionType::toggleAlwaysUseHTTPS: return QStringLiteral("lock.fill");
    case AutomationActionType::sendNtfyNotification: return QStringLiteral("bell.fill");
    case AutomationActionType::sendWebhook: return QStringLiteral("arrow.up.right.square");
    }
    return QStringLiteral("globe");
}

// Gives an empty string for a value that matches no enumerator. The ntfy text is put together at
// each call, so the host it names follows the configured server.
QString AutomationActionRowEditor::description(AutomationActionType type)
{
    switch (type) {
    case AutomationActionType::updateDNSRecord:
        return QStringLiteral("Point a DNS record at the resolved IP (public, custom, or from an incoming ntfy message).");
    case AutomationActionType::toggleProxy:
        return QStringLiteral("Turn Cloudflare's proxy (orange cloud) on or off for a record.");
    case AutomationActionType::setSecurityLevel:
        return QStringLiteral("Change the zone's Security Level, e.g. to Under Attack.");
    case AutomationActionType::purgeCache: return QStringLiteral("Purge everything in the zone's cache.");
    case AutomationActionType::toggleAlwaysUseHTTPS: return QStringLiteral("Turn Always Use HTTPS on or off.");
    case AutomationActionType::sendNtfyNotification:
        return QStringLiteral("Publish a message to an ") + ntfyHost() + QStringLiteral(" topic reporting the run's outcome.");
    case AutomationActionType::sendWebhook:
        return QStringLiteral("POST a JSON payload describing the run to a URL you provide.");
    }
    return {};
}

// index counts from zero, while the object name and the visible number count from one: index 0
// gives "actionRow1" and "1.". The number and the two move flags are taken only here and have no
// setter, so a changed order calls for new rows.
AutomationActionRowEditor::AutomationActionRowEditor(const AutomationAction &action, int index, bool canMoveUp,
                                                     bool canMoveDown, QWidget *parent)
    : QWidget(parent), m_action(action)
{
    setObjectName(QStringLiteral("actionRow%1").arg(index + 1));
    const QColor primary = UserPreferencesService::shared().getPrimaryColor();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new RoundedPanel;
    box->setRadius(8);
    box->setFill(DS::Color::textBackground);
    box->setBorder(DS::Color::separator, 1.0, 1);
    outer->addWidget(box);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *number = new KitLabel(QStringLiteral("%1.").arg(index + 1));
    number->setRole(DS::Color::secondaryLabel);
    number->setSystemFont(11, QFont::Bold);
    number->setFixedWidth(22);
    header->addWidget(number);
    m_icon = new QLabel;
    header->addWidget(m_icon);
    m_type = new QComboBox;
    m_type->setObjectName(QStringLiteral("actionTypePicker"));
    m_type->setAccessibleName(QStringLiteral("Action type"));
    // Each entry carries its enum value as item data, so the order of the menu is free to differ
    // from the numeric order of the enum.
    for (AutomationActionType type : allAutomationActionTypes())
        m_type->addItem(displayName(type), int(type));
    // Finds the row by position in the same list that filled the menu. A type that is not in the
    // list gives -1, which leaves the menu without a selection.
    m_type->setCurrentIndex(int(allAutomationActionTypes().indexOf(action.type)));
    header->addWidget(m_type);
    header->addStretch();
    m_up = AutomationStyle::tintedIconButton(QStringLiteral("chevron.up"), primary, QStringLiteral("Move up"));
    m_up->setEnabled(canMoveUp);
    // Comes after setEnabled(), so the tint is applied with the button's final enabled state in
    // place. The same order holds for the down button.
    AutomationStyle::setIconButtonTint(m_up, QStringLiteral("chevron.up"), primary);
    m_down = AutomationStyle::tintedIconButton(QStringLiteral("chevron.down"), primary, QStringLiteral("Move down"));
    m_down->setEnabled(canMoveDown);
    AutomationStyle::setIconButtonTint(m_down, QStringLiteral("chevron.down"), primary);
    m_delete = AutomationStyle::tintedIconButton(QStringLiteral("trash"), DS::color(DS::Color::red),
                                                 QStringLiteral("Remove this action"));
    header->addWidget(m_up);
    header->addWidget(m_down);
    header->addWidget(m_delete);
    column->addLayout(header);

    // Stays empty until showFieldsOfType() fills it at the end of the constructor.
    m_description = AutomationStyle::hintLabel(QString());
    column->addWidget(m_description);

    // Record fields (update DNS record, toggle proxy).
    m_recordFields = new QWidget;
    auto *records = new QHBoxLayout(m_recordFields);
    records->setContentsMargins(0, 0, 0, 0);
    records->setSpacing(8);
    m_recordType = field(QStringLiteral("A"), action.recordType, "recordTypeField");
    m_recordType->setFixedWidth(80);
    m_recordName = field(QStringLiteral("Blank = zone root, or e.g. www"), action.recordName, "recordNameField");
    records->addWidget(labelledColumn(QStringLiteral("Type"), m_recordType));
    // The stretch of 1 gives the name the width left over beside the type field, which is fixed at
    // 80 pixels.
    records->addWidget(labelledColumn(QStringLiteral("Record name"), m_recordName), 1);
    column->addWidget(m_recordFields);
    m_proxiedRow = switchRow(QStringLiteral("Proxied (orange cloud)"), &m_proxied, action.proxiedValue);
    column->addWidget(m_proxiedRow);

    m_securityLevel = new QComboBox;
    m_securityLevel->setObjectName(QStringLiteral("securityLevelPicker"));
    m_securityLevel->setAccessibleName(QStringLiteral("Security Level"));
    for (CloudflareSecurityLevel level : allCloudflareSecurityLevels())
        m_securityLevel->addItem(displayName(level), int(level));
    // As with the type menu, a level missing from the list selects nothing; m_action keeps its
    // value until the user picks an entry.
    m_securityLevel->setCurrentIndex(int(allCloudflareSecurityLevels().indexOf(action.securityLevel)));
    column->addWidget(m_securityLevel);

    m_purgeNote = AutomationStyle::hintLabel(
        QStringLiteral("Purges everything in the zone's cache. No selective/URL-based purging yet."));
    column->addWidget(m_purgeNote);

    m_httpsRow = switchRow(QStringLiteral("Always Use HTTPS"), &m_https, action.alwaysUseHTTPSValue);
    column->addWidget(m_httpsRow);

    m_ntfyFields = new QWidget;
    auto *ntfy = new QVBoxLayout(m_ntfyFields);
    ntfy->setContentsMargins(0, 0, 0, 0);
    ntfy->setSpacing(6);
    m_ntfyServer = field(QString::fromLatin1(AppConfig::publicNtfyServerURL), action.ntfyServerURL, "actionNtfyServerField");
    m_ntfyTopic = field(QStringLiteral("topic"), action.ntfyTopic, "actionNtfyTopicField");
    m_ntfyMessage = field(QStringLiteral("Custom message (optional, default reports the run's outcome)"), action.ntfyMessage,
                          "actionNtfyMessageField");
    ntfy->addWidget(m_ntfyServer);
    ntfy->addWidget(m_ntfyTopic);
    ntfy->addWidget(m_ntfyMessage);
    column->addWidget(m_ntfyFields);

    m_webhookURL = field(QStringLiteral("https://example.com/hook"), action.webhookURL, "webhookURLField");
    column->addWidget(m_webhookURL);

    // activated fires on a choice by the user and not on setCurrentIndex(). It also fires when the
    // current entry is picked again, so receivers may get an action equal to the last one. The
    // type must be stored before showFieldsOfType() runs, because that reads it from m_action.
    connect(m_type, &QComboBox::activated, this, [this](int row) {
        m_action.type = AutomationActionType(m_type->itemData(row).toInt());
        showFieldsOfType();
        changed();
    });
    // textEdited reports typing but not setText(), so filling a field from code would leave
    // m_action behind. Each keystroke is passed on as typed, without trimming or validation.
    connect(m_recordType, &QLineEdit::textEdited, this, [this](const QString &t) { m_action.recordType = t; changed(); });
    connect(m_recordName, &QLineEdit::textEdited, this, [this](const QString &t) { m_action.recordName = t; changed(); });
    // Unlike textEdited, toggled also fires when code calls setChecked(), so setting the switch
    // from code after this point alters the action and reports it.
    connect(m_proxied, &QCheckBox::toggled, this, [this](bool on) { m_action.proxiedValue = on; changed(); });
    connect(m_securityLevel, &QComboBox::activated, this, [this](int row) {
        m_action.securityLevel = CloudflareSecurityLevel(m_securityLevel->itemData(row).toInt());
        changed();
    });
    connect(m_https, &QCheckBox::toggled, this, [this](bool on) { m_action.alwaysUseHTTPSValue = on; changed(); });
    connect(m_ntfyServer, &QLineEdit::textEdited, this, [this](const QString &t) { m_action.ntfyServerURL = t; changed(); });
    connect(m_ntfyTopic, &QLineEdit::textEdited, this, [this](const QString &t) { m_action.ntfyTopic = t; changed(); });
    connect(m_ntfyMessage, &QLineEdit::textEdited, this, [this](const QString &t) { m_action.ntfyMessage = t; changed(); });
    connect(m_webhookURL, &QLineEdit::textEdited, this, [this](const QString &t) { m_action.webhookURL = t; changed(); });
    // These signals are emitted while the button's click is still being handled, so an owner that
    // drops the row in response should use deleteLater() and not delete it at once.
    connect(m_up, &QToolButton::clicked, this, &AutomationActionRowEditor::moveUpRequested);
    connect(m_down, &QToolButton::clicked, this, &AutomationActionRowEditor::moveDownRequested);
    connect(m_delete, &QToolButton::clicked, this, &AutomationActionRowEditor::deleteRequested);
    // Runs last because it touches nearly every widget created above. It emits nothing, so
    // building a row does not count as a change.
    showFieldsOfType();
}

// Brings icon, description and inputs in line with m_action.type. It only hides the other inputs
// and never clears them. They must already sit in the row's layout: setVisible(true) on a widget
// without a parent would open it as a window of its own.
void AutomationActionRowEditor::showFieldsOfType()
{
    const AutomationActionType type = m_action.type;
    setFollowingSymbol(m_icon, symbolName(type), 16, UserPreferencesService::shared().getPrimaryColor());
    m_description->setText(description(type));
    using T = AutomationActionType;
    // The record fields serve two types: toggleProxy shows them together with the proxied switch,
    // updateDNSRecord shows them alone. The remaining types show one input or note each.
    m_recordFields->setVisible(type == T::updateDNSRecord || type == T::toggleProxy);
    m_proxiedRow->setVisible(type == T::toggleProxy);
    m_securityLevel->setVisible(type == T::setSecurityLevel);
    m_purgeNote->setVisible(type == T::purgeCache);
    m_httpsRow->setVisible(type == T::toggleAlwaysUseHTTPS);
    m_ntfyFields->setVisible(type == T::sendNtfyNotification);
    m_webhookURL->setVisible(type == T::sendWebhook);
}

// Call it after m_action has been updated. A directly connected slot receives a reference to the
// row's own copy, so it has to copy the action if it wants to keep it.
void AutomationActionRowEditor::changed()
{
    emit actionChanged(m_action);
}
