#include "views/zone/DNSRowView.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DNSRecordRules.h"
#include "views/zone/DNSRecordsModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QToolTip>

namespace {

using C = DesignSystem::Color;

constexpr int padX = 16;
constexpr int padY = 12;
constexpr int tileSize = 38;
constexpr int buttonSize = 28;

// Symbols are drawn many times while scrolling: keep the rendered pixmaps.
QPixmap symbolPixmap(const QString &name, int size, const QColor &tint, qreal dpr)
{
    const QString key = QStringLiteral("dns:%1:%2:%3:%4").arg(name).arg(size).arg(tint.rgba()).arg(dpr);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = Symbols::pixmap(name, size, tint, dpr);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

void drawSymbol(QPainter *p, const QString &name, const QRectF &box, int size, const QColor &tint)
{
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = symbolPixmap(name, size, tint, dpr);
    const QRectF target(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size);
    p->drawPixmap(target, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}

QFont badgeFont()
{
    return DesignSystem::systemFont(10, QFont::Bold);
}

QFont proxiedFont()
{
    return DesignSystem::systemFont(10, QFont::Medium);
}

} // namespace

DNSRowView::DNSRowView(QObject *parent) : QStyledItemDelegate(parent) {}

int DNSRowView::rowHeight()
{
    const auto &prefs = UserPreferencesService::shared();
    const qreal title = std::max<qreal>(QFontMetricsF(prefs.getSemiboldFont(14)).height(), badgeHeight(2));
    const qreal column = title + 3 + QFontMetricsF(prefs.getFont(12)).height() + 3 + QFontMetricsF(prefs.getFont(10)).height();
    return int(std::ceil(std::max<qreal>(tileSize, column))) + 2 * padY + 1; // + the divider
}

QSize DNSRowView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {std::max(option.rect.width(), 200), rowHeight()};
}

QRect DNSRowView::deleteButtonRect(const QRect &row)
{
    const int contentHeight = row.height() - 1;
    return {row.right() - padX - buttonSize + 1, row.top() + (contentHeight - buttonSize) / 2, buttonSize, buttonSize};
}

QRect DNSRowView::editButtonRect(const QRect &row)
{
    return deleteButtonRect(row).translated(-(buttonSize + 6), 0);
}

void DNSRowView::paintShadow(QPainter *p, const QRectF &rect, qreal radius, const QColor &color, qreal blur, qreal dy)
{
    // A few widening layers approximate a blurred shadow without an offscreen pass.
    constexpr int layers = 4;
    QColor layer = color;
    layer.setAlphaF(color.alphaF() / layers);
    p->save();
    p->setPen(Qt::NoPen);
    for (int i = layers; i >= 1; --i) {
        const qreal grow = blur * i / (2.0 * layers);
        QPainterPath path;
        path.addRoundedRect(rect.adjusted(-grow, -grow + dy, grow, grow + dy), radius + grow, radius + grow);
        p->fillPath(path, layer);
    }
    p->restore();
}

void DNSRowView::paintTypeTile(QPainter *p, const QRectF &rect, qreal radius, const QString &type, int iconSize,
                               qreal shadowOpacity, qreal shadowRadius, qreal shadowY)
{
    const QColor color = DesignSystem::color(DNSRecordRules::typeColor(type));
    paintShadow(p, rect, radius, DesignSystem::withOpacity(color, shadowOpacity), shadowRadius, shadowY);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p->fillPath(path, color);
    drawSymbol(p, DNSRecordRules::typeIcon(type), rect, iconSize, Qt::white);
}

qreal DNSRowView::badgeHeight(qreal padY)
{
    return QFontMetricsF(badgeFont()).height() + 2 * padY;
}

qreal DNSRowView::paintTypeBadge(QPainter *p, const QPointF &topLeft, const QString &type, qreal padX, qreal padY,
                                 bool outlined)
{
    const QColor color = DesignSystem::color(DNSRecordRules::typeColor(type));
    const QFont font = badgeFont();
    const QFontMetricsF fm(font);
    const QRectF badge(topLeft, QSizeF(fm.horizontalAdvance(type) + 2 * padX, fm.height() + 2 * padY));
    p->save();
    p->setPen(outlined ? QPen(DesignSystem::withOpacity(color, 0.25), 0.5) : Qt::NoPen);
    p->setBrush(DesignSystem::withOpacity(color, 0.12));
    p->drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    p->setFont(font);
    p->setPen(color);
    p->drawText(badge, Qt::AlignCenter, type);
    p->restore();
    return badge.width();
}

qreal DNSRowView::paintProxiedBadge(QPainter *p, const QPointF &topLeft, qreal padX, qreal padY)
{
    const QColor green = DesignSystem::color(C::green);
    const QString text = QStringLiteral("Proxied");
    const QFont font = proxiedFont();
    const QFontMetricsF fm(font);
    // Same height as the type badge beside it.
    const qreal height = badgeHeight(padY);
    const QRectF badge(topLeft, QSizeF(5 + 3 + fm.horizontalAdvance(text) + 2 * padX, height));
    p->save();
    p->setPen(Qt::NoPen);
    p->setBrush(DesignSystem::withOpacity(green, 0.1));
    p->drawRoundedRect(badge, height / 2, height / 2);
    p->setBrush(green);
    p->drawEllipse(QRectF(badge.left() + padX, badge.center().y() - 2.5, 5, 5));
    p->setFont(font);
    p->setPen(green);
    p->drawText(QRectF(badge.left() + padX + 8, badge.top(), fm.horizontalAdvance(text) + 1, height),
                Qt::AlignVCenter | Qt::AlignLeft, text);
    p->restore();
    return badge.width();
}

void DNSRowView::paintActionButton(QPainter *p, const QRectF &rect, bool edit, int glyphSize)
{
    const QColor color = edit ? UserPreferencesService::shared().getPrimaryColor() : DesignSystem::color(C::red);
    QPainterPath path;
    path.addRoundedRect(rect, 6, 6);
    p->fillPath(path, DesignSystem::withOpacity(color, 0.1));
    drawSymbol(p, edit ? QStringLiteral("pencil") : QStringLiteral("trash"), rect, glyphSize, color);
}

void DNSRowView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const DNSRecordsModel::Item *item = DNSRecordsModel::item(index);
    if (!item)
        return;
    const DNSRecord &record = item->record;
    const auto &prefs = UserPreferencesService::shared();
    const bool hovered = option.state & QStyle::State_MouseOver;
    const QRect row = option.rect;
    const QRectF content(row.left(), row.top(), row.width(), row.height() - 1);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (hovered)
        painter->fillRect(content, DesignSystem::color(C::controlBackground, 0.6));

