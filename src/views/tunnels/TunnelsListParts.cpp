/*
 * Supplies what a tunnel list needs to be drawn: a flat model over the tunnels, a delegate that
 * paints each one as a card or a row, and the status colour and text. The model turns a tunnel
 * into display values by role, and paint reads those roles without touching the tunnel itself. The
 * two status functions are also used by the tunnel's own page, so a status looks the same in both
 * places.
 */
#include "views/tunnels/TunnelsListParts.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/PlainText.h"
#include "views/zone/CardFrame.h"
#include "views/components/ElidedName.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QString tunnelSymbol = QStringLiteral("network.badge.shield.half.filled");
}

// A colour name without a branch here falls through to gray, so a new name from statusColorName
// needs its own line.
QColor tunnelStatusColor(const CloudflareTunnel &tunnel)
{
    const QString name = tunnel.statusColorName();
    if (name == QLatin1String("green"))
        return DesignSystem::color(DesignSystem::Color::green);
    if (name == QLatin1String("orange"))
        return DesignSystem::color(DesignSystem::Color::orange);
    if (name == QLatin1String("red"))
        return DesignSystem::color(DesignSystem::Color::red);
    return DesignSystem::color(DesignSystem::Color::gray);
}

QString tunnelStatusText(const CloudflareTunnel &tunnel)
{
    // Only an absent status is replaced by "inactive"; one that is present but empty stays empty.
    return capitalizedWords(tunnel.status.value_or(QStringLiteral("inactive")));
}

void TunnelsListModel::setTunnels(const QList<CloudflareTunnel> &tunnels)
{
    // A reset makes attached views drop their selection and current item, so an unchanged list
    // must not cause one.
    if (tunnels == m_tunnels)
        return;
    beginResetModel();
    m_tunnels = tunnels;
    endResetModel();
}

int TunnelsListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invalid root index has rows, and a tunnel has no children.
    return parent.isValid() ? 0 : int(m_tunnels.size());
}

QVariant TunnelsListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_tunnels.size())
        return {};
    const CloudflareTunnel &tunnel = m_tunnels[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shownRowText(tunnel.name);
    case Qt::ToolTipRole:
        // Qt reads a tooltip that looks like HTML as rich text, so a tunnel's name goes through
        // plainToolTip first.
        return plainToolTip(shownName(tunnel.name));
    case StatusTextRole:
        return tunnelStatusText(tunnel);
    case StatusColorRole:
        return tunnelStatusColor(tunnel);
    default:
        return {};
    }
}

TunnelItemDelegate::TunnelItemDelegate(bool card, QObject *parent) : QStyledItemDelegate(parent), m_card(card) {}

QSize TunnelItemDelegate::cellSize(int viewportWidth)
{
    // The lower bound keeps room for one full card, however narrow the viewport is. If
    // minimumCardWidth were 200 and spacing 10, a viewport of 650 would leave 640, which makes 3
    // columns of 213; the division rounds down, so the cells never exceed the width.
    const int usable = std::max(minimumCardWidth + spacing, viewportWidth - spacing);
    const int columns = std::max(1, usable / (minimumCardWidth + spacing));
    return {usable / columns, cardHeight + spacing};
}

QSize TunnelItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // A card takes the cell the view has already given it and falls back to the smallest cell when
    // there is none.
    if (m_card)
        return option.rect.isValid() ? option.rect.size() : QSize(minimumCardWidth + spacing, cardHeight + spacing);
    return {200, rowHeight};
}

void TunnelItemDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &prefs = UserPreferencesService::shared();
    const QColor accent = index.data(TunnelsListModel::StatusColorRole).value<QColor>();
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString status = index.data(TunnelsListModel::StatusTextRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    // Focus is drawn only when KeyboardFocusRing reports keyboard focus for the widget, not for
    // every focused item.
    const bool focused = (option.state & QStyle::State_HasFocus) && KeyboardFocusRing::hasKeyboardFocus(option.widget);
    const QColor primary = DesignSystem::color(DesignSystem::Color::primaryLabel);
    const QColor secondary = DesignSystem::color(DesignSystem::Color::secondaryLabel);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    QRect box;
    int tile = 34;
    if (m_card) {
        // Half the spacing is taken off each side, so two neighbouring cards end up one full
        // spacing apart.
        const QRectF card = QRectF(option.rect).adjusted(spacing / 2.0, spacing / 2.0, -spacing / 2.0, -spacing / 2.0);
        p->setPen(QPen(selected || focused ? prefs.getPrimaryColor() : DesignSystem::color(DesignSystem::Color::separator),
                       selected || focused ? 1.5 : 0.5));
        p->setBrush(DesignSystem::color(DesignSystem::Color::controlBackground));
        p->drawRoundedRect(card, 10, 10);
        box = card.toRect().adjusted(14, 0, -14, 0);
        tile = 36;
    } else {
        // Selection gets the stronger tint and wins when the row is focused too. On a card both
        // states look alike.
        if (selected || focused)
            p->fillRect(option.rect, DesignSystem::withOpacity(prefs.getPrimaryColor(), selected ? 0.15 : 0.06));
        box = option.rect.adjusted(16, 0, -16, 0);
    }
    // QRect::center rounds down for an even height, and the added 1 makes up for it. A row at 0
    // with a height of 60 has its centre at 29, so a tile of 34 starts at 13 and leaves 13 below.
    const QRect tileRect(box.left(), box.center().y() - tile / 2 + 1, tile, tile);
    p->setPen(Qt::NoPen);
    p->setBrush(accent);
    p->drawRoundedRect(tileRect, 8, 8);
    const int symbolSize = m_card ? 18 : 14;
    // The device's pixel ratio is passed so that the symbol stays sharp on scaled screens.
    const QPixmap symbol = Symbols::pixmap(tunnelSymbol, symbolSize, Qt::white, p->device()->devicePixelRatioF());
    p->drawPixmap(QRect(tileRect.center().x() - symbolSize / 2 + 1, tileRect.center().y() - symbolSize / 2 + 1,
                        symbolSize, symbolSize),
                  symbol);

    const int textLeft = tileRect.right() + 12;
    const QRect textBox(textLeft, box.top(), box.right() - textLeft, box.height());
    QFont nameFont = m_card ? prefs.getSemiboldFont(14) : prefs.getFont(14);
    QFont statusFont = prefs.getFont(m_card ? 12 : 10);
    const QFontMetrics nameMetrics(nameFont), statusMetrics(statusFont);
    // Both lines and the 2 pixel gap are centred as one block: heights of 17 and 12 make 31, so
    // the block starts 14 above the centre.
    const int total = nameMetrics.height() + 2 + statusMetrics.height();
    const int top = textBox.center().y() - total / 2 + 1;
    p->setFont(nameFont);
    p->setPen(primary);
    p->drawText(QRect(textBox.left(), top, textBox.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                elidedName(nameMetrics, name, textBox.width()));
    p->setFont(statusFont);
    p->setPen(secondary);
    p->drawText(QRect(textBox.left(), top + nameMetrics.height() + 2, textBox.width(), statusMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, elidedName(statusMetrics, status, textBox.width()));
    if (!m_card) {
        p->setPen(DesignSystem::color(DesignSystem::Color::separator));
        // The line starts where the text does and lies on the row's own last pixel line, so it is
        // not painted over the next row.
        p->drawLine(QPoint(textLeft, option.rect.bottom()), QPoint(option.rect.right(), option.rect.bottom()));
    }
    p->restore();
}
