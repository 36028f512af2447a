/*
 * Supplies the labels, the page column and the title block that the step pages share. The other
 * text helpers go through label, so font and colour role are applied in one place.
 */
#include "views/onboarding/OnboardingParts.h"

#include <QVBoxLayout>

namespace onboarding {

KitLabel *label(const QString &text, qreal size, QFont::Weight weight, C role, QWidget *parent)
{
    auto *l = new KitLabel(text, parent);
    l->setSystemFont(size, weight);
    l->setRole(role);
    return l;
}

KitLabel *centredText(const QString &text, qreal size, C role, QWidget *parent)
{
    auto *l = label(text, size, QFont::Normal, role, parent);
    l->setAlignment(Qt::AlignHCenter);
    l->setWrapping(true);
    return l;
}

// The stretch added here is only the upper half of the centring: a page adds its own closing
// stretch after its content, or it sinks to the bottom.
QVBoxLayout *stepColumn(QWidget *page, int sideInset)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(sideInset, 0, sideInset, 0);
    column->setSpacing(20);
    column->addStretch(1);
    return column;
}

// Margins are zero because the page's column already spaces its blocks.
QWidget *titleBlock(const OnboardingStep &step, qreal titleSize, qreal subtitleSize, int spacing, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    auto *title = label(step.title, titleSize, QFont::Bold, C::primaryLabel, box);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addWidget(centredText(step.subtitle, subtitleSize, C::secondaryLabel, box));
    return box;
}

} // namespace onboarding
