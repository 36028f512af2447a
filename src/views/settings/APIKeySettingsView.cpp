/*
 * Lets the user enter, verify, reveal and remove the Cloudflare API token and shows whether one is
 * stored. The stored token is not written into the field; the bullets of mask() stand for it, and
 * the saving code treats that exact string as nothing to save. The stored state is read once at
 * construction and again whenever the view model reports a sign-in. Reading and saving are
 * coroutines, so after each wait they check that the page still exists before touching its
 * widgets.
 */
#include "views/settings/APIKeySettingsView.h"

#include "config/DesignSystem.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/AuthViewModel.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/KitLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SectionHeader.h"
#include "views/components/SettingsPageHeader.h"
#include "views/components/SymbolView.h"
#include "views/onboarding/TokenPermissionsGuideView.h"
#include "views/settings/SettingsKit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using C = DesignSystem::Color;

namespace {

const QString connectedSubtitle = QStringLiteral("Token saved · stored in system keyring");
const QString disconnectedSubtitle = QStringLiteral("Connect your Cloudflare account");

// The field's box: a focus ring in the primary colour while the field has focus.
class EntryBox : public RoundedPanel
{
public:
    explicit EntryBox(QWidget *parent) : RoundedPanel(parent)
    {
        setRadius(8);
        setFill(C::controlBackground);
        setFixedHeight(38);
        // A field that starts without focus sends no event, so the resting border has to be set
        // here.
        applyRing(false);
    }
    void applyRing(bool focused)
    {
        // The primary colour is read at each call, so a changed preference shows the next time the
        // field gains focus.
        if (focused)
            setBorderColor(DesignSystem::withOpacity(UserPreferencesService::shared().getPrimaryColor(), 0.6), 1.5);
        else
            setBorder(C::separator, 1.0, 0.5);
    }
};

// Passes the line edit's focus changes on to the box around it, because focus events go to the
// field and not to its parent.
class FocusWatcher : public QObject
{
public:
    FocusWatcher(EntryBox *box, QObject *parent) : QObject(parent), m_box(box) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_box->applyRing(true);
        else if (event->type() == QEvent::FocusOut)
            m_box->applyRing(false);
        // Returning true would keep the event from the field, which needs it to handle its own
        // cursor and focus.
        return false;
    }

private:
    // Not owned. The watcher is a child of the field, which is a child of this box, so deleting
    // the box removes all three.
    EntryBox *m_box;
};

} // namespace

// The fixed length of 32 bullets gives no hint of the real token's length. Other methods recognise
// the mask by comparing with this string, so every use must go through here.
QString APIKeySettingsView::mask()
{
    return QString(32, QChar(0x2022));
}

// Decides what the field should hold once the stored state is known; a single bullet is enough to
// count as mask text. With a token stored, "" and "abc" both become the mask, while text with a
// bullet stays. With none stored, text with a bullet becomes "" and "abc" stays, so a token being
// typed is not lost.
QString APIKeySettingsView::refreshedFieldText(bool tokenStored, const QString &fieldText)
{
    const bool hasBullet = fieldText.contains(QChar(0x2022));
    if (tokenStored)
        return fieldText.isEmpty() || !hasBullet ? mask() : fieldText;
    return hasBullet ? QString() : fieldText;
}

