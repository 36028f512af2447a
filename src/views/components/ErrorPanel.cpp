/*
 * Builds a row with a warning symbol and a red wrapping label on a faint red fill.
 */
#include "views/components/ErrorPanel.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "views/components/KitLabel.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>

// `text` is written unchecked, so it must not be null. The panel has no parent until the caller
// places it; the label belongs to the panel and goes with it.
QWidget *makeErrorPanel(KitLabel **text)
{
    auto *panel = new RoundedPanel;
    panel->setRadius(8);
    panel->setFill(DesignSystem::Color::red, 0.1);
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 14, DesignSystem::Color::red), 0,
                      Qt::AlignTop);
    auto *label = new KitLabel;
    label->setPreferenceFont(14);
    label->setRole(DesignSystem::Color::red);
    label->setWrapping(true);
    layout->addWidget(label, 1);
    *text = label;
    return panel;
}
