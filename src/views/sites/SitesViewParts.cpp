/*
 * Paints filled strips, fits a row of tool buttons to its width, and makes the labels, dividers
 * and text buttons used with them. When the row is placed, it compares its labelled width with the
 * width given, sets its buttons' form and then lets the base class position them. The selection
 * bar reports its icon-only width as its minimum, so a parent can shrink it far enough for the row
 * to switch.
 */
#include "views/sites/SitesViewParts.h"

#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/KitLabel.h"
#include "views/components/PlainText.h"
#include "views/components/SeparatorLine.h"

#include <QFrame>
#include <QPainter>
#include <QToolButton>

namespace SitesViewParts {

Fill::Fill(DesignSystem::Color color, qreal radius, QWidget *parent) : QWidget(parent), m_color(color), m_radius(radius)
{
}

void Fill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A valid fixed colour wins; otherwise the named colour is looked up at each paint.
    p.setBrush(m_fixed.isValid() ? m_fixed : DesignSystem::color(m_color));
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

void CompactingRow::setGeometry(const QRect &rect)
{
    // The form is set before the base class places the items, so they are laid out with the size
    // hints of the form shown.
    setStyle(labelledWidth() <= rect.width() ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    QHBoxLayout::setGeometry(rect);
}

int CompactingRow::labelledWidth() const
{
    const QMargins margins = contentsMargins();
    int width = margins.left() + margins.right();
    int shown = 0;
    for (int i = 0; i < count(); ++i) {
        QLayoutItem *item = itemAt(i);
        // Hidden widgets and stretches count as empty and add neither width nor a gap. Three shown
        // items with spacing 8 add two gaps, 16.
        if (item->isEmpty())
            continue;
        auto *button = qobject_cast<QToolButton *>(item->widget());
        width += button && m_buttons.contains(button) ? labelledWidth(button) : item->minimumSize().width();
        ++shown;
    }
    return width + std::max(0, shown - 1) * spacing();
}

int CompactingRow::labelledWidth(QToolButton *button)
{
    const int hint = button->sizeHint().width();
    if (button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
        return hint;
    // An icon-only hint lacks the label, so what QToolButton adds beside the icon is put back: a
    // hint of 24, a text 50 wide and spaces of 3 give 24 + 4 + 50 + 6 = 84. Both forms must yield
    // the same width, or the row could flip between them at one size.
    const QFontMetrics metrics(button->font());
    return hint + 4 + metrics.size(Qt::TextShowMnemonic, button->text()).width() + 2 * metrics.horizontalAdvance(QLatin1Char(' '));
}

void CompactingRow::setStyle(Qt::ToolButtonStyle style)
{
    for (QToolButton *button : std::as_const(m_buttons)) {
        if (button->toolButtonStyle() == style)
            continue;
        button->setToolButtonStyle(style);
        button->setToolTip(style == Qt::ToolButtonIconOnly ? plainToolTip(button->text()) : QString());
    }
}

QSize SelectionBar::minimumSizeHint() const
{
    QSize hint = Fill::minimumSizeHint();
    if (!layout())
        return hint;
    const QMargins margins = layout()->contentsMargins();
    int width = margins.left() + margins.right();
    int shown = 0;
    for (int i = 0; i < layout()->count(); ++i) {
        QLayoutItem *item = layout()->itemAt(i);
        if (item->isEmpty())
            continue;
        auto *button = qobject_cast<QToolButton *>(item->widget());
        // CompactingRow declares no Q_OBJECT, so it takes a dynamic_cast to find it. A compacting
        // button with a 16 px icon counts as 28 even while its label shows; other items count at
        // their own minimum.
        const auto *row = dynamic_cast<const CompactingRow *>(layout());
        width += button && row && row->compacting().contains(button) ? button->iconSize().width() + 12
                                                                     : item->minimumSize().width();
        ++shown;
    }
    hint.setWidth(width + std::max(0, shown - 1) * layout()->spacing());
    return hint;
}

QFrame *divider(Qt::Orientation orientation, int length)
{
    QFrame *line = separatorLine(orientation);
    // A length of 0 keeps the height that separatorLine gave.
    if (length > 0)
        line->setFixedHeight(length);
    return line;
}

KitLabel *text(const QString &value, qreal size, DesignSystem::Color role, QFont::Weight weight)
{
    auto *label = new KitLabel(value);
    label->setPreferenceFont(size, weight);
    label->setRole(role);
    return label;
}

QToolButton *plainButton(const QString &symbol, const QString &label, std::function<QColor()> color, int iconSize)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setText(label);
    if (!symbol.isEmpty()) {
        button->setIconSize(QSize(iconSize, iconSize));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    button->setFont(UserPreferencesService::shared().getFont(12));
    // The callback outlives this call, so it holds copies of its inputs and asks `color` again on
    // each run.
    followAppearance(button, [button, symbol, iconSize, color = std::move(color)] {
        const QColor c = color();
        if (!symbol.isEmpty())
            button->setIcon(Symbols::tinted(symbol, c, iconSize));
        button->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; border: none; padding: 2px 4px; }").arg(c.name(QColor::HexArgb)));
    });
    return button;
}

std::function<QColor()> named(DesignSystem::Color color)
{
    return [color] { return DesignSystem::color(color); };
}

} // namespace SitesViewParts