APIKeySettingsView::APIKeySettingsView(std::shared_ptr<AuthViewModel> viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("apiKeySettings"));
    QVBoxLayout *column = SettingsKit::scrollColumn(this);
    QWidget *content = column->parentWidget();
    QWidget *header = settingsPageHeader(QStringLiteral("key.fill"), C::blue, QStringLiteral("API Key"),
                                         disconnectedSubtitle, content);
    // The label is looked up by object name and is null if the header has none of that name, which
    // is why setHasToken() tests it.
    m_subtitle = header->findChild<KitLabel *>(QStringLiteral("settingsPageSubtitle"));
    column->addWidget(header);
    column->addWidget(new SettingsKit::Divider(content));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 20, 24, 24);
    body->setSpacing(20);

    // Status card
    auto *card = new RoundedPanel(content);
    card->setObjectName(QStringLiteral("tokenStatusCard"));
    card->setRadius(12);
    card->setFill(C::green, 0.06);
    card->setBorder(C::green, 0.2, 1.0);
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(12, 12, 12, 12);
    cardRow->setSpacing(12);
    auto *badge = new RoundedPanel(card);
    badge->setRadius(16);
    badge->setFill(C::green, 0.15);
    badge->setFixedSize(32, 32);
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new SymbolView(QStringLiteral("checkmark.shield.fill"), 14, C::green, badge), 0, Qt::AlignCenter);
    cardRow->addWidget(badge);
    auto *cardTexts = new QVBoxLayout;
    cardTexts->setSpacing(2);
    cardTexts->addWidget(SettingsKit::label(QStringLiteral("API token active"), 13, QFont::DemiBold, C::green, card));
    cardTexts->addWidget(SettingsKit::label(QStringLiteral("Stored securely in system keyring"), 11, QFont::Normal,
                                            C::secondaryLabel, card));
    cardRow->addLayout(cardTexts);
    cardRow->addStretch(1);
    auto *removeButton = new QPushButton(QStringLiteral("Remove"), card);
    removeButton->setObjectName(QStringLiteral("removeToken"));
    removeButton->setFlat(true);
    removeButton->setCursor(Qt::PointingHandCursor);
    removeButton->setFont(DesignSystem::systemFont(12));
    // A style sheet holds a fixed colour value, so the text is built in a function that can run
    // again and pick up the current red.
    followAppearance(removeButton, [removeButton] {
        removeButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 6px; }")
                                        .arg(DesignSystem::color(C::red).name()));
    });
    connect(removeButton, &QPushButton::clicked, this, &APIKeySettingsView::remove);
    cardRow->addWidget(removeButton);
    // Hidden until refreshTokenUIState() has looked for a stored token, so the card makes no claim
    // before that.
    card->setVisible(false);
    m_statusCard = card;
    body->addWidget(card);

    // Entry block
    auto *entry = new QVBoxLayout;
    entry->setSpacing(8);
    entry->addWidget(SettingsKit::label(QStringLiteral("Cloudflare API Token"), 13, QFont::Medium, C::secondaryLabel, content));
    auto *box = new EntryBox(content);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 0, 12, 0);
    boxRow->setSpacing(8);
    boxRow->addWidget(new SymbolView(QStringLiteral("key"), 13, C::secondaryLabel, box));
    m_field = new QLineEdit(box);
    m_field->setObjectName(QStringLiteral("apiTokenField"));
    m_field->setAccessibleName(QStringLiteral("Cloudflare API Token"));
    m_field->setPlaceholderText(QStringLiteral("Paste your Cloudflare API token"));
    m_field->setFrame(false);
    // The hidden start has to match the eye button's first symbol and tip, since the click handler
    // below takes the current state from this echo mode and keeps no flag.
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setFont(DesignSystem::systemFont(13));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_field->installEventFilter(new FocusWatcher(box, m_field));
    boxRow->addWidget(m_field, 1);
    auto *eye = new SettingsKit::SymbolButton(QStringLiteral("eye"), 13, 22, box);
    eye->setObjectName(QStringLiteral("toggleTokenVisibility"));
    eye->setToolTip(QStringLiteral("Show token"));
    eye->setAccessibleName(QStringLiteral("Show token"));
    m_eye = eye;
    connect(eye, &QAbstractButton::clicked, this, [this, eye] {
        const bool show = m_field->echoMode() == QLineEdit::Password;
        m_field->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
        m_field->setFont(show ? DesignSystem::monospacedSystemFont(13) : DesignSystem::systemFont(13));
        eye->setSymbol(show ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
        eye->setToolTip(show ? QStringLiteral("Hide token") : QStringLiteral("Show token"));
        // Copies the tip just set, so it must come after setToolTip() or it would announce the
        // previous action.
        eye->setAccessibleName(eye->toolTip());
    });
    boxRow->addWidget(eye);
    entry->addWidget(box);
    auto *note = SettingsKit::label(QStringLiteral("Your token is encrypted and stored in the system keyring. It is never "
                                                   "sent anywhere except Cloudflare's API."),
                                    11, QFont::Normal, C::secondaryLabel, content);
    note->setWrapping(true);
    entry->addWidget(note);
    body->addLayout(entry);

    // Save row, right under the field: signing in needs no scrolling past the permission tables.
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    m_save = new PrimaryButton(QStringLiteral("Save & Verify Token"), {}, content);
    m_save->setObjectName(QStringLiteral("saveToken"));
    m_save->setSymbol(QStringLiteral("checkmark.circle.fill"));
    // save() returns a task that is dropped here. A QCoro task starts at once and runs on without
    // its handle.
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
    saveRow->addWidget(m_save);
    body->addLayout(saveRow);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Return takes the button's route, so an empty field, the mask or a running check blocks
        // it as well.
        if (m_save->isEnabled())
            m_save->click();
    });

    // Permissions block
    auto *permissions = new QVBoxLayout;
    permissions->setSpacing(8);
    permissions->addWidget(sectionHeader(QStringLiteral("Required Token Permissions"), content));
    permissions->addWidget(new TokenPermissionsGuideView(content));
    auto *warning = new QHBoxLayout;
    warning->setContentsMargins(0, 2, 0, 0);
    warning->setSpacing(8);
    warning->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12, C::orange, content), 0, Qt::AlignTop);
    auto *warningText = SettingsKit::label(
        QStringLiteral("Getting \"Authentication error\" on a specific tab? It almost always means one row in the tables "
                       "above is missing from your token. Zone Settings is the one people miss most."),
        11, QFont::Normal, C::secondaryLabel, content);
    warningText->setWrapping(true);
    warning->addWidget(warningText, 1);
    permissions->addLayout(warning);
    body->addLayout(permissions);

    column->addLayout(body);
    // Takes up the spare height, so the blocks stay together at the top of a tall window.
    column->addStretch(1);

    connect(m_field, &QLineEdit::textChanged, this, &APIKeySettingsView::updateSaveButton);
    // A null view model is accepted: the page still shows the stored state, and save() returns
    // early.
    if (m_viewModel) {
        connect(m_viewModel.get(), &AuthViewModel::isLoadingChanged, this, [this](bool loading) {
            m_save->setLoading(loading);
            m_save->setText(loading ? QStringLiteral("Verifying…") : QStringLiteral("Save & Verify Token"));
            // The loading flag is part of the button's rule, so the rule is applied again at both
            // the start and the end of a check.
            updateSaveButton();
        });
        connect(m_viewModel.get(), &AuthViewModel::isAuthenticatedChanged, this, [this](bool authenticated) {
            // Only a sign-in is followed here; remove() resets the page by itself.
            if (authenticated)
                refreshTokenUIState();
        });
    }
    // Nothing has emitted textChanged yet, so Save is switched off by hand. This comes first
    // because the refresh below may finish only later.
    updateSaveButton();
    refreshTokenUIState();
}

