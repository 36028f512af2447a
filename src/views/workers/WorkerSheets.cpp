/*
 * Builds the two modal forms for adding a route and adding a secret to a Worker. Both follow one
 * path: each edit runs refresh(), which enables or disables the primary button, and a click on
 * that button copies the input, closes the sheet and then emits a signal with the values. The
 * sheets send nothing themselves and show no result; whoever is connected to the signal does the
 * work.
 */
#include "views/workers/WorkerSheets.h"

#include "config/DesignSystem.h"
#include "models/BoundedText.h"
#include "models/HiddenCharacters.h"
#include "views/components/ElidedName.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Stacks a caption over a control. The returned group has no parent yet, so the caller must add it
// to a layout; the control becomes a child of the group through the column. The buddy link ties
// the caption to its control for keyboard mnemonics and assistive tools.
QWidget *fieldGroup(const QString &label, QWidget *control)
{
    auto *group = new QWidget;
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *title = new KitLabel(label);
    title->setSystemFont(12, QFont::DemiBold);
    title->setRole(DesignSystem::Color::secondaryLabel);
    title->setBuddy(control);
    column->addWidget(title);
    column->addWidget(control);
    return group;
}

} // namespace

// Empty text counts as blank, since the loop finds nothing to object to. Other white space, such
// as a no-break space, does not count as blank.
bool isBlankField(const QString &text)
{
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

AddRouteSheet::AddRouteSheet(const QList<Zone> &zones, QWidget *parent) : ModalSheet(parent)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(16);
    m_zone = new QComboBox;
    m_zone->setObjectName(QStringLiteral("routeZone"));
    // The shown name may be shortened, so the zone's id travels as item data and is what zoneId()
    // reads back.
    for (const Zone &zone : zones)
        m_zone->addItem(BoundedText::shown(zone.name, NameLabel::nameLabelChars), zone.id);
    // Its width follows the sheet, not its longest name; each name is cut in its middle.
    m_zone->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_zone->setMinimumContentsLength(24);
    cutNamesInTheirMiddle(m_zone->view());
    column->addWidget(fieldGroup(QStringLiteral("Zone"), m_zone));
    m_pattern = new QLineEdit;
    m_pattern->setObjectName(QStringLiteral("routePattern"));
    m_pattern->setPlaceholderText(QStringLiteral("example.com/api/*"));
    column->addWidget(fieldGroup(QStringLiteral("URL Pattern"), m_pattern));
    column->addStretch();

    auto *container = new ModalContainer(QStringLiteral("Add Route"), [this] { reject(); }, content);
    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Add"));
    container->setFooter(m_footer);
    setContainer(container);
    connect(m_footer, &ModalFooterButtons::cancelClicked, this, &QDialog::reject);
    connect(m_footer, &ModalFooterButtons::primaryClicked, this, [this] {
        // Checks the button's state again, so a primaryClicked that arrives while it is disabled
        // neither closes the sheet nor emits.
        if (m_footer->isPrimaryDisabled())
            return;
        // Both values are copied before accept(), so the signal carries what was typed whatever
        // closing does to the fields.
        const QString zone = zoneId();
        const QString pattern = m_pattern->text();
        accept(); // closes before the answer comes
        emit addRequested(zone, pattern);
    });
    connect(m_pattern, &QLineEdit::textChanged, this, &AddRouteSheet::refresh);
    connect(m_zone, &QComboBox::currentIndexChanged, this, &AddRouteSheet::refresh);
    m_pattern->setFocus();
    // The connections above report later changes only, so this call sets the button's first state:
    // disabled, as the pattern is still empty.
    refresh();
}

QString AddRouteSheet::zoneId() const
{
    // With no zones the picker has no current item, its data is invalid and this returns an empty
    // string, which keeps Add disabled.
    return m_zone->currentData().toString();
}

void AddRouteSheet::refresh()
{
    m_footer->setPrimaryDisabled(isBlankField(m_pattern->text()) || zoneId().isEmpty());
}

AddSecretSheet::AddSecretSheet(QWidget *parent) : ModalSheet(parent)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(16);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("secretName"));
    m_name->setPlaceholderText(QStringLiteral("MY_SECRET"));
    column->addWidget(fieldGroup(QStringLiteral("Name"), m_name));
    m_value = new QLineEdit;
    m_value->setObjectName(QStringLiteral("secretValue"));
    m_value->setEchoMode(QLineEdit::Password);
    m_value->setPlaceholderText(QStringLiteral("secret value"));
    column->addWidget(fieldGroup(QStringLiteral("Value"), m_value));
    // Tells the user up front that a saved value can't be read back, as the field itself masks
    // what is typed.
    auto *note = new KitLabel(QStringLiteral("Secrets are write-only. Cloudflare never returns the value once set, "
                                             "matching `wrangler secret put`."));
    note->setSystemFont(10);
    note->setRole(DesignSystem::Color::secondaryLabel);
    note->setWrapping(true);
    column->addWidget(note);
    column->addStretch();

    auto *container = new ModalContainer(QStringLiteral("Add Secret"), [this] { reject(); }, content);
    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Save"));
    container->setFooter(m_footer);
    setContainer(container);
    connect(m_footer, &ModalFooterButtons::cancelClicked, this, &QDialog::reject);
    connect(m_footer, &ModalFooterButtons::primaryClicked, this, [this] {
        if (m_footer->isPrimaryDisabled())
            return;
        // Name and value go out untrimmed; the blank test decides whether Save is offered but
        // changes neither.
        const QString name = m_name->text();
        const QString value = m_value->text();
        accept();
        emit saveRequested(name, value);
    });
    connect(m_name, &QLineEdit::textChanged, this, &AddSecretSheet::refresh);
    connect(m_value, &QLineEdit::textChanged, this, &AddSecretSheet::refresh);
    m_name->setFocus();
    // Starts with Save disabled, since both fields are empty and no textChanged has fired yet.
    refresh();
}

void AddSecretSheet::refresh()
{
    // The two tests differ on purpose of input: a name of two spaces keeps Save disabled, while a
    // value of two spaces is accepted.
    m_footer->setPrimaryDisabled(isBlankField(m_name->text()) || m_value->text().isEmpty());
}
