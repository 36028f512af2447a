/*
 * Builds a small section title; the label is given the upper-cased text, so the caller's own
 * spelling is not kept.
 */
#include "views/components/SectionHeader.h"

#include "views/components/KitLabel.h"

QLabel *sectionHeader(const QString &text, QWidget *parent)
{
    auto *label = new KitLabel(text.toUpper(), parent);
    QFont f = DesignSystem::systemFont(10, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(f);
    label->setRole(DesignSystem::Color::secondaryLabel);
    label->setObjectName(QStringLiteral("sectionHeader"));
    return label;
}
