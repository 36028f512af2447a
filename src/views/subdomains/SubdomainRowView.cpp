/*
 * Lays out, paints and hit-tests one subdomain row, and supplies drawing and mouse helpers that
 * the grid card also calls. The button rectangles are fixed to the row's right edge, columns()
 * works leftwards from them, and paint and helpEvent both ask columns() again, so tooltips match
 * what is drawn. Apart from pixmaps kept in Qt's global cache, no state outlives a call. A click
 * passes from editorEvent through buttonPress to a signal carrying the row number.
 */
#include "views/subdomains/SubdomainRowView.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/subdomains/SubdomainListModel.h"
#include "views/components/ElidedName.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

using C = DesignSystem::Color;
constexpr int padX = 16;
constexpr int padY = 12;
constexpr int gap = 16;

} // namespace

QString SubdomainRowView::shownName(const QFontMetricsF &metrics, const QString &name, const QString &zone, qreal width)
{
    // The zone is written under the name: cut, a name keeps its first label, where rows of one zone differ,
    // and gives up the middle of the zone's part.
    // Both are written out and bounded to what the width can show before anything is measured or drawn.
    const QString shown = boundedForWidth(name, width);
    const QString suffix = QLatin1Char('.') + boundedForWidth(zone, width);
    // Plain elision is enough when the name fits, there is no zone, or the name does not end in a
    // dot and the zone. The last case covers a name equal to its zone, and one that bounding has
    // cut short.
    if (zone.isEmpty() || !shown.endsWith(suffix) || metrics.horizontalAdvance(shown) <= width)
        return elidedName(metrics, shown, width);
    const QString first = shown.left(shown.size() - suffix.size() + 1);
    const qreal rest = width - metrics.horizontalAdvance(first);
    // With less room than this sample text needs, the zone's part would be too short to read, so
    // the name is elided as a whole.
    if (rest < metrics.horizontalAdvance(QStringLiteral("…xample")))
        return elidedName(metrics, shown, width);
    return first + elidedName(metrics, suffix.mid(1), rest);
}

SubdomainRowView::SubdomainRowView(QObject *parent) : QStyledItemDelegate(parent) {}

void SubdomainRowView::drawSymbol(QPainter *p, const QString &name, const QRectF &box, int size, const QColor &tint)
{
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    // Everything that changes the pixels is in the key. A new accent colour or a move to a screen
    // of another scale therefore makes a new pixmap instead of reusing a wrong one.
    const QString key = QStringLiteral("sub:%1:%2:%3:%4").arg(name).arg(size).arg(tint.rgba()).arg(dpr);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = Symbols::pixmap(name, size, tint, dpr);
        QPixmapCache::insert(key, pixmap);
    }
    const QRectF target(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size);
    // The source rectangle is in the pixmap's own pixels and the target in logical units, so a
    // pixmap made for a 2x screen is still drawn at the requested size.
    p->drawPixmap(target, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}

void SubdomainRowView::paintActionButton(QPainter *p, const QRectF &rect, bool edit)
{
    const QColor tint = edit ? UserPreferencesService::shared().getPrimaryColor() : DesignSystem::color(C::red);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(DesignSystem::withOpacity(tint, 0.1));
    p->drawRoundedRect(rect, 4, 4);
    drawSymbol(p, edit ? QStringLiteral("pencil") : QStringLiteral("trash"), rect, 12, tint);
    p->restore();
}

qreal SubdomainRowView::typeBadgeWidth(const QString &type, qreal fontSize)
{
    // The 12 is 6 px of padding on each side. paintTypeBadge adds the same amount, and callers use
    // this width to place a badge before it is drawn, so the two must change together.
    return QFontMetricsF(UserPreferencesService::shared().getFont(fontSize)).horizontalAdvance(type) + 12;
}

qreal SubdomainRowView::paintTypeBadge(QPainter *p, const QPointF &topLeft, const QString &type, qreal fontSize)
{
    const QFont font = UserPreferencesService::shared().getFont(fontSize);
    const QFontMetricsF metrics(font);
    const QRectF box(topLeft, QSizeF(metrics.horizontalAdvance(type) + 12, metrics.height() + 4));
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(DesignSystem::color(C::separator), 0.5));
    p->setBrush(DesignSystem::color(C::controlBackground));
    p->drawRoundedRect(box, 6, 6);
    p->setFont(font);
    p->setPen(DesignSystem::color(C::secondaryLabel));
    p->drawText(box, Qt::AlignCenter, type);
    p->restore();
    return box.width();
}

