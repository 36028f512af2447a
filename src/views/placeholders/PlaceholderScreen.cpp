/*
 * Builds a symbol with a bold title beneath it, both centred in a single column that fills the
 * widget.
 */
#include "views/placeholders/PlaceholderScreen.h"

#include "config/DesignSystem.h"
#include "views/components/KitLabel.h"
#include "views/components/SymbolView.h"

#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString &title, const QString &symbol, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("placeholderScreen"));
    auto *column = new QVBoxLayout(this);
    // This stretch and the equal one after the heading share the spare height, which keeps the
    // pair in the vertical middle.
    column->addStretch(1);
    column->setSpacing(12);
    column->addWidget(new SymbolView(symbol, 40, DesignSystem::Color::secondaryLabel), 0, Qt::AlignHCenter);
    auto *heading = new KitLabel(title);
    heading->setPreferenceFont(20, QFont::Bold);
    heading->setRole(DesignSystem::Color::primaryLabel);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addStretch(1);
}
