/*
 * Builds two modal forms, one for a custom domain and one for an environment variable, and hands
 * what was typed to a callback supplied by the caller. Each constructor lays out the fields,
 * creates the footer, puts both in a container and then wires text changes to refreshState, which
 * decides whether the primary button is usable. Confirming copies the input, closes the sheet with
 * accept() and then runs the callback; cancelling calls reject() and leaves the callback alone.
 */
#include "views/pages/PagesSheets.h"

#include "config/DesignSystem.h"
#include "models/SearchRule.h"
#include "services/UserPreferencesService.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFieldBackground.h"
#include "views/components/ModalFooterButtons.h"
#include "views/zone/SegmentedPicker.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

// Return in a field presses no button.
void noDefaultButtons(QWidget *sheet)
{
    // findChildren sees only the buttons present at the time of the call, so this must run after
    // setContainer. Both flags are cleared because an auto-default button can still become the
    // dialog's default when it takes focus.
    for (QPushButton *button : sheet->findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

KitLabel *caption(const QString &text)
{
    // Created without a parent: the label gets one when its block's layout is added to the content
    // widget's column.
    auto *label = new KitLabel(text);
    label->setPreferenceFont(12, QFont::DemiBold);
    label->setRole(C::secondaryLabel);
    return label;
}

// The order must match the picker's segments, Production then Preview, because environment() looks
// up the value by segment index.
const QStringList environments{QStringLiteral("production"), QStringLiteral("preview")};

} // namespace

PagesAddDomainSheet::PagesAddDomainSheet(std::function<void(const QString &)> onAdd, QWidget *parent)
    : ModalSheet(parent), m_onAdd(std::move(onAdd))
{
    setObjectName(QStringLiteral("addDomainSheet"));
    const auto &preferences = UserPreferencesService::shared();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_name = new QLineEdit(content);
    m_name->setObjectName(QStringLiteral("domainNameField"));
    m_name->setPlaceholderText(QStringLiteral("app.example.com"));
    m_name->setFont(preferences.getFont(13));
    modalFieldBackground(m_name, preferences.getPrimaryColor());
    column->addWidget(m_name);

    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Add"), QString(), false, true, false,
                                      preferences.getPrimaryColor(), [this] { reject(); }, [this] {
                                          // The state is checked again here, so the callback never
                                          // runs while the button is marked disabled.
                                          if (m_footer->isPrimaryDisabled())
                                              return;
                                          // The name is copied before the sheet closes and passed
                                          // on as typed, without trimming.
                                          const QString name = m_name->text();
                                          accept();
                                          // Calling an empty std::function would throw, so a sheet
                                          // made without a callback simply closes.
                                          if (m_onAdd)
                                              m_onAdd(name);
                                      });
    setContainer(new ModalContainer(QStringLiteral("Add Custom Domain"), [this] { reject(); }, content, m_footer));
    noDefaultButtons(this);
    connect(m_name, &QLineEdit::textChanged, this, &PagesAddDomainSheet::refreshState);
    m_name->setFocus();
    // No textChanged signal has come from the field yet, so the button's starting state is worked
    // out here.
    refreshState();
}

void PagesAddDomainSheet::refreshState()
{
    m_footer->setPrimaryDisabled(isBlankSearch(m_name->text()));
}

PagesEnvVarSheet::PagesEnvVarSheet(OnSave onSave, QWidget *parent) : ModalSheet(parent), m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("envVarSheet"));
    const auto &preferences = UserPreferencesService::shared();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *environmentBlock = new QVBoxLayout;
    environmentBlock->setSpacing(6);
    environmentBlock->addWidget(caption(QStringLiteral("Environment")));
    m_environment = new SegmentedPicker({QStringLiteral("Production"), QStringLiteral("Preview")}, content);
    m_environment->setObjectName(QStringLiteral("environmentPicker"));
    m_environment->setAccentColor(preferences.getPrimaryColor());
    m_environment->setCurrentIndex(0);
    // A pick is fed back as the current index, which is what environment() reads on saving.
    connect(m_environment, &SegmentedPicker::picked, m_environment, &SegmentedPicker::setCurrentIndex);
    environmentBlock->addWidget(m_environment, 0, Qt::AlignLeft);
    column->addLayout(environmentBlock);

    auto *nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(6);
    nameBlock->addWidget(caption(QStringLiteral("Name")));
    m_name = new QLineEdit(content);
    m_name->setObjectName(QStringLiteral("envVarNameField"));
    m_name->setPlaceholderText(QStringLiteral("MY_VARIABLE"));
    m_name->setFont(preferences.getFont(13));
    modalFieldBackground(m_name, preferences.getPrimaryColor());
    nameBlock->addWidget(m_name);
    column->addLayout(nameBlock);

    // The box starts unchecked and the value field starts with normal echo, so the two agree
    // before the first toggle.
    m_secret = new QCheckBox(QStringLiteral("Secret (encrypted, write-only)"), content);
    m_secret->setObjectName(QStringLiteral("envVarSecretToggle"));
    column->addWidget(m_secret);

    auto *valueBlock = new QVBoxLayout;
    valueBlock->setSpacing(6);
    valueBlock->addWidget(caption(QStringLiteral("Value")));
    m_value = new QLineEdit(content);
    m_value->setObjectName(QStringLiteral("envVarValueField"));
    m_value->setPlaceholderText(QStringLiteral("value"));
    m_value->setFont(preferences.getFont(13));
    modalFieldBackground(m_value, preferences.getPrimaryColor());
    valueBlock->addWidget(m_value);
    column->addLayout(valueBlock);
    // Masked while secret; the typed value stays either way.
    connect(m_secret, &QCheckBox::toggled, this,
            [this](bool on) { m_value->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal); });

    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Save"), QString(), false, true, false,
                                      preferences.getPrimaryColor(), [this] { reject(); }, [this] {
                                          if (m_footer->isPrimaryDisabled())
                                              return;
                                          // All four inputs are read before accept(), so the
                                          // callback works from copies and not from the widgets of
                                          // a closed sheet.
                                          const QString name = m_name->text();
                                          const QString value = m_value->text();
                                          const bool secret = m_secret->isChecked();
                                          // The local variable hides the method of the same name
                                          // even in its own initializer, so this-> is needed for
                                          // the call.
                                          const QString environment = this->environment();
                                          accept();
                                          if (m_onSave)
                                              m_onSave(name, value, secret, environment);
                                      });
    setContainer(new ModalContainer(QStringLiteral("Add Environment Variable"), [this] { reject(); }, content, m_footer));
    noDefaultButtons(this);
    connect(m_name, &QLineEdit::textChanged, this, &PagesEnvVarSheet::refreshState);
    connect(m_value, &QLineEdit::textChanged, this, &PagesEnvVarSheet::refreshState);
    m_name->setFocus();
    // Both fields are empty at this point, so Save starts out disabled.
    refreshState();
}

QString PagesEnvVarSheet::environment() const
{
    // Index 1 gives "preview"; an index outside the list, such as -1 for no selection, falls back
    // to "production".
    return environments.value(m_environment->currentIndex(), environments.first());
}

void PagesEnvVarSheet::refreshState()
{
    // The two fields are tested differently: the name goes through isBlankSearch, while the value
    // only has to be non-empty, so a single space counts as a value.
    m_footer->setPrimaryDisabled(isBlankSearch(m_name->text()) || m_value->text().isEmpty());
}
