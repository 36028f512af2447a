// The token step: the field, its show and save controls, the permissions guide and the check of a saved
// token. It is built when the step is first shown.
#include "views/onboarding/OnboardingView.h"

#include "config/DesignSystem.h"
#include "models/TokenPermissionCatalog.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/AuthViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AfterFirstFrame.h"
#include "views/components/BrandIconView.h"
#include "views/components/KitLabel.h"
#include "views/components/LinkButton.h"
#include "views/components/PrimaryButton.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SecondaryButton.h"
#include "views/components/ServerText.h"
#include "views/components/SymbolView.h"
#include "views/onboarding/OnboardingParts.h"
#include "views/onboarding/PermissionsGuideSheet.h"

#include <QDesktopServices>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace onboarding;

// Returns a page without a parent; ensureStepBuilt calls this once and hands the page to a scroll
// area, which then owns it. The members set here are what refreshTokenStep works on. Visibility,
// enabled state and error text are left to that method, which runs in the same refresh that first
// shows the step.
QWidget *OnboardingView::buildToken()
{
    auto *page = new QWidget;
    auto *column = stepColumn(page, 32);
    // Tighter than the 20 that stepColumn sets, as this step has more blocks than the others.
    column->setSpacing(16);
    column->addWidget(new IconTile(72, 20, DesignSystem::color(C::blue), QStringLiteral("key.fill"), 30, 0.3, 14, 6, page),
                      0, Qt::AlignHCenter);
    column->addWidget(titleBlock(OnboardingFlow::steps().at(1), 22, 14, 8, page));

    // Connected form.
    auto *banner = new RoundedPanel(page);
    banner->setRadius(8);
    banner->setFill(C::green, 0.12);
    banner->setBorder(C::green, 0.3, 1);
    {
        auto *row = new QHBoxLayout(banner);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(8);
        row->addWidget(new SymbolView(QStringLiteral("checkmark.shield.fill"), 16, C::green, banner));
        row->addWidget(label(QStringLiteral("Token connected · press Continue to go on"), 13, QFont::Medium, C::green, banner));
    }
    // The banner and the entry form below are alternatives: refreshTokenStep shows one and hides
    // the other, depending on whether the flow has a token.
    m_connected = banner;
    column->addWidget(banner, 0, Qt::AlignHCenter);

    // Entry form: three blocks, each at most 420 wide.
    m_entry = new QWidget(page);
    // Equal minimum and maximum fix the width, while the height stays free to follow the wrapped
    // texts.
    m_entry->setMaximumWidth(420);
    m_entry->setMinimumWidth(420);
    auto *blocks = new QVBoxLayout(m_entry);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(14);

    auto *keyring = new RoundedPanel(m_entry);
    keyring->setRadius(10);
    keyring->setFill(C::primaryLabel, 0.05);
    {
        auto *row = new QHBoxLayout(keyring);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        // Aligned to the top so that the symbol stays beside the first line when the notice wraps.
        row->addWidget(new SymbolView(QStringLiteral("lock.shield.fill"), 16, C::blue, keyring), 0, Qt::AlignTop);
        auto *notice = label(QStringLiteral("When you save your token, the system may ask once for your login password. "
                                            "That allows Larkspan to store the token securely in the system keyring. "
                                            "You will not need to enter it again each launch."),
                             12, QFont::Normal, C::secondaryLabel, keyring);
        notice->setWrapping(true);
        row->addWidget(notice, 1);
    }
    blocks->addWidget(keyring);

    auto *permissions = new RoundedPanel(m_entry);
    permissions->setRadius(10);
    permissions->setFill(C::orange, 0.08);
    {
        auto *row = new QHBoxLayout(permissions);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        row->addWidget(new SymbolView(QStringLiteral("checklist"), 16, C::orange, permissions), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(6);
        texts->addWidget(label(QStringLiteral("Required token permissions"), 12, QFont::DemiBold, C::primaryLabel, permissions));
        auto *body = label(QStringLiteral("DNS management needs a few zone permissions. Using KV, R2, Workers, Tunnels, "
                                          "or Pages? You'll need account permissions too. Zone Settings is the one "
                                          "people miss most, since it's separate from \"Zone\" and \"SSL and "
                                          "Certificates.\""),
                           12, QFont::Normal, C::secondaryLabel, permissions);
        body->setWrapping(true);
        texts->addWidget(body);
        auto *open = new LinkButton(QStringLiteral("View required permissions"), permissions);
        open->setFont(DesignSystem::systemFont(12, QFont::DemiBold));
        open->setSymbol(QStringLiteral("chevron.right"));
        open->setSymbolSize(9);
        open->setSymbolTrailing(true);
        connect(open, &QPushButton::clicked, this, [this] { PermissionsGuideSheet::present(this); });
        m_permissionsButton = open;
        texts->addWidget(open, 0, Qt::AlignLeft);
        row->addLayout(texts, 1);
    }
    blocks->addWidget(permissions);

    auto *entry = new QWidget(m_entry);
    auto *entryColumn = new QVBoxLayout(entry);
    entryColumn->setContentsMargins(0, 0, 0, 0);
    entryColumn->setSpacing(8);
    m_fieldRow = new RoundedPanel(entry);
    m_fieldRow->setRadius(10);
    m_fieldRow->setFill(C::primaryLabel, 0.05);
    m_fieldRow->setFixedHeight(42);
    {
        auto *row = new QHBoxLayout(m_fieldRow);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(8);
        row->addWidget(new SymbolView(QStringLiteral("key"), 13, C::secondaryLabel, m_fieldRow));
        m_tokenField = new QLineEdit(m_fieldRow);
        m_tokenField->setObjectName(QStringLiteral("tokenField"));
        m_tokenField->setFrame(false);
        m_tokenField->setPlaceholderText(QStringLiteral("Paste Cloudflare API token…"));
        // Starts masked; from then on refreshTokenStep sets the echo mode from the flow's
        // showToken.
        m_tokenField->setEchoMode(QLineEdit::Password);
        m_tokenField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
        m_tokenField->setFont(DesignSystem::systemFont(13));
        m_tokenField->setAccessibleName(QStringLiteral("API token"));
        // The row's border depends on the field's focus, which the flow knows nothing about. The
        // filter lets OnboardingView::eventFilter see the focus changes and ask for a refresh.
        m_tokenField->installEventFilter(this);
        row->addWidget(m_tokenField, 1);
        auto *eye = new EyeButton(m_fieldRow);
        eye->setPlain(false);
        m_eye = eye;
        row->addWidget(eye);
        // Typing goes to the flow from here, and the flow's token comes back through
        // refreshTokenStep. That method writes to the field only when the two texts differ, so the
        // pair does not keep setting each other off.
        connect(m_tokenField, &QLineEdit::textChanged, this, [this](const QString &t) { m_flow->setApiToken(t); });
        // Enter does what the save button does, while that button can be pressed.
        connect(m_tokenField, &QLineEdit::returnPressed, this, [this] {
            // Asking the button instead of repeating its conditions keeps Enter and click in step:
            // nothing happens with an empty token or during a save. isVisibleTo looks only at
            // hiding below m_entry, so it turns false when m_saveRow is hidden, whatever the state
            // of the window.
            if (m_save && m_save->isEnabled() && m_save->isVisibleTo(m_entry))
                m_save->click();
        });
        // The button does not toggle itself. It flips the flag in the flow, and symbol, echo mode
        // and font follow in the next refresh.
        connect(eye, &QToolButton::clicked, this, [this] { m_flow->setShowToken(!m_flow->showToken()); });
    }
    entryColumn->addWidget(m_fieldRow);

    // This row and m_progressRow take turns: during a save the progress row stands in for the
    // buttons, so a second save cannot be started.
    m_saveRow = new QWidget(entry);
    {
        auto *row = new QHBoxLayout(m_saveRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        m_save = new TintedButton(QStringLiteral("Save & Verify"), m_saveRow);
        m_save->setSymbol(QStringLiteral("checkmark.circle.fill"));
        connect(m_save, &QPushButton::clicked, this, [this] { m_flow->saveToken(); });
        row->addWidget(m_save);
        row->addStretch(1);
        auto *link = new LinkButton(QStringLiteral("Get a token →"), m_saveRow);
        link->setFont(DesignSystem::systemFont(12));
        connect(link, &QPushButton::clicked, link,
                [] { QDesktopServices::openUrl(QUrl(TokenPermissionCatalog::apiTokensUrl())); });
        row->addWidget(link);
    }
    entryColumn->addWidget(m_saveRow);
    m_progressRow = new QWidget(entry);
    {
        auto *row = new QHBoxLayout(m_progressRow);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(6);
        row->addWidget(new ActivityIndicator(14, m_progressRow));
        row->addWidget(label(QStringLiteral("Verifying token…"), 12, QFont::Normal, C::secondaryLabel, m_progressRow));
        row->addStretch(1);
    }
    entryColumn->addWidget(m_progressRow);
    // Must stay in the same parent as the field row: bringErrorIntoView scrolls to the error's
    // parent in order to show the field and the message together.
    m_error = label(QString(), 12, QFont::Normal, C::red, entry);
    m_error->setWrapping(true);
    m_error->setObjectName(QStringLiteral("tokenError"));
    entryColumn->addWidget(m_error);
    blocks->addWidget(entry);

    // Centred between stretches, not by alignment: an aligned item is asked its wrapped height at the
    // column's width rather than at its own 420.
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(m_entry);
    centred->addStretch(1);
    column->addLayout(centred);
    // Counterpart of the stretch at the top of stepColumn; the two share the spare height and so
    // centre the content.
    column->addStretch(1);
    return page;
}

// Scrolls so that a new error message and its field can be seen. The message has only just been
// set when this is called, so its height is not yet part of the layout. The work therefore waits
// for the event loop and then delivers the pending layout requests, one pass for each widget
// between the error and this view, before it measures anything.
void OnboardingView::bringErrorIntoView()
{
    // With this view as the context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // The message may have been cleared between the request and this call, and then there is
        // nothing to scroll to.
        if (!m_error || m_error->isHidden())
            return;
        // Each layout between the error and the scrolling step answers a request posted by the one below it.
        for (QWidget *w = m_error; w && w != this; w = w->parentWidget())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The field and the error under it, from the innermost scrolling area out.
        QWidget *entry = m_error->parentWidget();
        // Going outwards matters with nested areas: the inner one moves the entry first, and the
        // outer one then works with its new position. The 16 keeps some space above or below the
        // entry.
        for (QWidget *w = entry->parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w))
                area->ensureWidgetVisible(entry, 0, 16);
    });
}

