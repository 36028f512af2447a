/*
 * Holds what the DNS record views share: painting badges, tiles, shadows and buttons, and
 * answering clicks and tooltips. paint() fetches the item, sets up the painter and leaves the
 * layout to the subclass's paintItem. Clicks and tooltips ask the subclass's buttonRect where the
 * buttons are, so it must return the same places that paintItem draws them. The delegate changes
 * no record itself; it emits a signal with the row number.
 */
#include "views/zone/DNSRecordDelegate.h"

#include "views/components/ElidedName.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DNSRecordRules.h"
#include "views/zone/DNSRecordsModel.h"
#include "views/components/PlainText.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QToolTip>

namespace {

using C = DesignSystem::Color;

// Symbols are drawn many times while scrolling: keep the rendered pixmaps.
QPixmap symbolPixmap(const QString &name, int size, const QColor &tint, qreal dpr)
{
    // The key names everything that affects the image. Leaving out the tint would show old colours
    // after an appearance change, and leaving out the ratio would reuse an image of the wrong
    // resolution on another screen.
    const QString key = QStringLiteral("dns:%1:%2:%3:%4").arg(name).arg(size).arg(tint.rgba()).arg(dpr);
    QPixmap pixmap;
    // The cache may drop entries at any time, so a miss is normal and renders again. The local
    // pixmap is returned even if the insert doesn't keep it.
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
    // The target is in logical units and the source in the pixmap's own pixels. At a ratio of 2, a
    // pixmap of 22 by 22 pixels fills an 11 by 11 square; the source must therefore be the
    // pixmap's full size and not `size`.
    p->drawPixmap(target, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}

} // namespace

DNSRecordDelegate::DNSRecordDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void DNSRecordDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const DNSRecordsModel::Item *item = DNSRecordsModel::item(index);
    if (!item)
        return;
    // The painter is shared by the rows the view draws. Without save and restore, a subclass's
    // font, pen or hover scaling would carry over into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    paintItem(painter, option.rect, *item, option.state & QStyle::State_MouseOver);
    painter->restore();
}

QFont DNSRecordDelegate::badgeFont()
{
    return DesignSystem::systemFont(10, QFont::Bold);
}

QFont DNSRecordDelegate::proxiedFont()
{
    return DesignSystem::systemFont(10, QFont::Medium);
}

void DNSRecordDelegate::paintShadow(QPainter *p, const QRectF &rect, qreal radius, const QColor &color, qreal blur, qreal dy)
{
    // A few widening layers approximate a blurred shadow without an offscreen pass.
    constexpr int layers = 4;
    QColor layer = color;
    // The layers overlap, so each gets a quarter of the opacity. For 0.12 that is 0.03 each, and
    // where all four lie on top of each other they add up to about 0.115.
    layer.setAlphaF(color.alphaF() / layers);
    p->save();
    p->setPen(Qt::NoPen);
    for (int i = layers; i >= 1; --i) {
        // The growth runs from half the blur inwards: a blur of 14 gives 7, 5.25, 3.5 and 1.75.
        // The area near the shape is covered by more layers than the rim, which makes the edge
        // fade out. The corner radius grows by the same amount to keep the curves parallel.
        const qreal grow = blur * i / (2.0 * layers);
        QPainterPath path;
        path.addRoundedRect(rect.adjusted(-grow, -grow + dy, grow, grow + dy), radius + grow, radius + grow);
        p->fillPath(path, layer);
    }
    p->restore();
}

void DNSRecordDelegate::paintTypeTile(QPainter *p, const QRectF &rect, qreal radius, const QString &type, int iconSize,
                               qreal shadowOpacity, qreal shadowRadius, qreal shadowY)
{
    const QColor color = DesignSystem::color(DNSRecordRules::typeColor(type));
    paintShadow(p, rect, radius, DesignSystem::withOpacity(color, shadowOpacity), shadowRadius, shadowY);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p->fillPath(path, color);
    drawSymbol(p, DNSRecordRules::typeIcon(type), rect, iconSize, Qt::white);
}

