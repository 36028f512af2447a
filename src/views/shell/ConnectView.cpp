/*
 * Lays out one centred column and shows it in one of three states: signed out, waiting for the
 * keyring, or keyring failure. Each state method sets the status line and the visibility of the
 * spinner and both buttons, so the states can follow one another in whatever order. The view takes
 * no action of its own; its buttons only emit signals for the owner to act on.
 */
#include "views/shell/ConnectView.h"

#include "services/UserPreferencesService.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/BrandIconView.h"
#include "views/components/KitLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/components/SecondaryButton.h"
#include "views/components/ServerText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ConnectView::ConnectView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("connect"));
    auto *outer = new QVBoxLayout(this);
    // This stretch and the equal one at the end keep the column centred vertically.
    outer->addStretch(1);

    auto *column = new QVBoxLayout();
    column->setSpacing(20);
    column->addWidget(new BrandIconView(72, 18, this), 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(8);
    auto *title = new KitLabel(QStringLiteral("Larkspan"), this);
    title->setSystemFont(26, QFont::Bold);
    title->setRole(DesignSystem::Color::primaryLabel);
    title->setAlignment(Qt::AlignHCenter);
    m_subtitle = new KitLabel(QString(), this);
    m_subtitle->setObjectName(QStringLiteral("connectStatus"));
    m_subtitle->setSystemFont(14);
    m_subtitle->setRole(DesignSystem::Color::secondaryLabel);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setWordWrap(true);
    m_subtitle->setMaximumWidth(460);
    texts->addWidget(title);
    texts->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    m_activity = new ActivityIndicator(20, this);
    column->addWidget(m_activity, 0, Qt::AlignHCenter);

    // No colour given: the button follows the preferences' primary colour as it changes.
    m_openSetup = new PrimaryButton(QStringLiteral("Open Setup"), QColor(), this);
    m_openSetup->setObjectName(QStringLiteral("openSetup"));
    connect(m_openSetup, &QPushButton::clicked, this, &ConnectView::openSetupRequested);
    m_tryAgain = new SecondaryButton(QStringLiteral("Try Again"), this);
    m_tryAgain->setObjectName(QStringLiteral("tryAgain"));
    connect(m_tryAgain, &QPushButton::clicked, this, &ConnectView::tryAgainRequested);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(m_tryAgain);
    buttons->addWidget(m_openSetup);
    buttons->addStretch(1);
    column->addLayout(buttons);

    outer->addLayout(column);
    outer->addStretch(1);
    // Needs the subtitle, spinner and both buttons to exist, so it comes last.
    showSignedOut();
}

void ConnectView::showSignedOut()
{
    setServerText(m_subtitle, QStringLiteral("Connect your Cloudflare account to get started"));
    m_activity->hide();
    m_tryAgain->hide();
    m_openSetup->show();
}

// Both buttons are hidden, so nothing can be requested from here until another state is set.
void ConnectView::showWaitingForKeyring()
{
    setServerText(m_subtitle, waitingText);
    m_activity->show();
    m_tryAgain->hide();
    m_openSetup->hide();
}

// The reason is shown as given, through the same setter as the fixed texts, and setup stays open
// as the other way on.
void ConnectView::showKeyringFailure(const QString &reason)
{
    setServerText(m_subtitle, reason);
    m_activity->hide();
    m_tryAgain->show();
    m_openSetup->show();
    // The keyboard lands on the retry rather than on the setup button beside it.
    m_tryAgain->setFocus();
}

// Reads the text back with the counterpart of setServerText() instead of asking the label
// directly.
QString ConnectView::statusText() const
{
    return shownServerText(m_subtitle);
}
