/*
 * Assembles a settings page header from nested layouts: a coloured tile holding the symbol, then
 * the title above the subtitle, kept to the left by a trailing stretch. Everything is parented
 * under the returned widget, so deleting that frees the rest.
 */
#include "views/components/SettingsPageHeader.h"

#include "views/components/KitLabel.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QWidget *settingsPageHeader(const QString &icon, DesignSystem::Color iconColor, const QString &title,
                            const QString &subtitle, QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("settingsPageHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(16);
    auto *tile = new RoundedPanel(header);
    tile->setRadius(8);
    // Given as a role, the tile's colour is resolved at each paint, while the symbol's white is
    // fixed.
    tile->setFill(iconColor);
    tile->setFixedSize(40, 40);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    // AlignCenter keeps the symbol at its own size; without it the layout could stretch it over
    // the whole tile.
    tileLayout->addWidget(new SymbolView(icon, 18, QColor(Qt::white), tile), 0, Qt::AlignCenter);
    row->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new KitLabel(title, header);
    titleLabel->setObjectName(QStringLiteral("settingsPageTitle"));
    titleLabel->setSystemFont(16, QFont::DemiBold);
    titleLabel->setRole(DesignSystem::Color::primaryLabel);
    auto *subtitleLabel = new KitLabel(subtitle, header);
    subtitleLabel->setObjectName(QStringLiteral("settingsPageSubtitle"));
    subtitleLabel->setSystemFont(12);
    subtitleLabel->setRole(DesignSystem::Color::secondaryLabel);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts);
    row->addStretch(1);
    return header;
}