qreal DNSRecordDelegate::badgeHeight(qreal padY)
{
    // Measured in the type badge's font. The proxied badge uses this height too, though its own
    // font has another weight, and callers use it to place badges from their bottom edge.
    return QFontMetricsF(badgeFont()).height() + 2 * padY;
}

qreal DNSRecordDelegate::paintTypeBadge(QPainter *p, const QPointF &topLeft, const QString &type, qreal padX,
                                        qreal padY, bool outlined)
{
    const QColor color = DesignSystem::color(DNSRecordRules::typeColor(type));
    const QFont font = badgeFont();
    const QFontMetricsF fm(font);
    // A type the app does not know is the server's text: written out and cut to a badge's width.
    const QString label = elidedServerText(fm, type, fm.averageCharWidth() * 12, Qt::ElideRight);
    // The width follows the label after cutting, so a long type can't push the next badge far
    // away. The same width is returned for callers to place what follows.
    const QRectF badge(topLeft, QSizeF(fm.horizontalAdvance(label) + 2 * padX, fm.height() + 2 * padY));
    p->save();
    p->setPen(outlined ? QPen(DesignSystem::withOpacity(color, 0.25), 0.5) : Qt::NoPen);
    p->setBrush(DesignSystem::withOpacity(color, 0.12));
    p->drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    p->setFont(font);
    // Set again because the pen still holds the outline, or no pen at all, in which case the text
    // would not appear.
    p->setPen(color);
    p->drawText(badge, Qt::AlignCenter, label);
    p->restore();
    return badge.width();
}

qreal DNSRecordDelegate::paintProxiedBadge(QPainter *p, const QPointF &topLeft, qreal padX, qreal padY)
{
    const QColor green = DesignSystem::color(C::green);
    const QString text = QStringLiteral("Proxied");
    const QFont font = proxiedFont();
    const QFontMetricsF fm(font);
    // Same height as the type badge beside it.
    const qreal height = badgeHeight(padY);
    // 5 is the dot and 3 the gap after it; together they are the 8 added to the text's left edge
    // below. With padX 7 and a text 40 wide, the badge is 62 wide and its text starts at 15.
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

// The button's colour serves twice, at a tenth of its opacity for the background and in full for
// the glyph. Edit takes the user's primary colour, delete is red.
void DNSRecordDelegate::paintActionButton(QPainter *p, const QRectF &rect, bool edit, int glyphSize)
{
    const QColor color = edit ? UserPreferencesService::shared().getPrimaryColor() : DesignSystem::color(C::red);
    QPainterPath path;
    path.addRoundedRect(rect, 6, 6);
    p->fillPath(path, DesignSystem::withOpacity(color, 0.1));
    drawSymbol(p, edit ? QStringLiteral("pencil") : QStringLiteral("trash"), rect, glyphSize, color);
}

bool DNSRecordDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // Acts on the release of the left button only, judged by where the pointer is then. Other
    // events return false, which tells the view they were not handled here.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    // Both the event position and option.rect are in viewport coordinates, so they compare
    // directly. Returning true stops after the first match, so one click emits at most one signal.
    if (buttonRect(option.rect, true).contains(at)) {
        emit editRequested(index.row());
        return true;
    }
    if (buttonRect(option.rect, false).contains(at)) {
        emit deleteRequested(index.row());
        return true;
    }
    return false;
}

bool DNSRecordDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        if (buttonRect(option.rect, true).contains(event->pos())) {
            // The rectangle tells QToolTip to hide the text once the pointer leaves it. Passing
            // the button and not the row keeps the button's help from staying up over the rest of
            // the row.
            QToolTip::showText(event->globalPos(), editHelp, view->viewport(), buttonRect(option.rect, true));
            return true;
        }
        if (buttonRect(option.rect, false).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), deleteHelp, view->viewport(), buttonRect(option.rect, false));
            return true;
        }
        // Elsewhere on the row: the record's name whole, as the row may show it cut.
        QToolTip::showText(event->globalPos(), plainToolTip(index.data().toString()), view->viewport(), option.rect);
        return true;
    }
    // Other kinds of help events, and tooltips where there is no valid index, keep Qt's standard
    // handling.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
