#include "views/kv/KeyValueEditorSheet.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/KVViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/ElidedName.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFieldBackground.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/PrimaryButton.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

KitLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new KitLabel(text, parent);
    label->setSystemFont(12, QFont::DemiBold);
    label->setRole(C::secondaryLabel);
    return label;
}

// Whether the text would read otherwise than it is: a character it holds is hidden or reorders what follows
// (tabs and line breaks read as they are), or marks are stacked on one letter past a few.
bool readsOtherwise(const QString &text)
{
    const QString withoutTabs = QString(text).remove(QLatin1Char('\t'));
    return shownName(withoutTabs, LineBreaks::Kept).size() != withoutTabs.size();
}

} // namespace

KeyValueEditorSheet::KeyValueEditorSheet(std::shared_ptr<KVViewModel> viewModel, std::optional<KVKey> existingKey,
                                         std::function<void()> onDismiss, QWidget *parent)
    : ModalSheet(parent), m_viewModel(std::move(viewModel)), m_existingKey(std::move(existingKey)),
      m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("KeyValueEditorSheet"));
    build();
    connect(m_viewModel.get(), &KVViewModel::isMutatingChanged, this, &KeyValueEditorSheet::refreshState);
    connect(m_keyName, &QLineEdit::textChanged, this, &KeyValueEditorSheet::refreshState);
    if (m_existingKey) {
        m_keyName->setText(m_existingKey->name);
        readValue();
    }
    refreshState();
}

KeyValueEditorSheet::~KeyValueEditorSheet() = default;

std::optional<std::optional<qint64>> KeyValueEditorSheet::parseExpirationTtl(const QString &text)
{
    if (KVViewModel::trimBlanks(text).isEmpty())
        return std::optional<qint64>();
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok, 10);
    if (!ok || seconds < 60)
        return std::nullopt;
    return std::optional<qint64>(seconds);
}

QString KeyValueEditorSheet::notTextMessage(qsizetype byteCount)
{
    return (byteCount == 1 ? QStringLiteral("This value is not UTF-8 text (%1 byte) and can't be edited here.") : QStringLiteral("This value is not UTF-8 text (%1 bytes) and can't be edited here."))
        .arg(byteCount);
}

const QString KeyValueEditorSheet::writtenOutNotice =
    QStringLiteral("This value holds hidden or direction characters, written out here as <U+XXXX>. Choose Edit Value "
                   "to edit the value as it is.");

QString KeyValueEditorSheet::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QString KeyValueEditorSheet::valueNoticeText() const
{
    return m_valueNotice->isHidden() ? QString() : m_valueNotice->text();
}

void KeyValueEditorSheet::build()
{
    const auto &preferences = UserPreferencesService::shared();
    const QColor accent = preferences.getPrimaryColor();
    const bool isNew = !m_existingKey;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const auto group = [&](const QString &label, QWidget *field) {
        auto *box = new QVBoxLayout;
        box->setSpacing(6);
        box->addWidget(fieldLabel(label, content));
        box->addWidget(field);
        column->addLayout(box);
    };

    m_keyName = new QLineEdit(content);
    m_keyName->setObjectName(QStringLiteral("keyNameField"));
    m_keyName->setPlaceholderText(QStringLiteral("my-key-name"));
    m_keyName->setFont(preferences.getFont(13));
    m_keyName->setEnabled(isNew); // an existing key keeps its name
    modalFieldBackground(m_keyName, accent);
    if (isNew) {
        group(QStringLiteral("Key Name"), m_keyName);
    } else {
        // A name the server sent: drawn written out and cut in its middle, never in a field that would draw it raw.
        m_keyName->hide();
        m_keyNameLabel = new NameLabel(m_existingKey->name, content);
        m_keyNameLabel->setObjectName(QStringLiteral("keyNameLabel"));
        m_keyNameLabel->setFont(preferences.getFont(13));
        m_keyNameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        group(QStringLiteral("Key Name"), m_keyNameLabel);
    }

    auto *valueHost = new QWidget(content);
    auto *stack = new QGridLayout(valueHost);
    stack->setContentsMargins(0, 0, 0, 0);
    m_value = new QPlainTextEdit(valueHost);
    m_value->setObjectName(QStringLiteral("valueEditor"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_value->setFont(mono);
    m_value->setFixedHeight(220);
    m_value->setTabChangesFocus(true);
    m_value->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                          " padding: 4px; }")
                               .arg(DesignSystem::color(C::textBackground).name(QColor::HexArgb),
                                    DesignSystem::color(C::primaryLabel).name(QColor::HexArgb),
                                    DesignSystem::color(C::separator).name(QColor::HexArgb)));
    stack->addWidget(m_value, 0, 0);
    m_spinner = new ActivityIndicator(16, valueHost);
    m_spinner->setObjectName(QStringLiteral("valueSpinner"));
    stack->addWidget(m_spinner, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    m_spinner->setContentsMargins(8, 8, 8, 8);
    m_spinner->hide();
    group(QStringLiteral("Value"), valueHost);

    m_valueNotice = new KitLabel(QString(), content);
    m_valueNotice->setObjectName(QStringLiteral("valueNotice"));
    m_valueNotice->setSystemFont(12);
    m_valueNotice->setRole(C::secondaryLabel);
    m_valueNotice->setWrapping(true);
    m_valueNotice->hide();
    column->addWidget(m_valueNotice);
    m_editValue = new QPushButton(QStringLiteral("Edit Value"), content);
    m_editValue->setObjectName(QStringLiteral("editValueButton"));
    m_editValue->hide();
    connect(m_editValue, &QPushButton::clicked, this, &KeyValueEditorSheet::editValueAsItIs);
    column->addWidget(m_editValue, 0, Qt::AlignLeft);

    m_ttl = new QLineEdit(content);
    m_ttl->setObjectName(QStringLiteral("ttlField"));
    // A blank TTL on an edit keeps the key's expiry (it is sent again); removing it is a choice of its own.
    m_ttl->setPlaceholderText(isNew ? QStringLiteral("e.g. 3600, leave blank for no expiration")
                                    : QStringLiteral("e.g. 3600, leave blank to keep the key's expiry"));
    m_ttl->setFont(preferences.getFont(13));
    modalFieldBackground(m_ttl, accent);
    group(QStringLiteral("Expiration TTL (seconds, optional)"), m_ttl);
    if (!isNew) {
        m_removeExpiry = new QCheckBox(QStringLiteral("Remove expiry"), content);
        m_removeExpiry->setObjectName(QStringLiteral("removeExpiry"));
        // One or the other: a TTL replaces the expiry, a removal drops it.
        connect(m_removeExpiry, &QCheckBox::toggled, m_ttl, [this](bool remove) {
            m_ttl->setEnabled(!remove);
            if (remove)
                m_error->hide();
        });
        column->addWidget(m_removeExpiry);
    }

    m_error = new KitLabel(QString(), content);
    m_error->setObjectName(QStringLiteral("ttlError"));
    m_error->setSystemFont(12);
    m_error->setRole(C::red);
    m_error->setWrapping(true);
    m_error->hide();
    column->addWidget(m_error);

    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), isNew ? QStringLiteral("Create") : QStringLiteral("Save"),
                                      QString(), false, true, false, accent, [this] { dismiss(); }, [this] { save(); });
    setContainer(new ModalContainer(isNew ? QStringLiteral("New Key") : QStringLiteral("Edit Key"), [this] { dismiss(); },
                                    content, m_footer));
    // Return in a field must not press a footer button.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Escape and the window's close end the sheet like Cancel.
    connect(this, &QDialog::finished, this, [this] { dismiss(); });
    if (isNew)
        m_keyName->setFocus();
    else
        m_value->setFocus();
}