    const QRectF tile(content.left() + padX, content.center().y() - tileSize / 2.0, tileSize, tileSize);
    paintTypeTile(painter, tile, 8, record.type, 14, 0.3, 3, 2);

    // The text column, centred vertically.
    const QFont nameFont = prefs.getSemiboldFont(14);
    const QFont contentFont = prefs.getFont(12);
    const QFont ttlFont = prefs.getFont(10);
    const QFontMetricsF nameMetrics(nameFont), contentMetrics(contentFont), ttlMetrics(ttlFont);
    const qreal titleHeight = std::max(nameMetrics.height(), badgeHeight(2));
    qreal columnHeight = titleHeight + 3 + contentMetrics.height();
    if (item->ttlText)
        columnHeight += 3 + ttlMetrics.height();
    const qreal left = tile.right() + 12;
    const qreal right = editButtonRect(row).left() - 12;
    const qreal width = std::max<qreal>(40, right - left);
    qreal y = content.center().y() - columnHeight / 2;

    // Title line: the name, then the badges 7 apart; the name gives way when space is short.
    const qreal typeBadgeWidth = QFontMetricsF(badgeFont()).horizontalAdvance(record.type) + 12;
    const qreal proxiedWidth = record.proxied.value_or(false)
                                   ? 5 + 3 + QFontMetricsF(proxiedFont()).horizontalAdvance(QStringLiteral("Proxied")) + 12
                                   : 0;
    const qreal badgesWidth = 7 + typeBadgeWidth + (proxiedWidth > 0 ? 7 + proxiedWidth : 0);
    const qreal nameRoom = std::max<qreal>(40, width - badgesWidth);
    const QString name = nameMetrics.elidedText(record.name, Qt::ElideRight, nameRoom);
    painter->setFont(nameFont);
    painter->setPen(DesignSystem::color(C::primaryLabel));
    const qreal nameWidth = std::min(nameMetrics.horizontalAdvance(name), nameRoom);
    painter->drawText(QRectF(left, y, nameWidth + 1, titleHeight), Qt::AlignVCenter | Qt::AlignLeft, name);
    qreal x = left + nameWidth + 7;
    const qreal badgeTop = y + (titleHeight - badgeHeight(2)) / 2;
    x += paintTypeBadge(painter, QPointF(x, badgeTop), record.type, 6, 2, true) + 7;
    if (record.proxied.value_or(false))
        paintProxiedBadge(painter, QPointF(x, badgeTop), 6, 2);
    y += titleHeight + 3;

    painter->setFont(contentFont);
    painter->setPen(DesignSystem::color(C::secondaryLabel));
    painter->drawText(QRectF(left, y, width, contentMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      contentMetrics.elidedText(item->rowContent, Qt::ElideRight, width));
    y += contentMetrics.height() + 3;

    if (item->ttlText) {
        painter->setFont(ttlFont);
        painter->setPen(DesignSystem::color(C::secondaryLabel, 0.7));
        painter->drawText(QRectF(left, y, width, ttlMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft, *item->ttlText);
    }

    // The buttons appear only under the pointer.
    if (hovered) {
        paintActionButton(painter, editButtonRect(row), true, 12);
        paintActionButton(painter, deleteButtonRect(row), false, 12);
    }

    // The divider after every row, the last one too.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), DesignSystem::color(C::separator));
    painter->restore();
}

bool DNSRowView::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    if (editButtonRect(option.rect).contains(at)) {
        emit editRequested(index.row());
        return true;
    }
    if (deleteButtonRect(option.rect).contains(at)) {
        emit deleteRequested(index.row());
        return true;
    }
    return false;
}

bool DNSRowView::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                           const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        if (editButtonRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), editHelp, view->viewport(), editButtonRect(option.rect));
            return true;
        }
        if (deleteButtonRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), deleteHelp, view->viewport(), deleteButtonRect(option.rect));
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
