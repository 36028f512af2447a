/*
 * Stacks an upper-cased heading above a CardFrame and gives that frame a zero-margin, zero-spacing
 * layout of its own. The constructor builds both layouts, so addContent can be called from then
 * on, and items appear in the order of the calls.
 */
#include "views/zone/SectionView.h"

#include "config/DesignSystem.h"
#include "views/zone/CardFrame.h"

#include <QLabel>
#include <QVBoxLayout>

SectionView::SectionView(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    QFont headerFont = DesignSystem::systemFont(10, QFont::DemiBold);
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    // Only the label is upper-cased; m_title, and so title(), keeps the caller's spelling.
    auto *header = makeLabel(title.toUpper(), headerFont, namedColor(DesignSystem::Color::secondaryLabel), this);
    header->setObjectName(QStringLiteral("sectionTitle"));
    layout->addWidget(header);

    m_card = new CardFrame(this);
    m_card->setObjectName(QStringLiteral("sectionCard"));
    // Fill and border colours go in as functions, so each lookup runs when the card calls it and
    // not here.
    m_card->setFill([] { return namedColor(DesignSystem::Color::controlBackground); });
    m_card->setBorder([] { return namedColor(DesignSystem::Color::separator); }, 0.5);
    m_card->setRadius(12);
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(0);
    layout->addWidget(m_card);
}

void SectionView::addContent(QWidget *content)
{
    content->setParent(m_card);
    m_cardLayout->addWidget(content);
}

QWidget *SectionView::card() const
{
    return m_card;
}
