/*
 * Builds a centred column with the brand icon, title, subtitle and one button. It takes no action
 * itself: a click is passed on as openSetupRequested, and whoever listens to that signal decides
 * what opens.
 */
#include "views/ConnectView.h"

#include "services/UserPreferencesService.h"
#include "views/components/BrandIconView.h"
#include "views/components/KitLabel.h"
#include "views/components/PrimaryButton.h"

#include <QVBoxLayout>

ConnectView::ConnectView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("connect"));
    auto *outer = new QVBoxLayout(this);
    // This stretch and the equal one added last share the spare height, which keeps the column
    // vertically centred.
    outer->addStretch(1);

    auto *column = new QVBoxLayout();
    column->setSpacing(20);
    column->addWidget(new BrandIconView(72, 18, this), 0, Qt::AlignHCenter);

    // Title and subtitle get a layout of their own, so they sit 8 apart while the larger blocks
    // stay 20 apart.
    auto *texts = new QVBoxLayout();
    texts->setSpacing(8);
    auto *title = new KitLabel(QStringLiteral("Larkspan"), this);
    title->setSystemFont(26, QFont::Bold);
    title->setRole(DesignSystem::Color::primaryLabel);
    title->setAlignment(Qt::AlignHCenter);
    auto *subtitle = new KitLabel(QStringLiteral("Connect your Cloudflare account to get started"), this);
    subtitle->setSystemFont(14);
    subtitle->setRole(DesignSystem::Color::secondaryLabel);
    subtitle->setAlignment(Qt::AlignHCenter);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    column->addLayout(texts);

    // No colour given: the button follows the preferences' primary colour as it changes.
    m_openSetup = new PrimaryButton(QStringLiteral("Open Setup"), QColor(), this);
    m_openSetup->setObjectName(QStringLiteral("openSetup"));
    connect(m_openSetup, &QPushButton::clicked, this, &ConnectView::openSetupRequested);
    column->addWidget(m_openSetup, 0, Qt::AlignHCenter);

    outer->addLayout(column);
    outer->addStretch(1);
}
