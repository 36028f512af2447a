/*
 * Puts the version text at the left of one row and pushes the button to the right edge with a
 * stretch. A click goes to the shared UpdateManager, not to a signal.
 */
#include "updates/UpdateBannerView.h"

#include "updates/UpdateManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

UpdateBannerView::UpdateBannerView(const QString &version, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("Larkspan %1 is available").arg(version), this);
    auto *view = new QPushButton(QStringLiteral("View update"), this);
    connect(view, &QPushButton::clicked, this, [] { UpdateManager::shared().checkForUpdates(); });
    layout->addWidget(text);
    layout->addStretch(1);
    layout->addWidget(view);
}
