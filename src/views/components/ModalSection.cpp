/*
 * Builds a rounded card whose vertical layout starts with the title; the optional content, and
 * whatever is later added through contentLayout(), follows below it.
 */
#include "views/components/ModalSection.h"

#include "views/components/KitLabel.h"

#include <QVBoxLayout>

ModalSection::ModalSection(const QString &title, QWidget *content, QWidget *parent) : RoundedPanel(parent)
{
    setRadius(12);
    setFill(DesignSystem::Color::controlBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(12);
    m_title = new KitLabel(title, this);
    m_title->setSystemFont(15, QFont::DemiBold);
    m_title->setRole(DesignSystem::Color::primaryLabel);
    m_layout->addWidget(m_title);
    // Adding the widget to the layout also makes the card its parent, and so its owner.
    if (content)
        m_layout->addWidget(content);
}
