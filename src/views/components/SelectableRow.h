#pragma once

#include <QRect>
#include <QString>

class QAbstractItemView;
class QEvent;
class QHelpEvent;
class QPainter;
class QStyleOptionViewItem;

// Drawing and hit testing shared by the list rows that carry a select box on the left and an action
// button beside a red trash button on the right (a namespace's keys, a bucket's objects). Each row
// delegate draws its own text between them and names its own action.
namespace SelectableRow {

QRect selectBoxRect(const QRect &row);
QRect deleteButtonRect(const QRect &row);
QRect actionButtonRect(const QRect &row); // left of the trash button

// Background, focus ring, select box and the leading symbol. Returns where the text may start.
qreal paintLeading(QPainter *painter, const QStyleOptionViewItem &option, bool selected, const QString &symbol);
// The action and trash buttons and the separator under the row.
void paintTrailing(QPainter *painter, const QRect &row, const QString &actionSymbol, int buttonGlyph);

// `doubled`: the double-click Qt makes of a second press on a control. The control's click already acted;
// the row takes it as consumed so that it does not also open the row.
enum class Control { none, selectBox, action, remove, doubled };
// The control a left click released on, if any.
Control clickedControl(QEvent *event, const QRect &row);
// Shows the tip of the button under the pointer; false when it is over neither.
bool showButtonTip(QHelpEvent *event, QAbstractItemView *view, const QRect &row, const QString &actionTip,
                   const QString &deleteTip);

} // namespace SelectableRow