SubdomainRowView::Columns SubdomainRowView::columns(const QRect &row)
{
    const QFontMetricsF small(UserPreferencesService::shared().getFont(12));
    // The row's last pixel line belongs to the divider, so content is centred in the height above
    // it.
    const qreal midY = row.top() + (row.height() - 1) / 2.0;
    Columns c;
    // From the right: the buttons, the cloud's place, the target, the badge; the name takes what is left.
    qreal right = editButtonRect(row).left() - gap;
    c.cloud = QRectF(right - 14, midY - 7, 14, 14);
    right -= 14 + gap;
    const qreal left = row.left() + padX + 16 + gap;
    // Every record here is a CNAME: its badge sets the column, so a row of another type still lines up.
    const qreal badge = typeBadgeWidth(QStringLiteral("CNAME"), 12);
    // For a row 800 px wide starting at 0, the edit button begins at 720, the cloud spans 690 to
    // 704 and the target ends at 674. With a 60 px badge, spare is 674 - 48 - 60 - 32 = 534, so
    // the target gets 178 and the name 356. Below 360 px of spare room the target stays at its 120
    // px minimum and the name gives way.
    const qreal spare = std::max<qreal>(0, right - left - badge - 2 * gap);
    // The name is what tells the rows apart: the target takes a third of the room, the name the rest.
    const qreal target = std::max<qreal>(targetWidth, std::floor(spare / 3));
    c.target = QRectF(right - target, midY - small.height() / 2, target, small.height());
    right -= target + gap;
    c.badge = QRectF(right - badge, midY - (small.height() + 4) / 2, badge, small.height() + 4);
    right -= badge + gap;
    // The name's area is as tall as the row, so its tooltip also answers over the zone line. Its
    // width never falls under 20 px, which keeps it positive in a narrow row.
    c.name = QRectF(left, row.top(), std::max<qreal>(20, right - left), row.height());
    return c;
}

QString SubdomainRowView::shownTarget(const QRect &row, const QString &target)
{
    const QFontMetricsF small(UserPreferencesService::shared().getFont(12));
    // paint draws this string and helpEvent compares it with the full target, which is how the
    // tooltip knows that the text was cut.
    return elidedServerText(small, target, columns(row).target.width(), Qt::ElideRight);
}

int SubdomainRowView::rowHeight()
{
    const auto &prefs = UserPreferencesService::shared();
    // The 2 is the space between name and zone, as in paint. With line heights of 17 and 15 the
    // text takes 34 px, more than the 28 px button, and the row becomes 34 + 24 + 1 = 59 px, the
    // last pixel being the divider.
    const int text = QFontMetrics(prefs.getSemiboldFont(14)).height() + QFontMetrics(prefs.getFont(12)).height() + 2;
    return std::max(text, buttonSize) + 2 * padY + 1;
}

QRect SubdomainRowView::deleteButtonRect(const QRect &row)
{
    return {row.right() - padX - buttonSize + 1, row.top() + (row.height() - 1 - buttonSize) / 2, buttonSize, buttonSize};
}

QRect SubdomainRowView::editButtonRect(const QRect &row)
{
    return deleteButtonRect(row).translated(-(buttonSize + 8), 0);
}

QSize SubdomainRowView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {std::max(option.rect.width(), 400), rowHeight()};
}

