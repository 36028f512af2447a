/*
 * Lays out a symbol, a text with the version and an underlined button in one row, and paints the
 * background in the user's primary colour. The text is fixed when the widget is built, while the
 * colour is read at each paint, and the shared preferences service's change signal asks for the
 * next one. A click makes the shared update manager check for updates; the bar keeps no state of
 * its own.
 */
#include "views/updates/UpdateBannerView.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "updates/UpdateManager.h"
#include "views/components/KitLabel.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

UpdateBannerView::UpdateBannerView(const QString &version, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("updateBanner"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);
    auto *symbol = new SymbolView(QStringLiteral("arrow.down.circle.fill"), 11, QColor(Qt::white), this);
    layout->addWidget(symbol);
    auto *text = new KitLabel(QStringLiteral("Larkspan %1 is available").arg(version), this);
    text->setSystemFont(12, QFont::Medium);
    text->setColor(Qt::white);
    layout->addWidget(text);
    layout->addStretch(1);
    auto *view = new QPushButton(QStringLiteral("View update"), this);
    view->setObjectName(QStringLiteral("viewUpdate"));
    view->setFlat(true);
    view->setCursor(Qt::PointingHandCursor);
    QFont f = DesignSystem::systemFont(12, QFont::DemiBold);
    f.setUnderline(true);
    view->setFont(f);
    view->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; padding: 0 2px; }"
                                       "QPushButton:focus { border: 1px solid rgba(255,255,255,0.7); border-radius: 3px; }"));
    connect(view, &QPushButton::clicked, this, [] { UpdateManager::shared().checkForUpdates(); });
    layout->addWidget(view);
    // QWidget::update has several overloads; qOverload picks the one without arguments, which
    // repaints the whole bar.
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, qOverload<>(&QWidget::update));
}

void UpdateBannerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), UserPreferencesService::shared().getPrimaryColor());
}