// Copies the flow's state into the token page. It may run at any time and any number of times, but
// only once buildToken has created the widgets; refresh checks m_tokenField for that.
void OnboardingView::refreshTokenStep()
{
    m_connected->setVisible(m_flow->hasToken());
    m_entry->setVisible(!m_flow->hasToken());
    // setText moves the cursor to the end and clears selection and undo history even when the text
    // is the same. Without the comparison, typing in the middle of a token would throw the cursor
    // to its end at the next refresh.
    if (m_tokenField->text() != m_flow->apiToken())
        m_tokenField->setText(m_flow->apiToken());
    m_tokenField->setEchoMode(m_flow->showToken() ? QLineEdit::Normal : QLineEdit::Password);
    m_tokenField->setFont(m_flow->showToken() ? DesignSystem::monospacedSystemFont(13) : DesignSystem::systemFont(13));
    // The cast relies on buildToken storing an EyeButton in m_eye; another kind of button there
    // would break it.
    static_cast<EyeButton *>(m_eye)->setPlain(m_flow->showToken());
    // Read-only instead of disabled, because a disabled field would lose the keyboard focus during
    // the save.
    m_tokenField->setReadOnly(m_flow->isSaving());
    // Enter in the field follows this state too, since its handler asks the button.
    m_save->setEnabled(!m_flow->apiToken().isEmpty() && !m_flow->isSaving());
    m_saveRow->setVisible(!m_flow->isSaving());
    m_progressRow->setVisible(m_flow->isSaving());
    setServerText(m_error, m_flow->errorMessage().value_or(QString()));
    m_error->setVisible(m_flow->errorMessage().has_value());
    // Refreshes also come from focus and preference changes, and scrolling on each would pull the
    // page away from the user. So it scrolls only when the message differs from the last one. Once
    // the message has been cleared, m_shownError is empty again, and the same text coming back
    // counts as new.
    if (const QString error = m_flow->errorMessage().value_or(QString()); error != m_shownError) {
        m_shownError = error;
        if (!error.isEmpty())
            bringErrorIntoView();
    }

    // Read anew on each refresh, so a changed primary colour reaches the border while the field
    // has focus.
    const QColor primary = UserPreferencesService::shared().getPrimaryColor();
    if (m_tokenField->hasFocus())
        m_fieldRow->setBorderColor(DesignSystem::withOpacity(primary, 0.8), 1.5);
    else
        m_fieldRow->setBorder(C::primaryLabel, 0.12, 1);
}