void SubdomainRowView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &prefs = UserPreferencesService::shared();
    const QColor accent = prefs.getPrimaryColor();
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool focused = (option.state & QStyle::State_HasFocus) && KeyboardFocusRing::hasKeyboardFocus(option.widget);
    // Focus wins over hover: a row with both gets the stronger tint once, not two layers.
    if (focused || (option.state & QStyle::State_MouseOver))
        painter->fillRect(row, DesignSystem::withOpacity(accent, focused ? 0.08 : 0.04));
    const qreal midY = row.top() + (row.height() - 1) / 2.0;
    const Columns at = columns(row);
    drawSymbol(painter, QStringLiteral("link.circle.fill"), QRectF(row.left() + padX, midY - 8, 16, 16), 16, accent);
    if (index.data(SubdomainListModel::ProxiedRole).toBool())
        drawSymbol(painter, QStringLiteral("cloud.fill"), at.cloud, 12, accent);

    const QFont small = prefs.getFont(12);
    const QFontMetricsF smallMetrics(small);
    const QString target = index.data(SubdomainListModel::TargetRole).toString();
    painter->setFont(small);
    painter->setPen(DesignSystem::color(C::secondaryLabel));
    painter->drawText(at.target, Qt::AlignLeft | Qt::AlignVCenter, shownTarget(row, target));
    // The badge starts at its column's left edge but takes its width from the real type, so
    // another type changes its right end and not the alignment.
    paintTypeBadge(painter, at.badge.topLeft(), index.data(SubdomainListModel::TypeRole).toString(), 12);

    const qreal left = at.name.left();
    const qreal width = at.name.width();
    const QFont nameFont = prefs.getSemiboldFont(14);
    const QFontMetricsF nameMetrics(nameFont);
    // Name, 2 px space and zone are centred as one block on midY.
    const qreal top = midY - (nameMetrics.height() + 2 + smallMetrics.height()) / 2;
    painter->setFont(nameFont);
    painter->setPen(DesignSystem::color(C::primaryLabel));
    painter->drawText(QRectF(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      shownName(nameMetrics, index.data().toString(),
                                index.data(SubdomainListModel::ZoneNameRole).toString(), width));
    painter->setFont(small);
    painter->setPen(DesignSystem::color(C::secondaryLabel));
    painter->drawText(QRectF(left, top + nameMetrics.height() + 2, width, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      elidedName(smallMetrics, index.data(SubdomainListModel::ZoneNameRole).toString(), width));

    paintActionButton(painter, editButtonRect(row), true);
    paintActionButton(painter, deleteButtonRect(row), false);

    // The divider, indented from the leading edge.
    painter->setRenderHint(QPainter::Antialiasing, false);
    // With antialiasing off, this fills exactly the pixel line that rowHeight adds and midY leaves
    // out.
    painter->fillRect(QRect(row.left() + padX, row.bottom(), row.width() - padX, 1), DesignSystem::color(C::separator));
    painter->restore();
}

bool SubdomainRowView::buttonPress(QEvent *event, const QRect &edit, const QRect &remove,
                                   const std::function<void(bool)> &onPress)
{
    // Acts on the release of the left button. The type is checked before the cast, since the event
    // is a QMouseEvent only for mouse types, and false hands anything else back to the view.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    if (edit.contains(at)) {
        onPress(true);
        return true;
    }
    if (remove.contains(at)) {
        onPress(false);
        return true;
    }
    return false;
}

bool SubdomainRowView::buttonHelp(QHelpEvent *event, QAbstractItemView *view, const QRect &edit, const QRect &remove)
{
    if (edit.contains(event->pos())) {
        // Passing the button's rectangle makes Qt hide the tip once the cursor leaves it, so
        // moving to the other button brings up that button's own text.
        QToolTip::showText(event->globalPos(), editHelp, view->viewport(), edit);
        return true;
    }
    if (remove.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), deleteHelp, view->viewport(), remove);
        return true;
    }
    // Away from both buttons an earlier tip is removed, and the event still counts as handled, so
    // callers do not go on to the default tooltip.
    QToolTip::hideText();
    return true;
}

bool SubdomainRowView::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // onPress runs before buttonPress returns, so capturing index by reference is sound here.
    return buttonPress(event, editButtonRect(option.rect), deleteButtonRect(option.rect), [&](bool edit) {
        if (edit)
            emit editRequested(index.row());
        else
            emit deleteRequested(index.row());
    });
}

bool SubdomainRowView::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        // A name or target cut with an ellipsis is read whole in its tooltip.
        const Columns at = columns(option.rect);
        const QString target = index.data(SubdomainListModel::TargetRole).toString();
        if (at.target.contains(event->pos()) && shownTarget(option.rect, target) != target) {
            QToolTip::showText(event->globalPos(), target, view->viewport(), at.target.toAlignedRect());
            return true;
        }
        const QString name = index.data().toString();
        const QFontMetricsF nameMetrics(UserPreferencesService::shared().getSemiboldFont(14));
        // The test is whether elidedName would change the name at this width; shownName, which
        // decides where the cut falls, is not consulted. A name that fits falls through to the
        // button check.
        if (at.name.contains(event->pos()) && elidedName(nameMetrics, name, at.name.width()) != name) {
            QToolTip::showText(event->globalPos(), name, view->viewport(), at.name.toAlignedRect());
            return true;
        }
        return buttonHelp(event, view, editButtonRect(option.rect), deleteButtonRect(option.rect));
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