// Returns the mask, not a token, while the field stands for a stored one.
QString APIKeySettingsView::fieldText() const
{
    return m_field->text();
}

// Keeps the flag, the card and the subtitle in step. The field is left to the callers, which each
// want different text in it.
void APIKeySettingsView::setHasToken(bool value)
{
    m_hasToken = value;
    m_statusCard->setVisible(value);
    if (m_subtitle)
        m_subtitle->setText(value ? connectedSubtitle : disconnectedSubtitle);
}

void APIKeySettingsView::updateSaveButton()
{
    const QString text = m_field->text();
    const bool loading = m_viewModel && m_viewModel->isLoading();
    // The mask is refused because saving it would send 32 bullets for verification as if they were
    // a token.
    m_save->setEnabled(!loading && !text.isEmpty() && text != mask());
}

QCoro::Task<> APIKeySettingsView::refreshTokenUIState()
{
    // The page can be deleted while the coroutine waits. The guarded pointer shows that, and the
    // local shared_ptr keeps the view model alive until the end.
    QPointer<APIKeySettingsView> self(this);
    auto viewModel = m_viewModel;
    // A failed bootstrap does not end the refresh: the code goes on with whatever cachedToken()
    // returns, and a missing or empty value counts as no token.
    try {
        co_await KeychainService::bootstrapIfNeeded();
    } catch (...) {
    }
    if (!self || KeychainService::waitsEnded())
        co_return;
    if (viewModel)
        viewModel->reconcileAuthenticationFromKeychain();
    const auto cached = KeychainService::cachedToken();
    const bool stored = cached && !cached->isEmpty();
    setHasToken(stored);
    const QString next = refreshedFieldText(stored, m_field->text());
    // setText() moves the cursor to the end and clears the undo history even for equal text, so it
    // is called only for a real change.
    if (next != m_field->text())
        m_field->setText(next);
}

QCoro::Task<> APIKeySettingsView::save()
{
    // Copied before the wait, because the field can be edited or deleted while the check runs.
    const QString token = m_field->text();
    // Repeats the button's tests on the text, so a call that does not come from the button cannot
    // submit the mask.
    if (token.isEmpty() || token == mask() || !m_viewModel)
        co_return;
    QPointer<APIKeySettingsView> self(this);
    auto viewModel = m_viewModel;
    bool saved = false;
    try {
        saved = co_await viewModel->saveToken(token);
    } catch (...) {
        // An exception counts as a refused token and goes on to the failure message below.
        saved = false;
    }
    if (saved) {
        StatusBarService::shared().show(QStringLiteral("API token saved successfully"), StatusBarType::success, 4.0);
        // The status bar does not belong to this page, so success is reported even if the page was
        // closed meanwhile. Only the page's own widgets need the test.
        if (self) {
            setHasToken(true);
            // Replaces the typed token with the mask, and the resulting textChanged switches Save
            // off.
            m_field->setText(mask());
        }
        co_return;
    }
    // The typed text stays so the user can correct it.
    const QString message = viewModel->errorMessage().value_or(QStringLiteral("The token could not be saved."));
    StatusBarService::shared().show(QStringLiteral("Failed: ") + message, StatusBarType::error, 4.0);
}

void APIKeySettingsView::remove()
{
    if (m_viewModel)
        m_viewModel->deleteToken();
    // The page is reset directly, since the handler for isAuthenticatedChanged ignores a sign-out.
    // Clearing the field then also disables Save through textChanged.
    setHasToken(false);
    m_field->clear();
}