void KeyValueEditorSheet::readValue()
{
    m_isLoadingValue = true;
    m_value->setReadOnly(true);
    m_spinner->show();
    QPointer<KeyValueEditorSheet> self(this);
    m_viewModel->readValue(*m_existingKey, [self](std::optional<QByteArray> bytes) {
        if (!self)
            return; // the sheet was closed meanwhile
        self->m_isLoadingValue = false;
        self->m_spinner->hide();
        if (!bytes) {
            self->m_valueUnavailable = true; // the toast names the failure
        } else {
            self->m_storedBytes = *bytes;
            self->m_storedText = KVValueText::fromBytes(*bytes);
            if (self->m_storedText) {
                const QString &display = self->m_storedText->displayText();
                self->m_valueWrittenOut = readsOtherwise(display);
                if (self->m_valueWrittenOut) {
                    self->m_value->setPlainText(shownName(display, LineBreaks::Kept));
                    self->m_valueNotice->setText(writtenOutNotice);
                    self->m_valueNotice->show();
                    self->m_editValue->show();
                } else {
                    self->m_value->setPlainText(display);
                    self->m_value->setReadOnly(false);
                }
            } else {
                self->m_valueNotice->setText(notTextMessage(bytes->size()));
                self->m_valueNotice->show();
            }
        }
        self->refreshState();
    });
}

void KeyValueEditorSheet::editValueAsItIs()
{
    if (!m_valueWrittenOut || !m_storedText)
        return;
    m_valueWrittenOut = false;
    m_valueNotice->hide();
    m_editValue->hide();
    m_value->setPlainText(m_storedText->displayText());
    m_value->setReadOnly(false);
    m_value->setFocus();
}

void KeyValueEditorSheet::refreshState()
{
    const bool blankName = !m_existingKey && KVViewModel::trimBlanks(m_keyName->text()).isEmpty();
    m_footer->setPrimaryDisabled(blankName || m_viewModel->isMutating() || m_isLoadingValue || m_valueUnavailable);
}

void KeyValueEditorSheet::save()
{
    if (m_footer->isPrimaryDisabled())
        return;
    m_error->hide();
    const bool removeExpiry = m_removeExpiry && m_removeExpiry->isChecked();
    // A removal sends no TTL, whatever the field still holds.
    const std::optional<std::optional<qint64>> ttl =
        removeExpiry ? std::optional<std::optional<qint64>>(std::in_place) : parseExpirationTtl(m_ttl->text());
    if (!ttl) {
        m_error->setText(ttlErrorText);
        m_error->show();
        return;
    }
    QPointer<KeyValueEditorSheet> self(this);
    const QString keyName = m_existingKey ? m_existingKey->name : m_keyName->text();
    m_viewModel->writeValue(keyName, valueBytes(), *ttl, !m_existingKey, [self](bool success) {
        if (!self)
            return;
        if (success) {
            self->dismiss();
        } else if (const auto &refusal = self->m_viewModel->expiryRefusal()) {
            // Nothing was sent: the sheet keeps the edit and says why; Save tries again.
            self->m_error->setText(*refusal);
            self->m_error->show();
        }
    }, removeExpiry);
    refreshState();
}

QByteArray KeyValueEditorSheet::valueBytes() const
{
    if (m_existingKey && (!m_storedText || m_valueWrittenOut))
        return m_storedBytes; // not text, or shown written out: read-only, sent as read
    // The raw text keeps what plain text would change (a no-break space becomes a space there); its
    // block and line separators are the editor's line breaks.
    QString text = m_value->document()->toRawText();
    if (m_storedText)
        return m_storedText->bytesFor(text);
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text.toUtf8();
}

void KeyValueEditorSheet::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    if (isVisible())
        accept();
    if (m_onDismiss)
        m_onDismiss();
}
