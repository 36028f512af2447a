/*
 * Lays out an optional label beside a value and tints the row while the mouse is over it. The
 * enter and leave handlers keep m_hovered, and paintEvent() reads it.
 */
#include "views/zone/InfoRow.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "views/components/ElidedName.h"
#include "views/zone/CardFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

InfoRow::InfoRow(const std::optional<QString> &label, const QString &value, QWidget *parent)
    : QWidget(parent), m_label(label), m_value(value)
{
    setAttribute(Qt::WA_Hover);
    const auto &prefs = UserPreferencesService::shared();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(16);
    // Without a label the value starts at the left margin, 16 px in. With one it starts at 16 +
    // 150 + 16 = 182 px, so the values of stacked rows line up unless a label needs more than 150
    // px.
    if (label) {
        auto *labelView = makeLabel(*label, prefs.getFont(14), namedColor(DesignSystem::Color::secondaryLabel), this);
        labelView->setObjectName(QStringLiteral("infoLabel"));
        labelView->setMinimumWidth(150);
        labelView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(labelView, 0, Qt::AlignTop);
    }
    // One line cut in its middle: a 253-character name never widens the card, and two names that differ
    // only at their ends still read differently. The whole value is in the tooltip and the context menu.
    auto *valueView = new NameLabel(value, this);
    valueView->setCopyLabel(QStringLiteral("Copy"));
    valueView->setFont(prefs.getSemiboldFont(14));
    valueView->setColor(namedColor(DesignSystem::Color::primaryLabel));
    valueView->setObjectName(QStringLiteral("infoValue"));
    valueView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    valueView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    valueView->setCursor(Qt::IBeamCursor);
    // The stretch of 1 gives the value all the width the label leaves.
    layout->addWidget(valueView, 1, Qt::AlignTop);
}

void InfoRow::paintEvent(QPaintEvent *)
{
    // Without hover nothing is painted, and the card behind shows through.
    if (!m_hovered)
        return;
    QPainter p(this);
    // Children paint after their parent, so the tint lies behind the label and the value.
    p.fillRect(rect(), namedColor(DesignSystem::Color::controlBackground, 0.5));
}

void InfoRow::enterEvent(QEnterEvent *event)
{
    // The flag changes before update(), since the repaint it schedules reads it.
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void InfoRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}
